#include "dsp/ConvolutionReverb.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/BackgroundDisposer.h"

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
    return decodeImpulse (bytes.getData(), bytes.getSize(), bounds, shouldStop, path);
}

namespace
{
std::atomic<ConvolutionReverb::LoaderHook> loaderHook { nullptr };

void callLoaderHook (ConvolutionReverb::LoaderStage stage)
{
    if (auto* hook = loaderHook.load())
        hook (stage);
}

void handTo (juce::dsp::Convolution& convolution, DecodedImpulse& decoded)
{
    convolution.loadImpulseResponse (std::move (decoded.samples), decoded.sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);
}

// A loader whose reverb has gone, with what it shares: joined and freed on
// the disposer's thread.
struct StoppedLoader
{
    StoppedLoader (std::thread t, std::shared_ptr<void> s) : thread (std::move (t)), shared (std::move (s)) {}

    std::thread thread;
    std::shared_ptr<void> shared;

    ~StoppedLoader()
    {
        if (thread.joinable())
            thread.join();
        shared.reset();
    }
};
} // namespace

void ConvolutionReverb::setLoaderHook (LoaderHook hook) noexcept
{
    loaderHook.store (hook);
}

ConvolutionReverb::Shared::Shared (const juce::CriticalSection& lock, std::shared_ptr<ImpulseLoads> l)
    // Its own queue: a reverb's engines are built on a thread of its own, and
    // preparing it never builds another reverb's.
    : convolution (std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 1024 })),
      processLock (&lock),
      loads (std::move (l))
{
}

ConvolutionReverb::ConvolutionReverb (const juce::CriticalSection& processLock, std::shared_ptr<ImpulseLoads> loads)
    : shared (std::make_shared<Shared> (processLock, std::move (loads)))
{
    loader = std::thread ([s = shared] { runLoader (s); });
}

ConvolutionReverb::~ConvolutionReverb()
{
    {
        const std::lock_guard<std::mutex> guard (shared->mutex);
        shared->stopping = true;
        shared->processLock = nullptr;
        if (shared->working)
        {
            shared->working = false;
            shared->loads->end();
        }
    }
    shared->wake.notify_all();
    // Stopping a loader can wait for a decode or an engine under way, and
    // freeing a convolution for its queue: neither holds up this thread.
    BackgroundDisposer::shared().dispose (std::make_unique<StoppedLoader> (std::move (loader), std::move (shared)));
}

void ConvolutionReverb::prepare (double sampleRate, int blockSize, int numChannels)
{
    wet.setSize (1, juce::jmax (0, blockSize), false, false, false);
    {
        const std::lock_guard<std::mutex> guard (shared->mutex);
        shared->wantedSpec = { sampleRate, (juce::uint32) juce::jmax (0, blockSize), (juce::uint32) juce::jlimit (1, 2, numChannels) };
    }
    shared->wake.notify_all(); // a loader may wait for a spec to prepare for

    // A loader holds the convolution only for moments while a response plays
    // in real time. Otherwise it prepares the convolution with a first
    // response (or, offline, with a new one) and then for this spec too
    // before it lets go; the wet part is silent until then either way, so
    // waiting for it would gain nothing.
    const auto hold = shared->given.load() ? Shared::Hold (*shared) : Shared::Hold (*shared, std::try_to_lock);
    if (hold.holds())
        prepareConvolution (*shared, false);
}

void ConvolutionReverb::prepareConvolution (Shared& s, bool force)
{
    for (;;)
    {
        juce::dsp::ProcessSpec spec {};
        {
            const std::lock_guard<std::mutex> guard (s.mutex);
            spec = s.wantedSpec;
        }
        if (spec.sampleRate <= 0.0)
        {
            s.playable = false;
            return;
        }
        if (! force && spec == s.preparedSpec)
        {
            s.playable = s.given.load();
            return;
        }
        s.convolution->prepare (spec);
        s.preparedSpec = spec;
        force = false;
    }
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
        const std::lock_guard<std::mutex> guard (shared->mutex);
        shared->pendingRequest = std::make_unique<Request> (std::move (request));
        if (! shared->working)
        {
            shared->working = true;
            shared->loads->begin();
        }
    }
    shared->wake.notify_all();
}

