// What the reverb's convolution costs, beside a reference convolver of the
// same latency in the same run. The reference, where the build found it, is
// zita-convolver set to the same 1024-sample latency (quantum and shortest
// partition 1024, its default longest partition), fed from the host's blocks
// through a buffer of 1024 samples as a plug-in would.
//
// Two tables, both at steady state: each convolver first plays more than
// its response's length, so that every partition has heard input.
//
// cost: a 10 s response of decaying noise at 48 kHz, or at the rate given
// after the word (nothing of it under the -80 dB that a reverb trims); for
// each block size the engine convolves 20 s
// of noise five times; the CPU time of the process per second of audio (the
// median of the five), and the median and the worst time of a block. zita
// works on its longer partitions on its own threads and is waited for every
// cycle here (sync mode), so that all of its work counts.
//
// blocks: what a host's audio thread spends on one reverb, or on eight
// prepared together (eight tracks), per block: the thread's own CPU time,
// its median, p99 and p99.9 over 20 s of noise, at 32, 64 and 128-sample
// blocks and 48, 96 and 192 kHz (a 10 s response at that rate), against the
// block's length in real time. The blocks come in real time, as a host's
// do, from the first on: between two blocks the audio thread sleeps while
// other threads run, zita's among them, which so keep up with its longer
// partitions (they are not waited for), and each block finds the caches as
// a host's block does. zita's audio thread is measured block by block
// alongside the engine's; beside its threads' work it does work of its own
// once every 1024 samples. A cycle of zita's that its threads did not
// finish in time is counted as late: its output lacks their work. By
// default zita stops its threads for good after five late cycles in a row
// (fed faster than real time, or on a busy machine, they fall behind),
// after which its audio thread does little and its output lacks every
// longer partition; here it is told to go on, and a row where it stopped
// says so.
//
//     taskset -c 6,7 build/release/benchmarks/travulon_convolution_benchmarks [cost [rate]|blocks]

#include "dsp/ReverbEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#if defined(__linux__)
 #include <sys/prctl.h>
#endif

#if TRAVULON_ZITA_CONVOLVER
 #include <sched.h>
 #include <zita-convolver.h>
#endif

namespace
{
constexpr int quantum = 1024;

std::vector<float> noise (int length, int seed, double decaySamples)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double fall = decaySamples > 0.0 ? std::exp (-(double) i / decaySamples) : 1.0;
        x[i] = (float) ((random.nextFloat() - 0.5f) * fall);
    }
    return x;
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double at (std::vector<double> values, double quantile)
{
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) (quantile * (double) values.size()))];
}

std::unique_ptr<trv::ReverbEngine> engineFor (const std::vector<float>& response, double rate)
{
    trv::ReverbResponse r;
    r.sampleRate = rate;
    r.samples.assign (response.begin(), response.end());
    auto engine = trv::ReverbEngine::build (r, rate);
    if (engine == nullptr || engine->getImpulseSize() != (int) response.size())
    {
        std::fprintf (stderr, "the engine was not built for the whole response\n");
        std::exit (1);
    }
    return engine;
}

using Block = std::function<void (const float*, float*, int)>;

// Plays input through processBlock in blocks of blockSize.
void play (const std::vector<float>& input, int blockSize, const Block& processBlock)
{
    std::vector<float> output ((size_t) blockSize);
    for (int from = 0; from + blockSize <= (int) input.size(); from += blockSize)
        processBlock (input.data() + from, output.data(), blockSize);
}

#if TRAVULON_ZITA_CONVOLVER
// zita-convolver at a latency of one quantum, fed from blocks of any size.
struct Zita
{
    Zita (const std::vector<float>& response, bool waitForCycles) : sync (waitForCycles)
    {
        // Not waited for, its threads go on after a late cycle instead of
        // stopping for good, so that its audio thread keeps its work.
        if (! sync)
            convolver.set_options (Convproc::OPT_LATE_CONTIN);
        if (convolver.configure (1, 1, (unsigned) response.size(), quantum, quantum, Convproc::MAXPART, 0.0f) != 0
            || convolver.impdata_create (0, 0, 1, const_cast<float*> (response.data()), 0, (int) response.size()) != 0
            || convolver.start_process (0, SCHED_OTHER) != 0)
        {
            std::fprintf (stderr, "zita-convolver could not be set up\n");
            std::exit (1);
        }
    }
    ~Zita()
    {
        convolver.stop_process();
        convolver.cleanup();
    }
    void process (const float* in, float* out, int n)
    {
        for (int done = 0; done < n;)
        {
            const int take = std::min (n - done, quantum - pending);
            std::copy (in + done, in + done + take, convolver.inpdata (0) + pending);
            std::copy (convolver.outdata (0) + pending, convolver.outdata (0) + pending + take, out + done);
            pending += take;
            done += take;
            if (pending == quantum)
            {
                if ((convolver.process (sync) & Convproc::FL_LATE) != 0)
                    ++lateCycles;
                pending = 0;
            }
        }
    }

