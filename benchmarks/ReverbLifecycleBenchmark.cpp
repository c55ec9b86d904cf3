// What the reverbs cost a host besides their blocks: how long its thread is
// held, how long the wet part stays silent, the memory and threads they keep
// and how long the process takes to end. Times are wall times in
// milliseconds; with tries, the worst and the median of them (worst_ms,
// median_ms). The responses are files of 10 s of decaying noise: four of
// 96 kHz stereo, or four of 384 kHz mono, the slowest to read and resample.
//   RestoreFourReverbs/<n>  a restore of a state with four reverbs on an
//                  instance whose reverbs play, with the built-in responses
//                  (0) or the 96 kHz files (1); the loading that follows is
//                  not counted
//   RestoresWhilePlaying  8 restores of four reverbs on the 96 kHz files
//                  with audio playing in real time, each as soon as a worker
//                  of the one before has begun to build an engine
//   DeleteAfterRestore  the deletion of an instance as soon as a worker of
//                  such a restore has begun to build
//   RemoveReverbWhileLoading  the removal of one of the four reverbs through
//                  the live tree at that moment
//                  (each of the three counts in while_loading the tries that
//                  found a worker reading or building)
//   Prepare/<f>/<s>  prepareToPlay on instances whose reverbs play at
//                  48 kHz/512: f 0, one instance of four reverbs on the
//                  96 kHz files; f 1, eight instances of four on the 384 kHz
//                  files, prepared one after another (the total, and
//                  worst_call_ms, the longest single call, worst_call_cpu_ms
//                  the most CPU time of one); s 0, 48 kHz/512
//                  again; s 1, 256-sample blocks; s 2, 44.1 kHz
//   WetGapAfterNewRate/<f>  audio playing in real time through all-wet
//                  reverbs (f 0, four on the 96 kHz files in series; f 1, one
//                  on a 384 kHz file): from prepareToPlay at a new rate,
//                  around which the host stops and restarts its audio thread,
//                  to the first block with sound in it
//   ReverbMemory   VmRSS and threads of the process with two prepared
//                  instances playing: before, with eight reverbs on the 96 kHz
//                  files added one by one through their live trees (four each,
//                  the most a chain takes), and 3 s after removing them,
//                  with the message loop running
//   MemoryWithStuckWorker  VmRSS and threads after deleting three instances
//                  of four reverbs on the 96 kHz files while one worker is
//                  held in a read, and after it is released
//                  (run each memory case on its own: the memory that earlier
//                  cases freed stays resident in the process)
//   ExitWithBusyLoaders/<stuck>  this program run again as a child process
//                  with eight instances of four reverbs on the 384 kHz files
//                  whose workers read and build: from just before it deletes
//                  them to its exit; stuck 1, one worker held in its read
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "benchmarks/BenchmarkSupport.h"
#include "dsp/BackgroundDisposer.h"
#include "dsp/WorkerThreads.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace trv::bench;
using Clock = std::chrono::steady_clock;
using Instances = std::vector<std::unique_ptr<trv::TravulonProcessor>>;

constexpr int hangBoundMs = 60000; // far beyond any load; a wait that reaches it fails the case

