// The host unloads the plug-in's library when it deletes the last instance
// (JUCE's hosting calls ModuleExit, then closes the library). A reverb's
// worker may then still be in a read that has not returned.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HeldRead.h"
#include "HostPlugin.h"
#include "unit/HostileInput.h"

#include <cmath>

#include <dlfcn.h>

namespace
{
// A short mono response as a 16-bit WAV file: a decaying burst of noise.
void writeResponse (const juce::File& file)
{
    constexpr int rate = 48000, samples = 4800;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + samples * 2);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (1); // one channel
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (samples * 2);
    juce::Random random (1);
    for (int i = 0; i < samples; ++i)
        out.writeShort ((short) (12000.0 * std::exp (-i / 800.0) * (random.nextDouble() * 2.0 - 1.0)));
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

juce::String libraryPath()
{
    return host_testing::bundle().getChildFile ("Contents/x86_64-linux/Travulon.so").getFullPathName();
}

bool isLibraryMapped()
{
    auto* handle = ::dlopen (libraryPath().toRawUTF8(), RTLD_NOLOAD | RTLD_LAZY);
    if (handle != nullptr)
        ::dlclose (handle);
    return handle != nullptr;
}

// Whether the thread is gone, after a hang bound at most.
bool threadEnds (pid_t thread)
{
    const auto task = juce::File ("/proc/self/task").getChildFile (juce::String (thread));
    for (int i = 0; i < 6000 && task.exists(); ++i)
        juce::Thread::sleep (10);
    return ! task.exists();
}
} // namespace

// The last instance goes while its reverb's worker is in a read of the
// response file; the host then unloads the library. The unload returns, the
// library stays mapped for the worker, which returns into it and ends once
// its read does; the plug-in then loads again and plays.
TEST (PluginUnload, AReadInProgressOutlivesTheLastInstanceAndTheUnload)
{
    const juce::TemporaryFile file (".wav");
    const auto response = file.getFile();
    writeResponse (response);
    const auto state = host_testing::stateWithReverbs ({ response.getFullPathName() }, 0.5);
    ASSERT_GT (state.getSize(), 0u);
    {
        host_testing::HeldRead held (response);
        auto plugin = host_testing::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        const auto worker = held.waitUntilHeld();
        ASSERT_GE (worker, 0) << "no read of the response";
        {
            testing_support::Watchdog dog (30.0, [] { return std::string ("deleting the last instance and unloading"); });
            plugin.reset();
        }
        EXPECT_TRUE (isLibraryMapped());
        held.release();
        EXPECT_TRUE (threadEnds (worker)) << "the worker did not end once its read returned";
    }

    auto plugin = host_testing::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (48000.0, 512);
    const auto loudest = host_testing::loudestOfTone (*plugin, 20, 512);
    EXPECT_TRUE (std::isfinite (loudest) && loudest > 0.0f) << loudest;
}
