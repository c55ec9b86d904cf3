// The reverb's convolution engine against the direct sum: 1024 samples late
// and the same samples whatever the blocks it is fed, silent after a reset, the same engine from
// whichever thread builds it, and a build that stops when asked.

#include <gtest/gtest.h>

#include "dsp/ReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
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
// A few impulses of random heights at random places, so that the expected
// output is cheap to sum even for a long response, and every place in the
// engine's cycles is met.
std::vector<std::pair<size_t, float>> sparseImpulses (size_t length, int count, int seed)
{
    juce::Random random (seed);
    std::vector<std::pair<size_t, float>> impulses;
    for (int i = 0; i < count; ++i)
        impulses.emplace_back ((size_t) random.nextInt ((int) length), random.nextFloat() - 0.5f);
    return impulses;
}
} // namespace

TEST (ReverbEngine, ConvolvesOneLatencyLateWhateverTheBlocks)
{
    struct Case
    {
        int responseLength;
        std::vector<int> blocks;
        size_t partitionSizes; // how many sizes of partition the response is cut into
    };
    const Case cases[] = {
        { 1, { 512 }, 1 },
        { 700, { 64 }, 1 },
        { 5000, { 1, 17, 512, 300 }, 1 },
        { 30000, { 3000, 1200 }, 2 },
        { 70000, { 8192 }, 2 },
        { 70000, { 1, 17, 512, 300, 3000 }, 2 },
        { 800000, { 1, 17, 512, 300, 3000 }, 3 },
    };
    constexpr int latency = trv::ReverbEngine::latency;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("response " + std::to_string (c.responseLength) + ", first block " + std::to_string (c.blocks[0]));
        const auto h = noise (c.responseLength, 1);
        auto engine = trv::ReverbEngine::build (responseOf (h, 48000.0), 48000.0);
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ (engine->getLatency(), latency);
        EXPECT_EQ (engine->getImpulseSize(), c.responseLength);
        EXPECT_EQ (engine->getPartitioning().size(), c.partitionSizes);

        // The response is scaled to an energy of 1/64.
        double energy = 0.0;
        for (auto s : h)
            energy += (double) s * s;
        const double scale = 0.125 / std::sqrt (energy);

        const size_t length = 2 * (size_t) (c.responseLength + latency) + 40000;
        std::vector<float> x (length, 0.0f);
        for (const auto& [at, height] : sparseImpulses (length, 24, 2))
            x[at] += height;
        const auto y = run (*engine, x, c.blocks);

        std::vector<double> expected (length, 0.0);
        for (size_t t = 0; t < length; ++t)
            if (x[t] != 0.0f)
                for (size_t k = 0; k < h.size() && t + latency + k < length; ++k)
                    expected[t + latency + k] += scale * h[k] * x[t];
        double worst = 0.0;
        for (size_t t = 0; t < length; ++t)
            worst = std::max (worst, std::abs (expected[t] - y[t]));
        EXPECT_LT (worst, 1.0e-5);
    }
}

TEST (ReverbEngine, GivesTheSameSamplesWhateverTheBlocks)
{
    // What a host hears in real time, what it exports and what it bounces in
    // long blocks must be the same, bit for bit.
    // Long enough for every size of partition.
    const auto response = responseOf (noise (800000, 8), 48000.0);
    const auto x = noise (200000, 9);
    auto engine = trv::ReverbEngine::build (response, 48000.0);
    const auto reference = run (*engine, x, { 512 });
    for (const auto& blocks : { std::vector<int> { 8192 }, { 2048 }, { 1, 17, 300, 5000 }, { 128 } })
    {
        engine->reset();
        EXPECT_EQ (run (*engine, x, blocks), reference) << "first block " << blocks[0];
    }
}

TEST (ReverbEngine, AfterAResetPlaysAsAFreshEngine)
{
    // Long enough for every size of partition, and reset in the middle of
    // their cycles.
    const auto response = responseOf (noise (800000, 3), 48000.0);
    auto played = trv::ReverbEngine::build (response, 48000.0);
    auto fresh = trv::ReverbEngine::build (response, 48000.0);
    run (*played, noise (37000, 4), { 333 });
    played->reset();

    const auto silence = run (*played, std::vector<float> (100000, 0.0f), { 512 });
    for (auto s : silence)
        ASSERT_EQ (s, 0.0f);

    played->reset();
    const auto x = noise (100000, 5);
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
            engine = trv::ReverbEngine::build (response, 48000.0);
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
    EXPECT_EQ (trv::ReverbEngine::build (response, 48000.0, [&asked] { return ++asked > 3; }), nullptr);
    EXPECT_EQ (asked, 4);
}
TEST (ReverbEngine, TheLargestFloatsGiveAFiniteTail)
{
    // The convolution of the largest floats with a response scaled to an
    // energy of 1/64 is finite; the sums on the way there must stay so too,
    // or the engine would keep infinities until it is reset.
    for (const int length : { 1000, 82000 })
    {
        auto engine = trv::ReverbEngine::build (responseOf (noise (length, 3), 48000.0), 48000.0);
        std::vector<float> x (length + 20000, 0.0f);
        x[100] = -std::numeric_limits<float>::max();
        x[3000] = std::numeric_limits<float>::max();
        const juce::ScopedNoDenormals asTheAudioThread;
        const auto y = run (*engine, x, { 512 });
        EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float s) { return std::isfinite (s); })) << "response " << length;
    }
}

