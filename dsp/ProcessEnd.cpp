#include "dsp/ProcessEnd.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/BackgroundDisposer.h"
#include "dsp/ImpulseFile.h"
#include "dsp/ReverbEngine.h"
#include "dsp/ThreadProgress.h"
#include "dsp/WorkerThreads.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace trv
{
namespace
{
// None of these is ever destroyed: threads that outlive the end read them.
std::atomic<bool> processEnding { false };
std::atomic<int> callbacksUnderWay { 0 };
thread_local int callbacksUnderWayOnThisThread = 0;
// The thread of the latest callback (the message thread).
std::atomic<ThreadWatch> callbackThread {};

// How long the end waits for a thread that neither runs nor waits for a
// processor. One that does is waited for however long it takes: on a busy
// machine a worker can be seconds from its next check, and going on without
// it would leave it to run through what exit destroys.
constexpr int endWaitMs = 1000;

// A short mono WAV file at 44.1 kHz, written by JUCE: a reverb's read,
// resampling and build of an engine in small.
juce::MemoryBlock smallResponseFile()
{
    juce::MemoryBlock bytes;
    juce::AudioBuffer<float> impulse (1, 64);
    impulse.clear();
    impulse.setSample (0, 0, 0.5f);
    {
        // The writer completes the file as it goes.
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }
    return bytes;
}

// Makes the static objects that the workers and the message thread's work
// reach, which JUCE and the plug-in otherwise make on their first use, by
// going through that work once in small: the pool of identifiers (trees,
// parameters, restores), JUCE's compressed audio formats, the reading of a
// file, its resampling and an engine built from it (JUCE's FFT engines and
// their locks), the disposer, which frees what reverbs leave, and the
// register of workers. The logger's shared objects are made never to be
// destroyed.
void makeWhatThePluginThreadsUse()
{
    const juce::Identifier identifier ("ProcessEnd");
    {
        const juce::FlacAudioFormat flac;
        const juce::OggVorbisAudioFormat ogg;
    }
    const auto file = smallResponseFile();
    const auto decoded = decodeImpulse (file.getData(), file.getSize(), ImpulseBounds {});
    ReverbEngine::build (makeReverbResponse (decoded.samples, decoded.sampleRate), 48000.0);
    BackgroundDisposer::shared();
    WorkerThreads::running();
}

// Run by exit, before the static objects made before it was registered are
// destroyed.
void meetTheEnd()
{
    processEnding.store (true);

    // A callback under way on the message thread runs to its end: it reaches
    // the objects that exit is about to destroy. A callback of the thread
    // that ends the process (which called exit from inside it) is not waited
    // for.
    waitWhileProgressing ([] { return callbacksUnderWay.load() <= callbacksUnderWayOnThisThread; },
                          [] { return callbackThread.load().activity(); }, endWaitMs);

    // After the callbacks, which may have started workers.
    WorkerThreads::stopAll (endWaitMs);
}
} // namespace

void ProcessEnd::prepare()
{
    static std::once_flag prepared;
    std::call_once (prepared, [] {
        makeWhatThePluginThreadsUse();
        std::atexit (meetTheEnd);
    });
}

bool ProcessEnd::hasBegun() noexcept
{
    return processEnding.load();
}

ProcessEnd::Callback::Callback() noexcept
{
    // Counted before the end is read, and the end marked before the count is
    // read: either the end waits for this callback or the callback sees the end.
    thread_local const auto thisThread = ThreadWatch::ofThisThread();
    if (callbacksUnderWayOnThisThread++ == 0)
        callbackThread.store (thisThread);
    callbacksUnderWay.fetch_add (1);
    allowed = ! processEnding.load();
}

ProcessEnd::Callback::~Callback()
{
    --callbacksUnderWayOnThisThread;
    callbacksUnderWay.fetch_sub (1);
}
} // namespace trv
