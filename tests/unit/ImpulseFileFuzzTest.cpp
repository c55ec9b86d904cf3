// A deterministic fuzzer over the impulse-response files a reverb is told to
// load: WAV (also WAVE_FORMAT_EXTENSIBLE), RF64, AIFF and AIFC headers that
// state any channel count, bit depth, rate and data size their fields can
// hold, truncated, with bytes changed, and files swapped for a pipe or a
// device while they load. Each file reaches a running reverb through its tree
// or through a restored state.
//
// The bar for every input: no hang (a watchdog of tens of seconds), no growth
// of memory beyond a few hundred MB, no sample that is not finite, and a save
// that restores to the same save. TRAVULON_FUZZ_INPUTS and TRAVULON_FUZZ_SEED
// set other counts and seeds for longer runs by hand.

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "ImpulseFileBytes.h"
#include "ReverbSettling.h"
#include "TemporaryHome.h"
#include "dsp/ReverbEffect.h"

#include <cstdlib>

#if ! JUCE_WINDOWS
 #include <cstdio>
 #include <sys/stat.h>
#endif

namespace
{
using testing_support::ImpulseFileFields;

int impulseFuzzSetting (const char* name, int usual)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::atoi (value) : usual;
}

// Fields from the edges of what each one can hold, or anywhere within it.
class ImpulseFieldsGenerator
{
public:
    explicit ImpulseFieldsGenerator (juce::int64 seed) : random (seed) {}

    ImpulseFileFields next()
    {
        ImpulseFileFields f;
        f.kind = (ImpulseFileFields::Kind) random.nextInt (5);
        f.channels = chance (0.7) ? pick ({ 0u, 1u, 1u, 2u, 3u, 8u, 64u, 65u, 2880u, 2881u, 65535u }) : (std::uint32_t) random.nextInt (65536);
        f.bits = chance (0.8) ? pick ({ 0u, 1u, 8u, 12u, 16u, 16u, 20u, 24u, 32u, 48u, 64u, 255u }) : (std::uint32_t) random.nextInt (256);
        f.sampleRate = chance (0.8) ? pick ({ 0.0, 1.0, 7999.0, 8000.0, 44100.0, 48000.0, 96000.0, 384000.0, 384001.0, 2147483647.0, 4294967295.0 })
                                    : (double) (std::uint32_t) random.nextInt();
        f.floating = chance (0.3);
        if (chance (0.05))
            f.formatTag = (std::uint32_t) random.nextInt (65536);

        // At most about a MB of audio, whatever the frame.
        const auto frameBytes = std::max<std::uint64_t> (1, (std::uint64_t) f.channels * ((f.bits + 7) / 8));
        f.heldFrames = std::min<std::uint64_t> ((std::uint64_t) random.nextInt (4000), (1u << 20) / frameBytes);
        switch (random.nextInt (4))
        {
            case 0: f.claimedFrames = f.heldFrames + 1 + (std::uint64_t) random.nextInt (100000); break;
            case 1: f.claimedFrames = pick ({ 0x7fffffffull, 0xffffffffull, 1ull << 40, 0ull }); break;
            default: f.claimedFrames = f.heldFrames; break;
        }
        return f;
    }

    // The bytes, now and then cut short or with a byte changed.
    std::string spoil (std::string bytes)
    {
        if (chance (0.15) && ! bytes.empty())
            bytes.resize ((size_t) random.nextInt ((int) std::min<size_t> (bytes.size(), 1u << 30)));
        if (chance (0.1) && ! bytes.empty())
            bytes[(size_t) random.nextInt ((int) bytes.size())] = (char) random.nextInt (256);
        return bytes;
    }

    bool chance (double p) { return random.nextDouble() < p; }
    int nextInt (int n) { return random.nextInt (n); }

private:
    template <typename T>
    T pick (std::initializer_list<T> items)
    {
        return *(items.begin() + random.nextInt ((int) items.size()));
    }

    juce::Random random;
};
} // namespace

TEST (ImpulseFileFuzz, HostileImpulseFilesPassTheBar)
{
    testing_support::TemporaryHome home;
    testing_support::FuzzTarget target;
    const auto folder = juce::File::createTempFile ("impulses");
    ASSERT_TRUE (folder.createDirectory());

    const auto startPeak = testing_support::peakMegabytes();
    ImpulseFieldsGenerator generator (impulseFuzzSetting ("TRAVULON_FUZZ_SEED", 0x1b5e));
    int failures = 0;
    for (int i = 0, n = impulseFuzzSetting ("TRAVULON_FUZZ_INPUTS", 200); i < n; ++i)
    {
        const auto fields = generator.next();
        const auto bytes = generator.spoil (testing_support::makeImpulseFile (fields));
        const auto file = folder.getChildFile ("impulse" + juce::String (i) + ".wav");
        testing_support::writeImpulseFile (file, bytes);
        const bool restored = generator.chance (0.3);
        const int swap = generator.chance (0.1) ? 1 + generator.nextInt (2) : 0;

        const auto describe = [&] {
            return "input " + std::to_string (i) + (restored ? " restored" : " set") + (swap != 0 ? " swapped" : "") + ": "
                   + testing_support::printable (bytes, 200);
        };
        const auto peakBefore = testing_support::peakMegabytes();
        juce::String fault;
        {
            testing_support::Watchdog dog (30.0, describe);
            auto chain = target.p().engine.renderer.getTree();
            if (! chain.getChildWithProperty ("Type", "Reverb").isValid())
                chain.addChild (juce::ValueTree ("Effect", { { "Type", "Reverb" } }), 0, nullptr);
            chain.getChildWithProperty ("Type", "Reverb").setProperty ("impulse", file.getFullPathName(), nullptr);
#if ! JUCE_WINDOWS
            // While the load may run: a pipe, or a link to a device, takes the name.
            if (swap == 1)
                ::mkfifo ((file.getFullPathName() + ".fifo").toRawUTF8(), 0600);
            else if (swap == 2)
                juce::File ("/dev/zero").createSymbolicLink (juce::File (file.getFullPathName() + ".fifo"), true);
            if (swap != 0)
                std::rename ((file.getFullPathName() + ".fifo").toRawUTF8(), file.getFullPathName().toRawUTF8());
#endif
            if (restored)
                target.restore (target.save());

            for (auto* reverb : testing_support::reverbsIn (target.p()))
                if (! testing_support::waitForLoader (reverb->getReverb()))
                    fault = "a loader never finished";
            if (fault.isEmpty())
                fault = target.process();
            if (fault.isEmpty())
                fault = target.checkSaveRestoresToItself();
        }
        if (testing_support::peakMegabytes() - peakBefore > 300.0 * testing_support::sanitizerSlowdown)
            fault << "memory peak rose by " << juce::String (testing_support::peakMegabytes() - peakBefore, 0) << " MB";
        file.deleteFile();
        if (fault.isNotEmpty())
        {
            target.makeProcessor();
            if (++failures <= 5)
                ADD_FAILURE() << fault << "\n" << describe();
        }
    }
    EXPECT_LT (testing_support::peakMegabytes() - startPeak, 500.0 * testing_support::sanitizerSlowdown);
    folder.deleteRecursively();
}