// Polls the condition every millisecond until it holds or the hang bound is
// reached; returns whether it holds.
template <typename Condition>
bool waitUntil (Condition&& condition)
{
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds (hangBoundMs);
    while (! condition() && Clock::now() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
}

double millisecondsBetween (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli> (end - start).count();
}

// Wall time of a call on the calling thread, in milliseconds.
template <typename Call>
double millisecondsOf (Call&& call)
{
    const auto start = Clock::now();
    call();
    return millisecondsBetween (start, Clock::now());
}

// CPU time of the calling thread so far, in milliseconds.
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

// Runs oneTry (i) for i = 0 to tries - 1 and reports the worst and the
// median of the milliseconds it returns.
template <typename Try>
void reportWorstOf (benchmark::State& state, int tries, Try&& oneTry)
{
    for (auto _ : state)
    {
        std::vector<double> times;
        for (int i = 0; i < tries; ++i)
            times.push_back (oneTry (i));
        std::sort (times.begin(), times.end());
        state.counters["worst_ms"] = times.back();
        state.counters["median_ms"] = times[times.size() / 2];
    }
}

// Four files of 10 s of 24-bit decaying noise that stays above -80 dB to the
// end, so that a reverb keeps all of it: 96 kHz stereo, or 384 kHz mono.
class LongResponses
{
public:
    explicit LongResponses (bool highRate = false)
    {
        const double rate = highRate ? 384000.0 : 96000.0;
        const int channels = highRate ? 1 : 2;
        folder.createDirectory();
        for (int i = 0; i < 4; ++i)
        {
            const auto file = folder.getChildFile ("long" + juce::String (i) + ".wav");
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, 24, {}, 0));
            juce::AudioBuffer<float> decay (channels, (int) (10.0 * rate));
            juce::Random random (i);
            const auto decaySamples = (float) (rate * 2.0833);
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < decay.getNumSamples(); ++n)
                    decay.setSample (c, n, (random.nextFloat() - 0.5f) * std::exp (-(float) n / decaySamples));
            writer->writeFromAudioSampleBuffer (decay, 0, decay.getNumSamples());
            paths.add (file.getFullPathName());
        }
    }

    ~LongResponses() { folder.deleteRecursively(); }

    juce::StringArray paths;

private:
    juce::File folder = juce::File::createTempFile ("impulses");
};

// A saved state whose chain is one reverb per impulse name or path.
juce::MemoryBlock reverbState (const juce::StringArray& impulses, bool allWet = false)
{
    trv::TravulonProcessor p;
    juce::ValueTree chain ("Renderer");
    for (const auto& impulse : impulses)
        chain.appendChild (reverbTree (impulse, allWet), nullptr);
    p.engine.renderer.loadEffects (chain);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return saved;
}

void restore (trv::TravulonProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

// Instances prepared at 48 kHz/512, each restored to the state.
Instances preparedInstances (int count, const juce::MemoryBlock& state)
{
    Instances instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back (std::make_unique<trv::TravulonProcessor>());
        instances.back()->prepareToPlay (sampleRate, blockSize);
        restore (*instances.back(), state);
    }
    return instances;
}

// Whether a worker of the instance reads a response or builds an engine.
bool workersBusy (trv::TravulonProcessor& p)
{
    return ! p.engine.renderer.getPendingWork()->isDone();
}

// Waits until no worker of the instances reads or builds; a wait that reaches
// the hang bound fails the case.
void waitUntilLoaded (benchmark::State& state, const Instances& instances)
{
    for (const auto& p : instances)
        if (p->engine.renderer.getPendingWork()->waitUntilDone (hangBoundMs) != trv::PendingWork::Wait::done)
            state.SkipWithError ("the reverbs did not load within the hang bound");
}

// Plays blocks on a thread of its own at the pace of real time, as a host's
// audio thread does, until it goes; listen (if any) hears every block.
class PlayingThread
{
public:
    using Listener = std::function<void (const juce::AudioBuffer<float>&)>;

    explicit PlayingThread (trv::TravulonProcessor& processor, double rate = sampleRate, Listener listen = {})
        : thread ([this, &processor, rate, listen = std::move (listen)] {
              juce::AudioBuffer<float> buffer (outputs, blockSize);
              juce::MidiBuffer midi;
              const auto period = std::chrono::duration<double> (blockSize / rate);
              auto next = Clock::now();
              while (! stopping)
              {
                  fillInput (buffer);
                  processor.processBlock (buffer, midi);
                  if (listen)
                      listen (buffer);
                  next += std::chrono::duration_cast<Clock::duration> (period);
                  std::this_thread::sleep_until (next);
              }
          })
    {
    }

