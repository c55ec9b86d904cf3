// The reverb's convolution engine against the direct sum: one partition late
// whatever the blocks it is fed, silent after a reset, the same engine from
// whichever thread builds it, and a build that stops when asked.

#include <gtest/gtest.h>

#include "dsp/ReverbEngine.h"

#include <cmath>
#include <thread>
#include <vector>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (auto& s : x)
        s = random.nextFloat() - 0.5f;
    return x;
}

trv::ReverbResponse responseOf (const std::vector<float>& samples, double rate)
{
    trv::ReverbResponse r;
    r.sampleRate = rate;
    r.samples.assign (samples.begin(), samples.end());
    return r;
}

// Feeds the input in blocks whose sizes cycle through `blocks`.
std::vector<float> run (trv::ReverbEngine& engine, const std::vector<float>& input, const std::vector<int>& blocks)
{
    std::vector<float> output (input.size());
    size_t at = 0;
    for (size_t b = 0; at < input.size(); ++b)
    {
        const auto n = std::min ((size_t) blocks[b % blocks.size()], input.size() - at);
        engine.process (input.data() + at, output.data() + at, (int) n);
        at += n;
    }
    return output;
}
} // namespace

TEST (ReverbEngine, ConvolvesOnePartitionLateWhateverTheBlocks)
{
    struct Case
    {
        int responseLength;
        int blockSize; // what the engine is built for
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { 1, 512, { 512 } },
        { 700, 64, { 64 } },
        { 1024, 1024, { 1024 } },
        { 5000, 512, { 1, 17, 512, 300 } },
        { 5000, 3000, { 3000, 1200 } }, // longer blocks: a longer partition
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("response " + std::to_string (c.responseLength) + ", blocks of " + std::to_string (c.blockSize));
        const auto h = noise (c.responseLength, 1);
        const int partition = trv::reverbPartitionFor (c.blockSize);
        auto engine = trv::ReverbEngine::build (responseOf (h, 48000.0), 48000.0, partition);
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ (engine->getLatency(), partition);
        EXPECT_EQ (engine->getImpulseSize(), c.responseLength);

        // The response is scaled to an energy of 1/64.
        double energy = 0.0;
        for (auto s : h)
            energy += (double) s * s;
        const double scale = 0.125 / std::sqrt (energy);

        const auto x = noise (3 * (c.responseLength + partition), 2);
        const auto y = run (*engine, x, c.blocks);
        double worst = 0.0;
        for (size_t t = 0; t < x.size(); ++t)
        {
            double expected = 0.0;
            for (int k = 0; k < c.responseLength; ++k)
                if ((long) t - partition - k >= 0)
                    expected += scale * h[(size_t) k] * x[t - (size_t) partition - (size_t) k];
            worst = std::max (worst, std::abs (expected - y[t]));
        }
        EXPECT_LT (worst, 1.0e-5);
    }
}

TEST (ReverbEngine, AfterAResetPlaysAsAFreshEngine)
{
    const auto response = responseOf (noise (3000, 3), 48000.0);
    auto played = trv::ReverbEngine::build (response, 48000.0, 1024);
    auto fresh = trv::ReverbEngine::build (response, 48000.0, 1024);
    run (*played, noise (5000, 4), { 333 });
    played->reset();

    const auto silence = run (*played, std::vector<float> (8192, 0.0f), { 512 });
    for (auto s : silence)
        ASSERT_EQ (s, 0.0f);

    played->reset();
    const auto x = noise (8192, 5);
    EXPECT_EQ (run (*played, x, { 512 }), run (*fresh, x, { 512 }));
}

TEST (ReverbEngine, IsTheSameEngineWhicheverThreadBuildsIt)
{
    // A partition of values under the smallest normal float between silent
    // ones: its spectrum holds normal numbers only where the build does not
    // flush denormals, and a loud impulse makes them heard.
    std::vector<float> h (4097, 0.0f);
    h[0] = 0.5f;
    for (size_t i = 2048; i < 3072; ++i)
        h[i] = (i & 1) ? 1.0e-38f : -1.0e-38f;
    h.back() = 0.25f;
    const auto response = responseOf (h, 48000.0);

    const auto builtOnAThread = [&response] (bool flushDenormals) {
        std::unique_ptr<trv::ReverbEngine> engine;
        std::thread ([&] {
#if JUCE_INTEL
            _mm_setcsr (flushDenormals ? (_mm_getcsr() | 0x8040) : (_mm_getcsr() & ~0x8040u));
#else
            juce::ignoreUnused (flushDenormals);
#endif
            engine = trv::ReverbEngine::build (response, 48000.0, 1024);
        }).join();
        return engine;
    };
    auto a = builtOnAThread (false);
    auto b = builtOnAThread (true);
    std::vector<float> x (8192, 0.0f);
    x[0] = 1.0e4f;
    const juce::ScopedNoDenormals asTheAudioThread;
    EXPECT_EQ (run (*a, x, { 512 }), run (*b, x, { 512 }));
}

TEST (ReverbEngine, ResponsesAreTrimmedToTheirAudibleSpanAndBuildsStopWhenAsked)
{
    struct Case
    {
        std::vector<float> samples;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { { 0.0f, 1.0e-5f, 0.5f, 0.0f, -0.25f, 1.0e-5f, 0.0f }, { 0.5f, 0.0f, -0.25f } },
        { { 1.0e-5f, 0.0f }, { 0.0f } }, // never audible: one silent sample
        { {}, { 1.0f } },                // nothing: a unit impulse
    };
    for (const auto& c : cases)
    {
        const auto r = trv::makeReverbResponse (tsy::PageSamples (c.samples.begin(), c.samples.end()), 44100.0);
        EXPECT_EQ (std::vector<float> (r.samples.begin(), r.samples.end()), c.expected);
    }

    int asked = 0;
    const auto response = responseOf (noise (48000, 7), 96000.0);
    EXPECT_EQ (trv::ReverbEngine::build (response, 48000.0, 1024, [&asked] { return ++asked > 3; }), nullptr);
    EXPECT_EQ (asked, 4);
}
