#include "dsp/ConvolutionReverb.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <thread>

#include "services/Logger.h"
#include "services/RegularFile.h"

namespace trv
{
MappingCurve makeReverbMixMapping()
{
    MappingCurve curve ("Mix", { 0.0, 100.0 }, 0.5, "%");
    curve.setStartText ("0 %");
    curve.setEndText ("100 %");
    curve.setJustification (juce::Justification::left);
    return curve;
}

void mixDryWet (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<const float>& wet, double w0, double w1) noexcept
{
    if (juce::approximatelyEqual (w0, w1))
    {
        block.multiplyBy ((float) (1.0 - w0));
        block.addProductOf (wet, (float) w0);
        return;
    }

    const auto n = juce::jmin (block.getNumSamples(), wet.getNumSamples());
    if (n == 0 || block.getNumChannels() == 0 || wet.getNumChannels() == 0)
        return;

    // The ramp stops one step short of w1, where the next block starts.
    const auto step = (w1 - w0) / (double) block.getNumSamples();
    auto* out = block.getChannelPointer (0);
    const auto* in = wet.getChannelPointer (0);
    for (size_t i = 0; i < n; ++i)
    {
        const auto share = w0 + (double) i * step;
        out[i] = out[i] * (float) (1.0 - share) + in[i] * (float) share;
    }
}

DecodedImpulse readImpulseFile (const juce::String& path, const ImpulseBounds& bounds, const std::function<bool()>& shouldStop)
{
    DecodedImpulse refused;
    // A relative path, as a preset written on another system may hold, would
    // resolve against whatever the host's working folder happens to be.
    if (! juce::File::isAbsolutePath (path))
    {
        refused.fault = "neither built in nor an absolute path";
        return refused;
    }

    juce::MemoryBlock bytes;
    refused.fault = tsy::readRegularFile (juce::File (path), (size_t) maximumImpulseFileBytes, bytes);
    if (refused.fault.isNotEmpty())
        return refused;
    return decodeImpulse (bytes.getData(), bytes.getSize(), bounds, shouldStop);
}

// The reverb's loader thread; it is stopped and joined when it goes.
class ConvolutionReverb::Loader
{
public:
    explicit Loader (ConvolutionReverb& owner) : reverb (owner), thread ([this] { run(); }) {}

    ~Loader()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            exiting = true;
        }
        wake.notify_one();
        thread.join();
    }

    // Wakes the loader for new work.
    void notify()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            pending = true;
        }
        wake.notify_one();
    }

private:
    void run()
    {
        const std::function<bool()> shouldExit = [this] { return exiting.load(); };
        while (! exiting.load())
        {
            if (reverb.runLoader (shouldExit))
                continue;
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return pending || exiting.load(); });
            pending = false;
        }
    }

    ConvolutionReverb& reverb;
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    std::atomic<bool> exiting { false };
    std::thread thread; // last: started once the rest is in place
};

ConvolutionReverb::ConvolutionReverb (const juce::CriticalSection& lock, juce::dsp::ConvolutionMessageQueue& queue,
                                      BackgroundDisposer& disposerToUse)
    : processLock (lock),
      disposer (disposerToUse),
      convolution (std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 1024 }, queue))
{
    loader = std::make_unique<Loader> (*this);
}

ConvolutionReverb::~ConvolutionReverb()
{
    loader.reset();
    disposer.dispose (std::move (convolution));
}

void ConvolutionReverb::prepare (double sampleRate, int blockSize, int numChannels)
{
    wet.setSize (1, juce::jmax (0, blockSize), false, false, false);
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        wantedSpec = { sampleRate, (juce::uint32) juce::jmax (0, blockSize), (juce::uint32) juce::jlimit (1, 2, numChannels) };
        // From here until the loader has prepared the convolution for this
        // spec, process leaves the convolution alone.
        ++wantedGeneration;
        working = true;
    }
    loader->notify();
}

void ConvolutionReverb::loadImpulse (const void* data, size_t size, const juce::String& name)
{
    post ({ name, data, size });
}

void ConvolutionReverb::loadImpulseFile (const juce::String& path)
{
    post ({ path, nullptr, 0 });
}

void ConvolutionReverb::post (Request request)
{
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        pendingRequest = std::move (request);
        working = true;
    }
    loader->notify();
}

bool ConvolutionReverb::isLoading() const
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    return working;
}

juce::String ConvolutionReverb::getLoadedImpulse() const
{
    const std::lock_guard<std::mutex> guard (loaderMutex);
    return loadedImpulse;
}

bool ConvolutionReverb::runLoader (const std::function<bool()>& shouldExit)
{
    std::optional<Request> request;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        std::swap (request, pendingRequest);
        if (! request.has_value() && (preparedGeneration.load() == wantedGeneration.load() || wantedSpec.sampleRate <= 0.0))
        {
            working = false;
            return false;
        }
    }

    DecodedImpulse decoded;
    if (request.has_value())
    {
        // A newer request makes this one moot.
        const auto stop = [this, &shouldExit]
        {
            const std::lock_guard<std::mutex> guard (loaderMutex);
            return shouldExit() || pendingRequest.has_value();
        };
        const ImpulseBounds bounds { maximumImpulseSeconds };
        decoded = request->data != nullptr ? decodeImpulse (request->data, request->size, bounds, stop)
                                           : readImpulseFile (request->name, bounds, stop);
        if (decoded.fault.isNotEmpty() && ! stop())
            tsy::Logger::logFault ("Impulse response [" + request->name + "] refused: " + decoded.fault);
    }

    if (request.has_value() && decoded.fault.isEmpty())
        handOver (decoded, request->name, shouldExit);

    // Preparing takes up a response handed over just before: the engine is
    // built for it at once, and the response plays as soon as the loader is
    // idle. A response handed to a convolution already prepared takes over
    // through the convolution's crossfade instead.
    juce::dsp::ProcessSpec spec {};
    std::uint32_t generation = 0;
    {
        const std::lock_guard<std::mutex> guard (loaderMutex);
        spec = wantedSpec;
        generation = wantedGeneration.load();
    }
    if (generation != preparedGeneration.load() && spec.sampleRate > 0.0)
    {
        {
            const juce::SpinLock::ScopedLockType preparing (convolutionLock);
            convolution->prepare (spec);
        }
        preparedGeneration.store (generation);
    }
    return true;
}

void ConvolutionReverb::handOver (DecodedImpulse& decoded, const juce::String& name, const std::function<bool()>& shouldExit)
{
    // The convolution takes a new response only between blocks. The lock is
    // tried rather than waited for, so that a reverb being destroyed never
    // waits for a loader that waits for the lock.
    while (! processLock.tryEnter())
    {
        if (shouldExit())
            return;
        juce::Thread::sleep (1);
    }
    convolution->loadImpulseResponse (std::move (decoded.samples), decoded.sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);
    processLock.exit();

    const std::lock_guard<std::mutex> guard (loaderMutex);
    loadedImpulse = name;
}

void ConvolutionReverb::bypass (float modulatorValue) noexcept
{
    lastModulatorValue = modulatorValue;
    resetPending = true;
}
} // namespace trv