    ~PlayingThread()
    {
        stopping = true;
        thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// Notes when the first block with sound in it comes out.
class FirstSound
{
public:
    PlayingThread::Listener listener()
    {
        return [this] (const juce::AudioBuffer<float>& block) {
            if (! heard && block.getMagnitude (0, block.getNumSamples()) > 0.0f)
            {
                at = Clock::now();
                heard = true;
            }
        };
    }

    // When it came, or nothing if it did not come within the hang bound.
    std::optional<Clock::time_point> wait() const
    {
        return waitUntil ([this] { return heard.load(); }) ? std::optional<Clock::time_point> (at) : std::nullopt;
    }

private:
    std::atomic<bool> heard { false };
    Clock::time_point at; // written before heard is set
};

// A loader hook that holds the first worker to reach a read there, as a file
// on a network mount that stopped answering would, until released.
struct StuckRead
{
    static inline std::atomic<bool> taken { false }, entered { false };
    // Blocks without waking, as a read of a dead mount does. Never
    // destroyed: the read is still blocked when the process ends.
    static inline auto& mutex = *new std::mutex;
    static inline auto& changed = *new std::condition_variable;
    static inline bool released = false;

    static void hook (trv::ConvolutionReverb::LoaderStage stage)
    {
        if (stage != trv::ConvolutionReverb::LoaderStage::decode || taken.exchange (true))
            return;
        entered = true;
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [] { return released; });
    }

    static void install()
    {
        taken = entered = false;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = false;
        }
        trv::ConvolutionReverb::setLoaderHook (hook);
    }

    static bool waitUntilEntered()
    {
        return waitUntil ([] { return entered.load(); });
    }