    // False once zita has stopped its threads (see the top of the file).
    bool stillConvolving() const { return convolver.state() == Convproc::ST_PROC; }

    Convproc convolver;
    const bool sync;
    int pending = 0;
    long long lateCycles = 0; // cycles whose output lacked some of its threads' work
};
#endif

struct Cost
{
    double msPerSecond = 0.0; // CPU, median of the runs
    double medianBlockUs = 0.0, worstBlockUs = 0.0;
};

// Runs processBlock over the input in blocks of blockSize five times, on from
// where it was: the convolver is expected to have played a response's length.
Cost measureCost (int blockSize, const std::vector<float>& input, double rate, const Block& processBlock)
{
    std::vector<float> output ((size_t) blockSize);
    std::vector<double> perSecond, blocks;
    for (int r = 0; r < 5; ++r)
    {
        const double cpuBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        for (int from = 0; from + blockSize <= (int) input.size(); from += blockSize)
        {
            const auto start = std::chrono::steady_clock::now();
            processBlock (input.data() + from, output.data(), blockSize);
            blocks.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        }
        perSecond.push_back (1000.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / ((double) input.size() / rate));
    }
    return { at (perSecond, 0.5), at (blocks, 0.5), at (blocks, 1.0) };
}

void printCost (const char* name, int blockSize, const Cost& c)
{
    std::printf ("%-34s %6d %10.2f %12.1f %12.1f\n", name, blockSize, c.msPerSecond, c.medianBlockUs, c.worstBlockUs);
}

void costTable (double rate)
{
    const auto response = noise (10 * (int) rate, 1, 1.2 * rate);
    const auto input = noise (20 * (int) rate, 2, 0.0);
    const auto warmUp = noise (11 * (int) rate, 3, 0.0);
    auto engine = engineFor (response, rate);

    std::printf ("cost at steady state; response: %d samples at %.0f Hz, partitions:", (int) response.size(), rate);
    for (const auto& [size, count] : engine->getPartitioning())
        std::printf (" %d x %d", count, size);
    std::printf ("\n%-34s %6s %10s %12s %12s\n", "convolver", "block", "ms per s", "median us", "worst us");

    const Block engineBlock = [&] (const float* in, float* out, int n) { engine->process (in, out, n); };
    play (warmUp, 512, engineBlock);
    for (const int blockSize : { 32, 64, 128, 512, 2048, 8192 })
        printCost ("ReverbEngine (latency 1024)", blockSize, measureCost (blockSize, input, rate, engineBlock));

#if TRAVULON_ZITA_CONVOLVER
    Zita zita (response, true);
    const Block zitaBlock = [&] (const float* in, float* out, int n) { zita.process (in, out, n); };
    play (warmUp, quantum, zitaBlock);
    printCost ("zita-convolver (latency 1024)", quantum, measureCost (quantum, input, rate, zitaBlock));
#else
    std::printf ("(zita-convolver was not found when the benchmarks were built)\n");
#endif
}

