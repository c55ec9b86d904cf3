// The plug-in meets impulse-response files that cannot be played, files that
// change under it while they load, and restores of reverbs, as a host drives
// it: no call returns late or never, the memory stays bounded, and a refused
// file leaves the response that was playing.

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "ImpulseFileBytes.h"
#include "LogFileCapture.h"
#include "ReverbSettling.h"
#include "TemporaryHome.h"
#include "dsp/ReverbEffect.h"

#include <vector>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <time.h>
#endif

namespace
{
using testing_support::ImpulseFileFields;

struct ImpulseLoading : ::testing::Test
{
    testing_support::TemporaryHome home;
    testing_support::FuzzTarget host;
    juce::File folder = juce::File::createTempFile ("impulses");

    ImpulseLoading() { folder.createDirectory(); }
    ~ImpulseLoading() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const ImpulseFileFields& fields)
    {
        const auto file = folder.getChildFile (name);
        testing_support::writeImpulseFile (file, testing_support::makeImpulseFile (fields));
        return file;
    }

    // The chain becomes one reverb per name, as an edit of the tree does.
    void setReverbs (const juce::StringArray& impulses)
    {
        auto chain = host.p().engine.renderer.getTree();
        chain.removeAllChildren (nullptr);
        for (const auto& impulse : impulses)
        {
            juce::ValueTree reverb ("Effect");
            reverb.setProperty ("Type", "Reverb", nullptr);
            reverb.setProperty ("impulse", impulse, nullptr);
            chain.appendChild (reverb, nullptr);
        }
        play (2);
    }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (host.p().getTotalNumOutputChannels(), testing_support::fuzzBlockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            host.p().processBlock (buffer, midi);
        }
    }

    // The response size each reverb of the running chain plays, in order.
    std::vector<int> sizes()
    {
        std::vector<int> result;
        for (const auto& effect : host.p().engine.renderer.getChain())
            if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect.get()))
                result.push_back (reverb->getReverb().getCurrentImpulseSize());
        return result;
    }

    // Plays blocks until done() says so, for at most the hang bound, which
    // each reverb that comes to play a response starts again; then long
    // enough for a switch-over fade.
    bool playUntil (const std::function<bool()>& done)
    {
        const auto playing = [this] {
            const auto s = sizes();
            return std::count_if (s.begin(), s.end(), [] (int size) { return size > 1; });
        };
        if (! testing_support::playUntil (done, [this] { play (1); }, playing))
            return false;
        play (40);
        return true;
    }

    bool everyReverbPlaysAResponse()
    {
        return playUntil ([this] {
            const auto s = sizes();
            return ! s.empty() && std::all_of (s.begin(), s.end(), [] (int size) { return size > 1; });
        });
    }
};

#if ! JUCE_WINDOWS
double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
#endif
} // namespace

// A file the reverb cannot play, named by a running reverb and by a restored
// state: the host's calls return, the memory stays bounded, the refusal is
// logged and the response that was playing plays on.
TEST_F (ImpulseLoading, UnplayableFilesAreRefusedAndThePreviousResponsePlaysOn)
{
    ImpulseFileFields wide;
    wide.channels = 2881; // a frame of 5762 bytes
    wide.heldFrames = wide.claimedFrames = 4;
    ImpulseFileFields corrupt = wide;
    corrupt.channels = 65535;
    ImpulseFileFields lying; // a 60-byte file claiming about 1 G frames at 2 147 483 647 Hz
    lying.sampleRate = 2147483647.0;
    lying.heldFrames = 4;
    lying.claimedFrames = 0x7ffffff0u / 2;
    ImpulseFileFields beyond; // a plausible header whose data chunk holds no whole frame
    beyond.claimedFrames = 480000;
    beyond.heldFrames = 0;

    struct Case
    {
        juce::String path;
        const char* why;
    };
    std::vector<Case> cases = {
        { write ("wide.wav", wide).getFullPathName(), "2881 channels" },
        { write ("corrupt.wav", corrupt).getFullPathName(), "65535 channels" },
        { write ("lying.wav", lying).getFullPathName(), "sample rate" },
        { write ("beyond.wav", beyond).getFullPathName(), "no whole frame of audio where the header claims 480000 frames" },
    };
#if ! JUCE_WINDOWS
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    cases.push_back ({ pipe.getFullPathName(), "not a regular file" });
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        setReverbs ({ "Submarine" });
        ASSERT_TRUE (everyReverbPlaysAResponse());
        const auto playing = sizes();
        const auto peakBefore = testing_support::peakMegabytes();

        const testing_support::LogFileCapture log (host.p());
        const auto refusals = [&log, &c] {
            int n = 0;
            for (const auto& line : log.lines())
                n += line.contains ("[" + c.path + "] refused: ") ? 1 : 0;
            return n;
        };
        {
            testing_support::Watchdog dog (60.0, [&c] { return c.path.toStdString(); });
            host.p().engine.renderer.getTree().getChild (0).setProperty ("impulse", c.path, nullptr);
            host.p().prepareToPlay (48000.0, testing_support::fuzzBlockSize);
            // Were the response lost, the sizes would never match again.
            ASSERT_TRUE (playUntil ([&] { return refusals() == 1 && sizes() == playing; }))
                << refusals() << " refusals\n" << log.text();

            // A restored state that names the file, next to a reverb it does not touch.
            setReverbs ({ "Submarine", c.path });
            ASSERT_TRUE (playUntil ([&] { return refusals() == 2; })) << log.text();
            host.restore (host.save());
            host.p().prepareToPlay (48000.0, testing_support::fuzzBlockSize);
            ASSERT_TRUE (playUntil ([&] { return refusals() == 3 && sizes().size() == 2 && sizes()[0] == playing[0]; })) << log.text();
        }
        EXPECT_TRUE (log.text().contains (c.why)) << log.text();
        EXPECT_LT (testing_support::peakMegabytes() - peakBefore, 100.0);
        EXPECT_EQ (host.process(), juce::String());
    }
}