TEST (ReverbEngine, EveryStepOfAResponseOfEverySizeDoesAboutTheSameWork)
{
    // A response cut into all three sizes of partition: the long ones do
    // most of their cycle's work in the steps after their input is
    // complete, and the longest must fill the other steps, or every engine
    // prepared with it has its heavy steps on the same samples. Counted in
    // blocks of one step at steady state, over two of the longest cycles:
    // no step does more than a tenth over the average.
    constexpr int step = trv::ReverbEngine::stepLength;
    const double rate = 96000.0;
    const int length = 10 * (int) rate;
    auto engine = trv::ReverbEngine::build (responseOf (noise (length, 21), rate), rate);
    const int longest = engine->getPartitioning().back().first;
    ASSERT_EQ (engine->getPartitioning().size(), 3u);

    const int warmUp = (length + 2 * longest) / longest * longest;
    const auto x = noise (warmUp + 2 * longest, 22);
    run (*engine, std::vector<float> (x.begin(), x.begin() + warmUp), { step });
    std::vector<float> y ((size_t) step);
    std::vector<long long> work;
    for (int at = warmUp; at < warmUp + 2 * longest; at += step)
    {
        const auto before = engine->getWork();
        engine->process (x.data() + at, y.data(), step);
        work.push_back (engine->getWork() - before);
    }
    const double average = (double) std::accumulate (work.begin(), work.end(), 0LL) / (double) work.size();
    EXPECT_LE ((double) *std::max_element (work.begin(), work.end()), 1.1 * average);
}

TEST (ReverbEngine, NoBlockDoesMoreThanItsShareOfTheWork)
{
    // At a host's small blocks every block must do about its share of the
    // work, whichever sample it ends on: the blocks that complete a
    // partition of input too, or a host at 32-sample blocks overruns once
    // in a while though the average load is low. Counted in multiply-adds
    // of one frequency of one partition and the transforms' work, at steady
    // state, for a second of response at 48 kHz and five at 192 kHz (every
    // size of partition): no block does more than half again the average
    // share of its samples (the work after a long partition's input is
    // complete is spread over less time than the cycle), and one piece of
    // work, about 32 samples' share, per size of partition.
    constexpr int latency = trv::ReverbEngine::latency;
    for (const auto [rate, seconds] : { std::pair { 48000.0, 1 }, std::pair { 192000.0, 5 } })
    {
        const int length = (int) rate * seconds;
        auto engine = trv::ReverbEngine::build (responseOf (noise (length, 11), rate), rate);
        const auto partitioning = engine->getPartitioning();
        ASSERT_EQ (partitioning.size(), rate > 48000.0 ? 3u : 2u);
        const int longest = partitioning.back().first;
        // What each sample costs in multiply-adds at steady state, every
        // partition of every size heard.
        double perSample = 0.0;
        for (const auto& [size, count] : partitioning)
            perSample += (double) count * (size + 1) / size;

        const auto x = noise (length + 2 * longest + 5 * 4 * longest, 12);
        run (*engine, std::vector<float> (x.begin(), x.begin() + length + 2 * longest), { latency });
        int at = length + 2 * longest; // every partition has heard input from here on
        for (const int blockSize : { 32, 64, 100, 128, 256 })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", blocks of " + std::to_string (blockSize));
            std::vector<float> y ((size_t) blockSize);
            std::vector<long long> work;
            const auto multiplyAddsBefore = engine->getMultiplyAdds();
            const int end = at + 4 * longest; // whole cycles of every size
            for (; at + blockSize <= end; at += blockSize)
            {
                const auto before = engine->getWork();
                engine->process (x.data() + at, y.data(), blockSize);
                work.push_back (engine->getWork() - before);
            }
            const double measured = (double) work.size() * blockSize;
            EXPECT_NEAR ((double) (engine->getMultiplyAdds() - multiplyAddsBefore) / measured, perSample, 0.1 * perSample);

            const double share = (double) std::accumulate (work.begin(), work.end(), 0LL) / measured;
            const auto worst = *std::max_element (work.begin(), work.end());
            EXPECT_LE ((double) worst, 1.5 * share * blockSize + share * 32 * (double) partitioning.size());
        }
    }
}
