/*
 * Tests the reverb from the mapping of its mix control to the sound it makes. Impulse files are
 * written to a temporary folder and read by path, or built in memory and decoded from bytes.
 * Either way the result carries samples, a sample rate and a fault text, which is empty on success
 * and comes with no samples on a refusal. The signal test at the end depends on order: prepare,
 * load, feed silent blocks until the reverb has settled, drop their tail, and only then measure.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "AllocationCounter.h"
#include "BinaryData.h"
#include "EffectSignals.h"
#include "ImpulseFileBytes.h"
#include "ReverbSettling.h"
#include "dsp/ConvolutionReverb.h"

#include <atomic>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace effect_signals;

namespace
{
// Writes a mono 16-bit WAV of `seconds` of a decaying click.
void writeWave (const juce::File& file, double sampleRate, double seconds)
{
    // A file output stream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the header when it is destroyed, so the file is
    // ready to read only after this function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
    // A failed ASSERT returns from this helper only, not from the test that called it, and needs a
    // function that returns void.
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (1, (int) (sampleRate * seconds));
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (0, 10, 0.25f);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// A silent block through the reverb at half mix.
void processSilentBlock (trv::ConvolutionReverb& reverb, int blockSize)
{
    juce::AudioBuffer<float> silence (1, blockSize);
    silence.clear();
    juce::dsp::AudioBlock<float> block (silence);
    // The function answers in percent, so 50.0 is an equal share of dry and wet.
    reverb.process (block, 0.0f, [] (float) { return 50.0; });
}
} // namespace

TEST (ReverbMapping, MixWithoutPointsIsHalfWet)
{
    auto mix = trv::makeReverbMixMapping();
    // A tree with no points in it gives 50 for any input. The test asks at 0.9 so that a mapping
    // that merely scaled its input would answer 90 instead.
    mix.attachToEffect (juce::ValueTree ("Effect"));
    EXPECT_DOUBLE_EQ (mix.getMappedValue (0.9), 50.0);
    EXPECT_EQ (mix.getStartText(), "0 %");
    EXPECT_EQ (mix.getEndText(), "100 %");
}

TEST (ReverbMix, ConstantShareMixesEverySampleAndAMovingShareRamps)
{
    struct Case
    {
        // The wet share at the first sample, and the share the sample after the block would have.
        // From 0 to 1 over four samples the shares are 0, 0.25, 0.5 and 0.75, giving 1, 1.5, 2 and
        // 2.5. A next block that starts at w1 thus carries on without repeating a step.
        double w0, w1;
        std::vector<float> expected;
    };
    // Dry 1, wet 3: the output is 1 + 2w.
    const Case cases[] = {
        { 0.5, 0.5, { 2.0f, 2.0f, 2.0f, 2.0f } },
        { 0.0, 0.0, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { 1.0, 1.0, { 3.0f, 3.0f, 3.0f, 3.0f } },
        { 0.0, 1.0, { 1.0f, 1.5f, 2.0f, 2.5f } }, // one step short of w1
        { 1.0, 0.5, { 3.0f, 2.75f, 2.5f, 2.25f } },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> dry (1, 4), wet (1, 4);
        dry.clear();
        wet.clear();
        for (int i = 0; i < 4; ++i)
        {
            dry.setSample (0, i, 1.0f);
            wet.setSample (0, i, 3.0f);
        }
        juce::dsp::AudioBlock<float> block (dry);
        // The block is a view of the dry buffer, so the mix is made in place and read back from
        // there.
        trv::mixDryWet (block, juce::dsp::AudioBlock<const float> (wet), c.w0, c.w1);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (dry.getSample (0, i), c.expected[(size_t) i]) << c.w0 << " to " << c.w1 << ", sample " << i;
    }
}

TEST (ReverbImpulseFile, RefusesRelativeMissingHugeAndNonAudioFiles)
{
    // This only picks an unused name; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile ("impulses");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("good.wav");
    const auto tooLong = folder.getChildFile ("long.wav");
    const auto text = folder.getChildFile ("notes.wav");
    writeWave (good, 8000.0, 0.5);
    writeWave (tooLong, 8000.0, 10.5);
    // The name ends in .wav, so only a reader that looks at the content can refuse it.
    ASSERT_TRUE (text.replaceWithText ("These are notes, not a sound."));

    const std::pair<juce::String, const char*> cases[] = {
        { good.getFullPathName(), "" },
        { "impulses/good.wav", "nor an absolute path" },
        { "C:\\Impulses\\hall.wav", "nor an absolute path" },
        { "", "nor an absolute path" },
        { folder.getChildFile ("missing.wav").getFullPathName(), "not found" },
        { folder.getFullPathName(), "not a regular file" },
        { text.getFullPathName(), "not a WAV or AIFF file" },
        { tooLong.getFullPathName(), "more than 10 s" },
    };
    for (const auto& [path, fault] : cases)
    {
        const auto result = trv::readImpulseFile (path, trv::ImpulseBounds { 10.0 });
        // An empty fault text marks the one file that has to be accepted.
        if (*fault == 0)
        {
            EXPECT_TRUE (result.fault.isEmpty()) << result.fault;
            // Half a second at 8000 Hz. The click ends at sample 10, so the count also shows that
            // reading keeps the silence after it.
            EXPECT_EQ ((int) result.samples.size(), 4000);
            EXPECT_DOUBLE_EQ (result.sampleRate, 8000.0);
        }
        else
        {
            EXPECT_TRUE (result.fault.contains (fault)) << path << ": " << result.fault;
            EXPECT_EQ ((int) result.samples.size(), 0) << path;
        }
    }
    folder.deleteRecursively();
}

// Every container and sample encoding the reverb plays decodes to the first
// channel's samples, and what a header states beyond the bounds or beyond
// the bytes is refused before anything is decoded.
TEST (ReverbImpulseFile, DecodesEveryPlayableEncodingAndRefusesWhatTheBoundsExclude)
{
    using F = testing_support::ImpulseFileFields;
    struct Encoding
    {
        std::uint32_t bits;
        bool floating;
    };
    const Encoding encodings[] = { { 8, false }, { 16, false }, { 24, false }, { 32, false }, { 32, true }, { 64, true } };
    // Five containers with six encodings make 30 pairs, and leaving out the two floating ones for
    // plain AIFF gives 28.
    for (const auto kind : { F::wav, F::extensible, F::rf64, F::aiff, F::aifc })
        for (const auto& e : encodings)
        {
            if (e.floating && kind == F::aiff)
                continue; // plain AIFF holds integers only
            F f;
            f.kind = kind;
            // With three channels the result must still be 100 samples, one for each frame, not
            // 300.
            f.channels = 3;
            f.bits = e.bits;
            f.floating = e.floating;
            f.sampleRate = 44100.0;
            const auto bytes = testing_support::makeImpulseFile (f);
            const auto decoded = trv::decodeImpulse (bytes.data(), bytes.size(), trv::ImpulseBounds {});
            const auto trace = "kind " + std::to_string ((int) kind) + ", " + std::to_string (e.bits) + (e.floating ? " bits float" : " bits");
            ASSERT_TRUE (decoded.fault.isEmpty()) << trace << ": " << decoded.fault;
            EXPECT_DOUBLE_EQ (decoded.sampleRate, 44100.0) << trace;
            ASSERT_EQ ((int) decoded.samples.size(), 100) << trace;
            // One step of an 8-bit sample is 1/128, about 0.008, so rounding needs the wider
            // tolerance. A 16-bit step is about 0.00003 and fits the narrow one.
            const float tolerance = e.bits == 8 ? 0.01f : 1.0e-4f;
            EXPECT_NEAR (decoded.samples[0], 0.5f, tolerance) << trace;
            // About -0.49. A negative value next to a positive one exposes mistakes in sign or
            // byte order, which differ between containers: 8-bit samples are unsigned in WAV and
            // signed in AIFF.
            EXPECT_NEAR (decoded.samples[1], -0.5f * std::exp (-1.0f / 50.0f), tolerance) << trace;
        }

    struct Refusal
    {
        // A plain function pointer, so the lambdas below can capture nothing. Each one changes a
        // fresh set of fields, and no fault carries over to the next case.
        void (*spoil) (F&);
        const char* fault;
    };
    // The last case is a single frame too long: 80001 frames at 8000 Hz last 10.000125 s. In the
    // case before it the header promises frames that the bytes do not hold.
    const Refusal refusals[] = {
        { [] (F& f) { f.channels = 0; }, "0 channels" },
        { [] (F& f) { f.channels = 65; }, "65 channels" },
        { [] (F& f) { f.bits = 40; }, "40 bits" },
        { [] (F& f) { f.sampleRate = 7999.0; }, "sample rate" },
        { [] (F& f) { f.sampleRate = 384001.0; }, "sample rate" },
        { [] (F& f) { f.heldFrames = 0; }, "no whole frame of audio where the header claims 100 frames" },
        { [] (F& f) { f.sampleRate = 8000.0; f.heldFrames = f.claimedFrames = 80001; }, "more than 10 s" },
    };
    for (const auto kind : { F::wav, F::rf64, F::aifc })
        for (const auto& r : refusals)
        {
            F f;
            f.kind = kind;
            r.spoil (f);
            const auto bytes = testing_support::makeImpulseFile (f);
            const auto decoded = trv::decodeImpulse (bytes.data(), bytes.size(), trv::ImpulseBounds {});
            EXPECT_TRUE (decoded.fault.contains (r.fault)) << (int) kind << " " << r.fault << ": " << decoded.fault;
            EXPECT_EQ ((int) decoded.samples.size(), 0);
        }
}

#if ! JUCE_WINDOWS
TEST (ReverbImpulseFile, RefusesPipesDevicesAndOversizedFilesWithoutBlocking)
{
    const auto folder = juce::File::createTempFile ("impulses");
    ASSERT_TRUE (folder.createDirectory());
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.getChildFile ("link.wav");
    // A link to the pipe must be judged by what it points to, not by being a link.
    ASSERT_TRUE (pipe.createSymbolicLink (link, true));
    // Sparse: it takes no disk space.
    const auto huge = folder.getChildFile ("huge.wav");
    ASSERT_TRUE (huge.create().wasOk());
    // Sets the length without writing data, one byte over the limit, so the size alone must lead
    // to the refusal.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) trv::maximumImpulseFileBytes + 1), 0);

    // /dev/zero never ends, so a reader that took it for a file would not reach its end, while
    // /dev/null is empty at once.
    const std::pair<juce::String, const char*> cases[] = {
        { pipe.getFullPathName(), "not a regular file" },
        { link.getFullPathName(), "not a regular file" },
        { "/dev/zero", "not a regular file" },
        { "/dev/null", "not a regular file" },
        { huge.getFullPathName(), "larger than" },
    };
    for (const auto& [path, fault] : cases)
    {
        // Opening a pipe waits for a writer: one comes after two seconds, so
        // that a reader that waits fails instead of hanging.
        std::atomic<bool> checked { false };
        // The path is captured through an initialiser because C++17 does not let a lambda capture
        // a structured binding directly.
        std::thread writer ([&checked, &path = path]
        {
            for (int i = 0; i < 200 && ! checked; ++i)
                juce::Thread::sleep (10);
            // Opening a pipe for writing without blocking fails when nobody is reading, so this
            // thread cannot hang either. If a reader is waiting, opening and closing lets it go on
            // to an end of file.
            if (! checked)
                if (const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close (fd);
        });
        const auto result = trv::readImpulseFile (path, trv::ImpulseBounds { 10.0 });
        // Set before the join, or the writer would sleep out its full two seconds in each case.
        checked = true;
        writer.join();
        EXPECT_TRUE (result.fault.contains (fault)) << path << ": " << result.fault;
    }
    folder.deleteRecursively();
}
#endif

TEST (ReverbSignal, HalfMixKeepsHalfTheDryImpulseAndAddsALateTail)
{
    constexpr int blockSize = 512;
    trv::ConvolutionReverb reverb (std::make_shared<trv::PendingWork>());
    reverb.prepare (44100.0, blockSize, 1);
    reverb.loadImpulse (BinaryData::B39SubmarineEngineRoom_wav, (size_t) BinaryData::B39SubmarineEngineRoom_wavSize, "Submarine");
    // Blocks have to keep flowing while the test waits, so the wait is given the function that
    // processes one.
    ASSERT_TRUE (testing_support::settleReverb (reverb, [&] { processSilentBlock (reverb, blockSize); }));
    EXPECT_EQ (reverb.getLoadedImpulse(), "Submarine");

    reverb.bypass (0.0f); // drop the tail of the silent blocks
    auto buffer = makeImpulse (8 * blockSize);
    juce::dsp::AudioBlock<float> all (buffer);
    // Counting starts after the buffer has been made, so that only allocations during processing
    // are seen. The audio thread must make none, as an allocation can block it.
    testing_support::ScopedAllocationCounter counter;
    for (int start = 0; start < 8 * blockSize; start += blockSize)
    {
        auto block = all.getSubBlock ((size_t) start, blockSize);
        reverb.process (block, 0.0f, [] (float) { return 50.0; });
    }
    EXPECT_EQ (counter.count(), 0u);

    // No wet sound has arrived at the first sample, so it is the dry impulse times 0.5.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f);
    // The wet part arrives after the convolution's latency.
    const auto latency = reverb.getLatency();
    // The buffer holds 4096 samples and the last check reads 2048 from the latency on, so the
    // latency may be 2048 at most. At 1024 that window ends at sample 3071.
    EXPECT_GE (latency, 1024);
    // Samples 1 to latency - 1 must be exactly zero: the dry impulse is over and the wet part has
    // not begun.
    EXPECT_EQ (buffer.getMagnitude (0, 1, latency - 1), 0.0f);
    EXPECT_GT (buffer.getRMSLevel (0, latency, 2048), 1e-3f);
}
