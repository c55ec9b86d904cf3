// What the reverb's convolution costs at the host's block sizes, beside a
// reference convolver of the same latency in the same run.
//
// The response is 10 s of decaying noise at 48 kHz (nothing of it under the
// -80 dB that a reverb trims). For each block size the engine convolves 20 s
// of noise; the table gives the CPU time of the process per second of audio
// (the median of five runs), and the median and the worst time of a block in
// those runs. The reference, where the build found it, is
// zita-convolver set to the same 1024-sample latency (quantum and shortest
// partition 1024, its default longest partition), its longer partitions
// worked on its own threads and waited for every cycle (sync mode), so that
// all of its work counts; its CPU time is the whole process's.
//
//     taskset -c 6 build/release/benchmarks/travulon_convolution_benchmarks

#include "dsp/ReverbEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#if TRAVULON_ZITA_CONVOLVER
 #include <sched.h>
 #include <zita-convolver.h>
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int responseLength = 480000;
constexpr int audioLength = 20 * 48000;
constexpr int runs = 5;

std::vector<float> noise (int length, int seed, double decaySeconds)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double fall = decaySeconds > 0.0 ? std::exp (-(double) i / (rate * decaySeconds)) : 1.0;
        x[i] = (float) ((random.nextFloat() - 0.5f) * fall);
    }
    return x;
}

double processSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Cost
{
    double msPerSecond = 0.0; // CPU, median of the runs
    double medianBlockUs = 0.0, worstBlockUs = 0.0;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs processBlock over the input in blocks of blockSize, runs times.
Cost measure (int blockSize, const std::vector<float>& input, const std::function<void (const float*, float*, int)>& processBlock,
              const std::function<void()>& reset)
{
    std::vector<float> output ((size_t) blockSize);
    std::vector<double> perSecond, blocks;
    for (int r = 0; r < runs; ++r)
    {
        reset();
        const double cpuBefore = processSeconds();
        for (int at = 0; at + blockSize <= (int) input.size(); at += blockSize)
        {
            const auto start = std::chrono::steady_clock::now();
            processBlock (input.data() + at, output.data(), blockSize);
            blocks.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        }
        perSecond.push_back (1000.0 * (processSeconds() - cpuBefore) / ((double) input.size() / rate));
    }
    Cost cost;
    cost.msPerSecond = median (perSecond);
    cost.medianBlockUs = median (blocks);
    cost.worstBlockUs = *std::max_element (blocks.begin(), blocks.end());
    return cost;
}

void print (const char* name, int blockSize, const Cost& c)
{
    std::printf ("%-34s %6d %10.2f %12.1f %12.1f\n", name, blockSize, c.msPerSecond, c.medianBlockUs, c.worstBlockUs);
}
} // namespace

int main()
{
    const auto response = noise (responseLength, 1, 1.2);
    const auto input = noise (audioLength, 2, 0.0);

    trv::ReverbResponse r;
    r.sampleRate = rate;
    r.samples.assign (response.begin(), response.end());
    auto engine = trv::ReverbEngine::build (r, rate);
    if (engine == nullptr || engine->getImpulseSize() != responseLength)
    {
        std::fprintf (stderr, "the engine was not built for the whole response\n");
        return 1;
    }

    std::printf ("response: %d samples at %.0f Hz, partitions:", responseLength, rate);
    for (const auto& [size, count] : engine->getPartitioning())
        std::printf (" %d x %d", count, size);
    std::printf ("\n%-34s %6s %10s %12s %12s\n", "convolver", "block", "ms per s", "median us", "worst us");

    const juce::ScopedNoDenormals noDenormals;
    for (const int blockSize : { 512, 2048, 8192 })
        print ("ReverbEngine (latency 1024)", blockSize,
               measure (blockSize, input, [&] (const float* in, float* out, int n) { engine->process (in, out, n); },
                        [&] { engine->reset(); }));

#if TRAVULON_ZITA_CONVOLVER
    Convproc zita;
    constexpr unsigned quantum = 1024;
    if (zita.configure (1, 1, responseLength, quantum, quantum, Convproc::MAXPART, 0.0f) != 0
        || zita.impdata_create (0, 0, 1, const_cast<float*> (response.data()), 0, responseLength) != 0
        || zita.start_process (0, SCHED_OTHER) != 0)
    {
        std::fprintf (stderr, "zita-convolver could not be set up\n");
        return 1;
    }
    // Quanta of 1024 samples, fed from the host's blocks as a plug-in would.
    int pending = 0;
    const auto zitaBlock = [&] (const float* in, float* out, int n) {
        for (int done = 0; done < n;)
        {
            const int take = std::min (n - done, (int) quantum - pending);
            std::copy (in + done, in + done + take, zita.inpdata (0) + pending);
            std::copy (zita.outdata (0) + pending, zita.outdata (0) + pending + take, out + done);
            pending += take;
            done += take;
            if (pending == (int) quantum)
            {
                zita.process (true);
                pending = 0;
            }
        }
    };
    print ("zita-convolver (latency 1024)", (int) quantum, measure ((int) quantum, input, zitaBlock, [] {}));
    zita.stop_process();
    zita.cleanup();
#else
    std::printf ("(zita-convolver was not found when the benchmarks were built)\n");
#endif
    return 0;
}