// Files cut short, or written to a pipe without their sizes, play the
// audio they hold.
TEST_F (ImpulseLoading, FilesCutShortOrWrittenWithoutTheirSizesPlay)
{
    ImpulseFileFields cut;
    cut.claimedFrames = 480000;
    cut.heldFrames = 1000;
    ImpulseFileFields streamed;
    streamed.kind = ImpulseFileFields::aiff;
    streamed.claimedFrames = 0;
    streamed.statedDataSize = streamed.statedFileSize = 0;
    const testing_support::LogFileCapture log (host.p());
    const auto cutPath = write ("cut.wav", cut).getFullPathName();
    setReverbs ({ cutPath, write ("streamed.aif", streamed).getFullPathName() });
    EXPECT_TRUE (everyReverbPlaysAResponse());
    // The cut file is named with what its header claims and what it holds.
    EXPECT_TRUE (log.text().contains ("[" + cutPath + "]: the header claims 480000 frames where the file holds 1000")) << log.text();
}

#if ! JUCE_WINDOWS
// The name of a regular file is swapped for a pipe while the reverb is busy
// with the response before: whenever the swap lands, no call waits on the
// pipe, and the reverbs play on.
TEST_F (ImpulseLoading, FileSwappedForAPipeWhileItLoadsBlocksNothing)
{
    ImpulseFileFields longFile;
    longFile.kind = ImpulseFileFields::rf64;
    longFile.channels = 2;
    longFile.bits = 24;
    longFile.sampleRate = 96000.0;
    longFile.heldFrames = longFile.claimedFrames = 900000;
    const auto busy = write ("long.wav", longFile).getFullPathName();
    const auto good = write ("good.wav", {});
    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (int round = 0; round < 3; ++round)
    {
        const auto swapped = folder.getChildFile ("swapped" + juce::String (round) + ".wav");
        ASSERT_TRUE (good.copyFileTo (swapped));
        testing_support::Watchdog dog (60.0, [] { return std::string ("a file swapped for a pipe"); });
        setReverbs ({ busy });
        host.p().engine.renderer.getTree().getChild (0).setProperty ("impulse", swapped.getFullPathName(), nullptr);
        ASSERT_EQ (::rename (pipe.getFullPathName().toRawUTF8(), swapped.getFullPathName().toRawUTF8()), 0);
        host.p().prepareToPlay (48000.0, testing_support::fuzzBlockSize);
        host.restore (host.save());
        EXPECT_EQ (host.process(), juce::String());
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    }
}

// A restore of four reverbs leaves their reading, decoding, resampling and
// engine building to their own threads: it costs the host's thread the same
// whether the responses are long or short, and it returns while every loader
// is held back from handing its response over.
TEST_F (ImpulseLoading, RestoreOfFourReverbsNeitherWaitsForNorDoesTheirLoading)
{
    // Played at a high rate, a long response at a low one costs much to
    // resample and to build an engine for, little to read.
    host.p().prepareToPlay (192000.0, testing_support::fuzzBlockSize);
    ImpulseFileFields longFile;
    longFile.sampleRate = 8000.0;
    longFile.heldFrames = longFile.claimedFrames = 8000;
    longFile.decayFrames = 1.0e9; // nothing to trim
    ImpulseFileFields shortFile = longFile;
    shortFile.heldFrames = shortFile.claimedFrames = 80;

    const auto stateWith = [this] (const juce::File& file) {
        setReverbs ({ file.getFullPathName(), file.getFullPathName(), file.getFullPathName(), file.getFullPathName() });
        return host.save();
    };
    const auto longState = stateWith (write ("long.wav", longFile));
    const auto shortState = stateWith (write ("short.wav", shortFile));

    // Each restore lands on settled reverbs, as when a host switches snapshots.
    const auto restoreCost = [this] (const juce::MemoryBlock& state) {
        host.restore (state);
        EXPECT_TRUE (everyReverbPlaysAResponse());
        const auto start = threadCpuSeconds();
        host.restore (state);
        const auto cost = threadCpuSeconds() - start;
        EXPECT_TRUE (everyReverbPlaysAResponse());
        return cost;
    };
    double shortCost = 0.0, longCost = 0.0;
    for (int i = 0; i < 2; ++i)
    {
        shortCost += restoreCost (shortState);
        longCost += restoreCost (longState);
    }
    EXPECT_LT (longCost, 4.0 * shortCost + 0.003) << "long " << longCost << " s, short " << shortCost << " s";

    // A restore and a preparation made while this thread holds the
    // renderer's lock return, and the responses arrive after: no loader
    // needs that lock for a reverb's first response.
    {
        testing_support::Watchdog dog (60.0, [] { return std::string ("a restore while the loaders are held"); });
        const juce::ScopedLock holdLoaders (host.p().engine.renderer.getProcessLock());
        host.restore (longState);
        host.p().prepareToPlay (44100.0, testing_support::fuzzBlockSize);
    }
    EXPECT_TRUE (everyReverbPlaysAResponse());
    EXPECT_EQ (sizes().size(), 4u);
}
#endif