    static void release()
    {
        trv::ConvolutionReverb::setLoaderHook (nullptr);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// A loader hook that counts the engine builds begun, so that a case can act
// while a worker builds. It holds nothing up.
struct BuildsBegun
{
    static inline std::atomic<int> count { 0 };

    static void hook (trv::ConvolutionReverb::LoaderStage stage)
    {
        if (stage == trv::ConvolutionReverb::LoaderStage::build)
            ++count;
    }

    // Restores the state and returns, once a worker has begun to build an
    // engine for it, the milliseconds the restore took; a build that does not
    // begin within the hang bound fails the case.
    static double restoreAndWait (benchmark::State& state, trv::TravulonProcessor& p, const juce::MemoryBlock& saved)
    {
        trv::ConvolutionReverb::setLoaderHook (hook);
        const auto before = count.load();
        const auto took = millisecondsOf ([&] { restore (p, saved); });
        if (! waitUntil ([before] { return count.load() > before; }))
            state.SkipWithError ("no engine build began within the hang bound");
        trv::ConvolutionReverb::setLoaderHook (nullptr);
        return took;
    }
};

// The process's resident memory and threads, from /proc/self/status, the
// memory allocated and not freed (heap_mb: what the C library's allocator
// keeps for reuse counts as resident, not as allocated), the live engines
// and the workers that run, as counters named after the moment.
void reportProcess (benchmark::State& state, const std::string& when)
{
    const auto heap = mallinfo2();
    state.counters["heap_mb_" + when] = (double) (heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
    {
        if (line.rfind ("VmRSS:", 0) == 0)
            state.counters["rss_mb_" + when] = std::stod (line.substr (6)) / 1024.0;
        else if (line.rfind ("Threads:", 0) == 0)
            state.counters["threads_" + when] = std::stod (line.substr (8));
    }
    state.counters["engines_" + when] = trv::ReverbEngine::getLiveCount();
    state.counters["workers_" + when] = trv::WorkerThreads::running();
}

void RestoreFourReverbs (benchmark::State& state)
{
    const bool files = state.range (0) != 0;
    state.SetLabel (files ? "10 s files" : "built-in");
    std::optional<LongResponses> longResponses;
    if (files)
        longResponses.emplace();
    const auto saved = reverbState (files ? longResponses->paths : impulseNames());

    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    restore (p, saved);
    juce::AudioBuffer<float> buffer (outputs, blockSize);
    settle (p, buffer);
    for (auto _ : state)
    {
        restore (p, saved);
        state.PauseTiming();
        settle (p, buffer);
        state.ResumeTiming();
    }
}

// Each restore, deletion or removal comes as soon as a worker of the restore
// before it has begun to build an engine (after reading its file), with audio
// playing in real time.
void RestoresWhilePlaying (benchmark::State& state)
{
    const LongResponses longResponses;
    const auto saved = reverbState (longResponses.paths);
    const auto reversed = reverbState ({ longResponses.paths[3], longResponses.paths[2], longResponses.paths[1], longResponses.paths[0] });
    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    const PlayingThread audio (p);
    BuildsBegun::restoreAndWait (state, p, reversed);
    int whileLoading = 0;
    reportWorstOf (state, 8, [&] (int i) {
        whileLoading += workersBusy (p) ? 1 : 0;
        return BuildsBegun::restoreAndWait (state, p, i % 2 == 0 ? saved : reversed);
    });
    state.counters["while_loading"] = whileLoading;
}

// Tries of a new instance playing in real time, restored to four reverbs on
// the 96 kHz files: once a worker builds, act (instance, audio thread) acts
// and returns its milliseconds.
template <typename Act>
void actWhileBuilding (benchmark::State& state, int tries, Act&& act)
{
    const LongResponses longResponses;
    const auto saved = reverbState (longResponses.paths);
    int whileLoading = 0;
    reportWorstOf (state, tries, [&] (int) {
        auto p = std::make_unique<trv::TravulonProcessor>();
        p->prepareToPlay (sampleRate, blockSize);
        auto audio = std::make_unique<PlayingThread> (*p);
        BuildsBegun::restoreAndWait (state, *p, saved);
        whileLoading += workersBusy (*p) ? 1 : 0;
        return act (p, audio);
    });
    state.counters["while_loading"] = whileLoading;
}

void DeleteAfterRestore (benchmark::State& state)
{
    actWhileBuilding (state, 4, [] (auto& p, auto& audio) {
        audio.reset(); // a host stops its audio before it deletes the instance
        return millisecondsOf ([&] { p.reset(); });
    });
}

void RemoveReverbWhileLoading (benchmark::State& state)
{
    actWhileBuilding (state, 4, [] (auto& p, auto&) {
        auto chain = p->engine.renderer.getTree();
        const auto took = millisecondsOf ([&] { chain.removeChild (1, nullptr); });
        juce::Thread::sleep (100);
        return took;
    });
}

void Prepare (benchmark::State& state)
{
    const bool highRate = state.range (0) != 0;
    const auto spec = state.range (1);
    const double rate = spec == 2 ? 44100.0 : sampleRate;
    const int block = spec == 1 ? 256 : blockSize;
    state.SetLabel (std::string (highRate ? "8 x 4 reverbs, 384 kHz mono" : "4 reverbs, 96 kHz stereo")
                    + (spec == 0 ? ", same spec" : (spec == 1 ? ", 256-sample blocks" : ", 44.1 kHz")));

    const LongResponses files (highRate);
    const auto instances = preparedInstances (highRate ? 8 : 1, reverbState (files.paths));
    double worstCall = 0.0, worstCallCpu = 0.0;
    reportWorstOf (state, highRate ? 3 : 5, [&] (int) {
        // Each try starts from reverbs that play at 48 kHz/512.
        for (const auto& p : instances)
            p->prepareToPlay (sampleRate, blockSize);
        waitUntilLoaded (state, instances);
        double total = 0.0;
        for (const auto& p : instances)
        {
            const auto cpuBefore = threadCpuMilliseconds();
            const auto took = millisecondsOf ([&] { p->prepareToPlay (rate, block); });
            worstCall = std::max (worstCall, took);
            worstCallCpu = std::max (worstCallCpu, threadCpuMilliseconds() - cpuBefore);
            total += took;
        }
        return total;
    });
    state.counters["worst_call_ms"] = worstCall;
    state.counters["worst_call_cpu_ms"] = worstCallCpu;
}

void WetGapAfterNewRate (benchmark::State& state)
{
    const bool highRate = state.range (0) != 0;
    state.SetLabel (highRate ? "1 reverb, 384 kHz mono" : "4 reverbs in series, 96 kHz stereo");
    const LongResponses files (highRate);
    const auto instances = preparedInstances (1, reverbState (highRate ? juce::StringArray { files.paths[0] } : files.paths, true));
    auto& p = *instances.front();
    waitUntilLoaded (state, instances);

    double rate = sampleRate;
    std::optional<PlayingThread> audio;
    reportWorstOf (state, 4, [&] (int) {
        // Plays until the reverbs are heard at the rate they have, then
        // stops, prepares for the other rate and plays again.
        FirstSound before, after;
        audio.emplace (p, rate, before.listener());
        if (! before.wait())
            state.SkipWithError ("the reverbs were not heard within the hang bound");
        audio.reset();
        rate = rate == sampleRate ? 44100.0 : sampleRate;
        const auto start = Clock::now();
        p.prepareToPlay (rate, blockSize);
        audio.emplace (p, rate, after.listener());
        const auto heard = after.wait();
        audio.reset();
        if (! heard)
            state.SkipWithError ("the reverbs were not heard again within the hang bound");
        return millisecondsBetween (start, heard.value_or (start));
    });
}

void ReverbMemory (benchmark::State& state)
{
    state.SetLabel ("2 playing instances, 4 reverbs each through the live tree");
    const LongResponses files;
    for (auto _ : state)
    {
        const auto instances = preparedInstances (2, reverbState ({}));
        std::vector<std::unique_ptr<PlayingThread>> audio;
        for (const auto& p : instances)
            audio.push_back (std::make_unique<PlayingThread> (*p));
        reportProcess (state, "before");

        for (const auto& p : instances)
            for (const auto& path : files.paths)
            {
                auto chain = p->engine.renderer.getTree();
                chain.appendChild (reverbTree (path), nullptr);
                waitUntilLoaded (state, instances);
            }
        reportProcess (state, "with");

        for (const auto& p : instances)
            for (auto chain = p->engine.renderer.getTree(); chain.getNumChildren() > 0;)
                chain.removeChild (chain.getNumChildren() - 1, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        reportProcess (state, "after");
    }
}

void MemoryWithStuckWorker (benchmark::State& state)
{
    state.SetLabel ("3 instances of 4 reverbs deleted, 1 worker held in a read");
    const LongResponses files;
    for (auto _ : state)
    {
        reportProcess (state, "before");
        auto instances = preparedInstances (3, reverbState (files.paths));
        waitUntilLoaded (state, instances);
        reportProcess (state, "loaded");

        StuckRead::install();
        instances.front()->engine.renderer.getTree().getChild (0).setProperty ("impulse", files.paths[1], nullptr);
        if (! StuckRead::waitUntilEntered())
            state.SkipWithError ("no worker reached the read");
        state.counters["delete_ms"] = millisecondsOf ([&] { instances.clear(); });
        trv::BackgroundDisposer::shared().waitUntilIdle();
        trv::WorkerThreads::waitUntilNoneRuns (1200);
        reportProcess (state, "deleted");

        StuckRead::release();
        trv::WorkerThreads::waitUntilNoneRuns (hangBoundMs);
        reportProcess (state, "released");
    }
}

// The child of ExitWithBusyLoaders: eight instances of four reverbs on the
// files named, prepared, their workers reading, one of them held there for
// good when stuck; "ready" and how many instances are still loading, then
// the instances are deleted and the program ends.
int exitChild (bool stuck, const juce::StringArray& paths)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (stuck)
        StuckRead::install();
    auto instances = preparedInstances (8, reverbState (paths));
    if (stuck && ! StuckRead::waitUntilEntered())
        return 2;
    const auto loading = std::count_if (instances.begin(), instances.end(), [] (const auto& p) { return workersBusy (*p); });
    std::printf ("ready %d\n", (int) loading);
    std::fflush (stdout);
    instances.clear();
    return 0;
}

// Runs the child and returns the milliseconds from its "ready" line to its
// end; a child that fails, or has not ended 30 s after it was ready (it is
// killed then), fails the case.
double timeChildExit (benchmark::State& state, bool stuck, const juce::StringArray& paths)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::vector<std::string> words { self, "--exit-child", stuck ? "stuck" : "busy" };
    for (const auto& path : paths)
        words.push_back (path.toStdString());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
    {
        state.SkipWithError ("no pipe");
        return 0.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);
    pid_t child = 0;
    const auto spawned = posix_spawn (&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeEnds[1]);
    if (spawned != 0)
    {
        close (pipeEnds[0]);
        state.SkipWithError ("the child did not start");
        return 0.0;
    }

    // Its output up to the end of the "ready" line (no line end is found
    // after a "ready" not yet found).
    std::string said;
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds (hangBoundMs);
    while (said.find ('\n', said.find ("ready")) == std::string::npos && Clock::now() < giveUpAt)
    {
        pollfd out { pipeEnds[0], POLLIN, 0 };
        char bytes[256];
        if (poll (&out, 1, 100) > 0)
        {
            const auto n = read (pipeEnds[0], bytes, sizeof (bytes));
            if (n <= 0)
                break;
            said.append (bytes, (size_t) n);
        }
    }
    const auto ready = Clock::now();
    int loading = -1;
    if (const auto at = said.find ("ready"); at != std::string::npos)
        std::sscanf (said.c_str() + at, "ready %d", &loading);
    state.counters["instances_loading"] = loading;

    int status = 0;
    bool ended = false;
    while (! (ended = waitpid (child, &status, WNOHANG) == child) && Clock::now() < ready + std::chrono::seconds (30))
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    const auto end = Clock::now();
    close (pipeEnds[0]);
    if (! ended)
    {
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
        state.SkipWithError ("the child had not ended 30 s after it was ready: killed");
    }
    else if (loading < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        state.SkipWithError (("the child failed (status " + std::to_string (status) + ")").c_str());
    }
    return millisecondsBetween (ready, end);
}

void ExitWithBusyLoaders (benchmark::State& state)
{
    const bool stuck = state.range (0) != 0;
    state.SetLabel (stuck ? "8 x 4 reverbs, 384 kHz mono, 1 worker stuck" : "8 x 4 reverbs, 384 kHz mono");
    const LongResponses files (true);
    reportWorstOf (state, 3, [&] (int) { return timeChildExit (state, stuck, files.paths); });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 3 && std::strcmp (argv[1], "--exit-child") == 0)
    {
        juce::StringArray paths;
        for (int i = 3; i < argc; ++i)
            paths.add (argv[i]);
        return exitChild (std::strcmp (argv[2], "stuck") == 0, paths);
    }

    juce::ScopedJuceInitialiser_GUI juce;

    // Registered here rather than statically: the processor needs JUCE running.
    const auto once = [] (const char* name, void (*function) (benchmark::State&)) {
        return benchmark::RegisterBenchmark (name, function)->Unit (benchmark::kMillisecond)->Iterations (1);
    };
    benchmark::RegisterBenchmark ("RestoreFourReverbs", RestoreFourReverbs)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);
    once ("RestoresWhilePlaying", RestoresWhilePlaying);
    once ("DeleteAfterRestore", DeleteAfterRestore);
    once ("RemoveReverbWhileLoading", RemoveReverbWhileLoading);
    once ("Prepare", Prepare)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } });
    once ("WetGapAfterNewRate", WetGapAfterNewRate)->Arg (0)->Arg (1);
    once ("ReverbMemory", ReverbMemory);
    once ("MemoryWithStuckWorker", MemoryWithStuckWorker);
    once ("ExitWithBusyLoaders", ExitWithBusyLoaders)->Arg (0)->Arg (1);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
