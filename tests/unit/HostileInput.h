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

// Ends the test program with a failure when the code in its scope runs longer
// than allowed: an endless loop cannot be stopped any other way, and a test
// that hangs until the test runner's time-out says nothing about its input.
class Watchdog
{
public:
    Watchdog (double seconds, std::function<std::string()> describeInput)
        : describe (std::move (describeInput)),
          thread ([this, seconds] {
              std::unique_lock<std::mutex> lock (mutex);
              const auto limit = std::chrono::duration<double> (seconds * sanitizerSlowdown);
              if (! finished.wait_for (lock, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "Still running after %.1f s: %s\n", seconds * sanitizerSlowdown, describe().c_str());
                  std::fflush (stderr);
                  std::_Exit (1);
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
