#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <time.h>

namespace testing_support
{
// Sanitizer builds run several times slower; time limits stretch with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double sanitizerSlowdown = 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr double sanitizerSlowdown = 4.0;
#else
inline constexpr double sanitizerSlowdown = 1.0;
#endif
#else
inline constexpr double sanitizerSlowdown = 1.0;
#endif

// CPU seconds used so far by the whole process or by the calling thread.
// Unlike the wall clock, neither grows while other programs hold the cores,
// so bounds on them hold on a busy machine.
inline double cpuSecondsOf (clockid_t clock)
{
    timespec t {};
    ::clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

inline double processCpuSeconds() { return cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID); }
inline double threadCpuSeconds() { return cpuSecondsOf (CLOCK_THREAD_CPUTIME_ID); }

// Ends the test program with a failure when the code in its scope runs away:
// an endless loop cannot be stopped any other way, and a test that hangs
// until the test runner's time-out says nothing about its input. It fires
// when the process has spent more than the given CPU seconds in the scope
// (work that never ends), or when the scope has lasted longer than the hang
// bound on the wall clock (a thread that waits for ever). Both stretch with
// the sanitizers; the hang bound is wide enough for a machine whose cores
// are shared with several other busy programs.
class Watchdog
{
public:
    static constexpr double hangSeconds = 60.0;

    Watchdog (double cpuSeconds, std::function<std::string()> describeInput)
        : describe (std::move (describeInput)),
          thread ([this, cpuSeconds, startCpu = processCpuSeconds()] {
              const auto cpuLimit = cpuSeconds * sanitizerSlowdown;
              const auto wallLimit = std::chrono::steady_clock::now()
                                     + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                         std::chrono::duration<double> (hangSeconds * sanitizerSlowdown));
              std::unique_lock<std::mutex> lock (mutex);
              while (! finished.wait_for (lock, std::chrono::milliseconds (20), [this] { return done; }))
              {
                  const auto cpu = processCpuSeconds() - startCpu;
                  if (cpu > cpuLimit || std::chrono::steady_clock::now() > wallLimit)
                  {
                      std::fprintf (stderr, "Still running after %.1f s of CPU: %s\n", cpu, describe().c_str());
                      std::fflush (stderr);
                      std::_Exit (1);
                  }
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        thread.join();
    }

private:
    std::function<std::string()> describe;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

// Peak resident memory of the process in MB, 0 where it cannot be read.
inline double peakMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return 0.0;
}

// Lowers the process's peak resident memory to what it holds now, so that a
// later peakMegabytes tells the peak of what ran in between.
inline void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// JUCE's XML state block around raw text, as juce::AudioProcessor::copyXmlToBinary
// lays it out (magic number, length, text, zero byte); the length field may be given.
inline juce::MemoryBlock stateBlockOf (const std::string& text, int lengthField)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

inline juce::MemoryBlock stateBlockOf (const std::string& text)
{
    return stateBlockOf (text, (int) text.size() + 1);
}

inline std::string bytesOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Printable form of an input for failure messages: bytes outside ASCII as \xNN.
inline std::string printable (const std::string& bytes, std::size_t maxLength = 400)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && out.size() < maxLength; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        if (c >= 32 && c < 127)
        {
            out += (char) c;
        }
        else
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02X", c);
            out += hex;
        }
    }
    if (out.size() >= maxLength)
        out += "... (" + std::to_string (bytes.size()) + " bytes)";
    return out;
}

// A document nested n elements deep inside the state's root.
inline std::string deeplyNestedState (int levels)
{
    std::string text = "<TRAVULON_PARAMS>";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</TRAVULON_PARAMS>";
}
} // namespace testing_support