void blockTable()
{
    std::printf ("audio thread CPU per block at steady state, 10 s response, us (ratio: engine p99.9 / zita p99.9;\n"
                 "late: zita's cycles of the row whose output lacked its threads' work)\n");
    std::printf ("%7s %6s %7s %8s | %8s %8s %8s | %8s %8s %8s %5s | %5s\n", "rate", "block", "reverbs", "budget", "median",
                 "p99", "p99.9", "zita med", "zita p99", "p99.9", "late", "ratio");
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        const auto response = noise (10 * (int) rate, 1, 1.2 * rate);
        const auto warmUp = noise (10 * (int) rate + 8192, 3, 0.0);
        // 20 s, so that the p99.9 of the fewest blocks (7 500 at 48 kHz in
        // blocks of 128) is their 8th worst, not the one preemption that
        // the 2nd worst of a shorter run can be.
        const auto input = noise (20 * (int) rate, 2, 0.0);
        for (const int count : { 1, 8 })
        {
            // Prepared together: built, then reset at the same moment.
            std::vector<std::unique_ptr<trv::ReverbEngine>> engines;
            for (int i = 0; i < count; ++i)
                engines.push_back (engineFor (response, rate));
            for (auto& e : engines)
                e->reset();
#if TRAVULON_ZITA_CONVOLVER
            std::vector<std::unique_ptr<Zita>> zitas;
            for (int i = 0; i < count; ++i)
                zitas.push_back (std::make_unique<Zita> (response, false));
#endif
            std::vector<float> output (128);
            std::vector<double> engineTimes, zitaTimes;
            const auto run = [&] (const float* in, int n, bool measured) {
                const double t0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
                for (auto& e : engines)
                    e->process (in, output.data(), n);
                const double t1 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
#if TRAVULON_ZITA_CONVOLVER
                for (auto& z : zitas)
                    z->process (in, output.data(), n);
#endif
                const double t2 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
                if (measured)
                {
                    engineTimes.push_back (1.0e6 * (t1 - t0));
                    zitaTimes.push_back (1.0e6 * (t2 - t1));
                }
            };
            // Blocks of blockSize from the samples, each started at its time in
            // real time, as a host's come. zita's threads need it too: fed
            // faster, they fall behind and its output misses their work.
            const auto playInRealTime = [&] (const std::vector<float>& samples, int length, int blockSize, bool measured) {
                const auto blockLength = std::chrono::duration<double> (blockSize / rate);
                const auto start = std::chrono::steady_clock::now();
                long long blocks = 0;
                for (int from = 0; from + blockSize <= length; from += blockSize)
                {
                    run (samples.data() + from, blockSize, measured);
                    ++blocks;
                    std::this_thread::sleep_until (
                        start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockLength * (double) blocks));
                }
            };
            playInRealTime (warmUp, (int) warmUp.size(), 128, false);
            for (const int blockSize : { 32, 64, 128 })
            {
                // A second to settle at the new size, then the measured blocks.
                playInRealTime (input, (int) rate, blockSize, false);
                engineTimes.clear();
                zitaTimes.clear();
                long long late = 0;
                bool stopped = false;
#if TRAVULON_ZITA_CONVOLVER
                for (auto& z : zitas)
                    z->lateCycles = 0;
#endif
                playInRealTime (input, (int) input.size(), blockSize, true);
#if TRAVULON_ZITA_CONVOLVER
                for (auto& z : zitas)
                {
                    late += z->lateCycles;
                    stopped = stopped || ! z->stillConvolving();
                }
#endif
                const double zitaWorst = at (zitaTimes, 0.999);
                std::printf ("%7.0f %6d %7d %8.1f | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f %5lld | %5.2f%s\n", rate, blockSize,
                             count, 1.0e6 * blockSize / rate, at (engineTimes, 0.5), at (engineTimes, 0.99),
                             at (engineTimes, 0.999), at (zitaTimes, 0.5), at (zitaTimes, 0.99), zitaWorst, late,
                             at (engineTimes, 0.999) / zitaWorst, stopped ? "  (zita stopped its threads)" : "");
                std::fflush (stdout);
            }
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    const bool all = argc < 2;
    const double costRate = argc > 2 ? std::atof (argv[2]) : 48000.0;
    if (costRate < 8000.0 || costRate > 384000.0)
    {
        std::fprintf (stderr, "the rate must be from 8000 to 384000 Hz\n");
        return 1;
    }
    const juce::ScopedNoDenormals noDenormals;
#if defined(__linux__)
    // Woken to the microsecond, so that small blocks keep to real time.
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    if (all || std::strcmp (argv[1], "cost") == 0)
        costTable (costRate);
    if (all || std::strcmp (argv[1], "blocks") == 0)
        blockTable();
    return 0;
}
