// What an open editor costs a host: the processor and its editor at the
// default size in a real window, the message loop running for a while as a
// host's would, and a separate thread calling processBlock in real time
// (512-sample blocks at 48 kHz, paced by sleeping until each block is due).
// Reported: the CPU time of the whole process over the run, less the audio
// thread's own CPU time and less the start-up, as % of one core.
//
// Two cases: the source at rest (the meters move), and the source walking the
// default path (Path mode, Orbit walk). Run under a display, for example
//   xvfb-run -a -s "-screen 0 2560x1600x24" build/release/benchmarks/travulon_editor_cost [seconds [rest|walk]]
// Measuring, not testing: nothing here passes or fails.
#include "core/ParameterLayout.h"
#include "core/TravulonProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

// JUCE's own blocking step of the message loop: waits in poll() for the next
// event, as a host's loop does. (runDispatchLoopUntil instead wakes every
// millisecond, which would be measured as the editor's cost.)
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

void setParameter (trv::TravulonProcessor& p, const char* id, float plainValue)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Plays blocks in real time on its own thread until stopped, and keeps its
// own CPU time so that it can be taken out of the process's.
class HostAudioThread
{
public:
    explicit HostAudioThread (trv::TravulonProcessor& processor)
        : p (processor), thread ([this] { run(); })
    {
    }

    ~HostAudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    double cpuSeconds() const { return audioCpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::nanoseconds ((long long) (1e9 * blockSize / sampleRate));
        auto due = std::chrono::steady_clock::now();
        double phase = 0.0;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i, phase += 0.0625)
                buffer.setSample (0, i, 0.25f * (float) std::sin (phase));
            p.processBlock (buffer, midi);
            audioCpu = threadCpuSeconds();
            due += period;
            std::this_thread::sleep_until (due);
        }
    }

    trv::TravulonProcessor& p;
    std::atomic<bool> running { true };
    std::atomic<double> audioCpu { 0.0 };
    std::thread thread;
};

// A bare X server (Xvfb without a window manager) lacks the window-manager
// atoms that JUCE's window setup asks for only if they exist; interning them
// first lets the window open as it would on a desktop.
void internWindowManagerAtoms()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
    auto internAtom = (InternAtom) dlsym (x11, "XInternAtom");
    if (openDisplay == nullptr || internAtom == nullptr)
        return;
    // The connection stays open: a bare server forgets its atoms when its last client leaves.
    if (auto* display = openDisplay (nullptr))
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_NAME" })
            internAtom (display, name, 0);
}

// Runs the message loop for a while, blocking between events.
void runMessageLoop (double seconds)
{
    bool done = false;
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [&done] { done = true; });
    while (! done)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

double measure (bool walking, double seconds)
{
    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    if (walking)
    {
        setParameter (p, trv::ParamID::animMode, 1.0f);
        setParameter (p, trv::ParamID::oscType, 1.0f);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    editor->setSize (1600, 1000);
    editor->addToDesktop (0);
    editor->setVisible (true);

    HostAudioThread audio (p);

    // Start-up: the first paints, font and image loading, the first blocks.
    runMessageLoop (2.0);

    const auto cpu0 = processCpuSeconds();
    const auto audio0 = audio.cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();

    runMessageLoop (seconds);

    const auto cpu1 = processCpuSeconds();
    const auto audio1 = audio.cpuSeconds();
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
    audio.stop();

    editor->removeFromDesktop();
    editor.reset();

    return 100.0 * ((cpu1 - cpu0) - (audio1 - audio0)) / wall;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    // The editor asks for the newest version; here it asks a folder with no answer.
    const auto noServer = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("travulon-no-download-server");
    ::setenv ("TRAVULON_DOWNLOAD_BASE", (juce::URL (noServer).toString (false) + "/").toRawUTF8(), 0);
    internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;

    // A second argument, "rest" or "walk", runs only that case (for a profiler).
    const juce::String only = argc > 2 ? argv[2] : "";
    if (only != "walk")
        std::printf ("editor at rest:    %5.1f %% of one core\n", measure (false, seconds));
    if (only != "rest")
        std::printf ("editor walking:    %5.1f %% of one core\n", measure (true, seconds));
    return 0;
}