bool ConvolutionReverb::isLoading() const
{
    const std::lock_guard<std::mutex> guard (shared->mutex);
    return shared->working;
}

juce::String ConvolutionReverb::getLoadedImpulse() const
{
    const std::lock_guard<std::mutex> guard (shared->mutex);
    return shared->loadedImpulse;
}

int ConvolutionReverb::getCurrentImpulseSize() const
{
    const Shared::Hold hold (*shared);
    return shared->playable ? shared->convolution->getCurrentIRSize() : 0;
}

int ConvolutionReverb::getLatency() const
{
    const Shared::Hold hold (*shared);
    return shared->playable ? shared->convolution->getLatency() : 0;
}

void ConvolutionReverb::runLoader (const std::shared_ptr<Shared>& s)
{
    const std::function<bool()> moot = [&s]
    {
        // A newer request makes this one moot.
        const std::lock_guard<std::mutex> guard (s->mutex);
        return s->stopping || s->pendingRequest != nullptr;
    };

    for (;;)
    {
        std::unique_ptr<Request> request;
        {
            std::unique_lock<std::mutex> lock (s->mutex);
            s->wake.wait (lock, [&s] { return s->stopping || s->pendingRequest != nullptr; });
            if (s->stopping)
                return;
            request = std::move (s->pendingRequest);
        }

        callLoaderHook (LoaderStage::decode);
        const ImpulseBounds bounds { maximumImpulseSeconds };
        auto decoded = request->data != nullptr ? decodeImpulse (request->data, request->size, bounds, moot, request->name)
                                                : readImpulseFile (request->name, bounds, moot);
        if (decoded.fault.isEmpty())
            install (*s, decoded, request->name);
        else if (! moot())
            tsy::Logger::logFault ("Impulse response [" + request->name + "] refused: " + decoded.fault);

        const std::lock_guard<std::mutex> guard (s->mutex);
        if (s->working && s->pendingRequest == nullptr)
        {
            s->working = false;
            s->loads->end();
        }
    }
}

void ConvolutionReverb::install (Shared& s, DecodedImpulse& decoded, const juce::String& name)
{
    // A response that plays in real time fades over to the new one: the
    // convolution takes it between blocks and builds its engine on its queue.
    // The locks are only tried, so that whoever holds one never waits for
    // this thread.
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (s.mutex);
            if (s.stopping || s.pendingRequest != nullptr)
                return;
            if (! s.given.load() || s.loads->isOffline())
            {
                // The first response is prepared with the convolution, so it
                // waits for the spec of a reverb not yet prepared.
                s.wake.wait (lock, [&s] { return s.stopping || s.pendingRequest != nullptr || s.wantedSpec.sampleRate > 0.0; });
                if (s.stopping || s.pendingRequest != nullptr)
                    return;
                break;
            }
            if (s.processLock->tryEnter())
            {
                const Shared::Hold hold (s, std::try_to_lock);
                if (hold.holds())
                    handTo (*s.convolution, decoded);
                s.processLock->exit();
                if (hold.holds())
                {
                    s.loadedImpulse = name;
                    return;
                }
            }
        }
        juce::Thread::sleep (1);
    }

    // The first response, or any offline: the convolution is prepared with it
    // here, so that it plays whole from the next block, without a fade from
    // what played before. The wet part is silent meanwhile: process finds the
    // convolution taken.
    const Shared::Hold hold (s);
    {
        const std::lock_guard<std::mutex> guard (s.mutex);
        if (s.stopping || s.pendingRequest != nullptr)
            return;
    }
    callLoaderHook (LoaderStage::prepare);
    handTo (*s.convolution, decoded);
    s.given.store (true);
    prepareConvolution (s, true); // takes the response up at once
    const std::lock_guard<std::mutex> guard (s.mutex);
    s.loadedImpulse = name;
}

void ConvolutionReverb::bypass (float modulatorValue) noexcept
{
    lastModulatorValue = modulatorValue;
    resetPending = true;
}
} // namespace trv
