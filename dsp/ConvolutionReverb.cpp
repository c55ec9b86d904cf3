#include "dsp/ConvolutionReverb.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/BackgroundDisposer.h"
#include "dsp/ProcessEnd.h"
#include "dsp/WorkerThreads.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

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

    tsy::PageBytes bytes;
    refused.fault = tsy::readRegularFile (juce::File (path), (size_t) maximumImpulseFileBytes, bytes);
    if (refused.fault.isNotEmpty())
        return refused;
    return decodeImpulse (bytes.data(), bytes.size(), bounds, shouldStop, path);
}

namespace
{
std::atomic<ConvolutionReverb::LoaderHook> loaderHook { nullptr };

void callLoaderHook (ConvolutionReverb::LoaderStage stage)
{
    if (auto* hook = loaderHook.load())
        hook (stage);
}

using Engines = std::vector<std::unique_ptr<ReverbEngine>>;

// What a reverb that goes leaves behind: freed on the disposer's thread.
struct Leftovers
{
    Engines engines;
    std::shared_ptr<const ReverbResponse> response;
};

constexpr auto pollWhileEnginesAreOut = std::chrono::milliseconds (250);
} // namespace

// What the worker thread shares with its reverb. It lives until both are done
// with it, so a reverb can go while its worker still reads.
struct ConvolutionReverb::Worker
{
    struct Request
    {
        juce::String name;
        const void* data = nullptr; // embedded bytes, or null for the file named
        size_t size = 0;
    };

    explicit Worker (std::shared_ptr<PendingWork> l) : loads (std::move (l))
    {
        for (auto& slot : handedBack)
            slot.store (nullptr);
    }

    // Between the audio side and the worker, without a lock: the latest
    // engine built and not yet taken up, and what the audio side lets go.
    std::atomic<ReverbEngine*> delivered { nullptr };
    std::array<std::atomic<ReverbEngine*>, 8> handedBack;

    std::atomic<bool> stopping { false };

    // Set when a streak of failed tries to make the thread begins, taken
    // by whoever logs it: one line per streak, however often it tries.
    std::atomic<bool> refusalToLog { false };

    std::mutex mutex; // guards what follows
    std::condition_variable wake;
    WorkerThreads::Id thread = 0; // 0 while no thread runs this worker
    // Whether the latest try to make the thread failed, and when it was.
    bool refused = false;
    std::chrono::steady_clock::time_point lastTry;
    std::shared_ptr<PendingWork> loads;
    std::unique_ptr<Request> request;
    bool reading = false;
    bool counted = false; // whether loads counts this reverb as working
    double wantedRate = 0.0;
    std::shared_ptr<const ReverbResponse> response;
    std::uint64_t responseVersion = 0;
    juce::String responseName;
    // What the latest engine delivered was built for.
    double builtRate = 0.0;
    std::uint64_t builtVersion = 0;
    // Every engine delivered and not yet freed: the audio side's, the one in
    // the mailbox, and those handed back.
    Engines engines;
    // Handed back by a preparation, or left untaken in the mailbox when a
    // newer engine took its place.
    std::vector<ReverbEngine*> givenBack;

    bool needsEngine() const
    {
        return response != nullptr && wantedRate > 0.0
            && (! juce::exactlyEqual (builtRate, wantedRate) || builtVersion != responseVersion);
    }

    bool busy() const { return request != nullptr || reading || needsEngine(); }

    // Under mutex: whether work is in progress. A reverb without a thread
    // does none, and nobody may wait for it.
    bool working() const { return thread != 0 && ! stopping.load() && busy(); }

    // Under mutex, after every change of what the worker has to do.
    void updateCount()
    {
        const bool working = this->working();
        if (working == counted)
            return;
        counted = working;
        if (working)
            loads->begin();
        else
            loads->end();
    }

    // Under mutex: the engines handed back, taken out of engines so that the
    // caller frees them outside the mutex.
    Engines takeReturned()
    {
        Engines freed;
        const auto release = [this, &freed] (ReverbEngine* e) {
            for (auto it = engines.begin(); it != engines.end(); ++it)
                if (it->get() == e)
                {
                    freed.push_back (std::move (*it));
                    engines.erase (it);
                    return;
                }
        };
        for (auto& slot : handedBack)
            if (auto* e = slot.exchange (nullptr))
                release (e);
        for (auto* e : givenBack)
            release (e);
        givenBack.clear();
        return freed;
    }

    // Under mutex: whether an engine for this rate and response is no longer
    // wanted.
    bool isStaleLocked (double rate, std::uint64_t version) const
    {
        return stopping.load() || request != nullptr || ! juce::exactlyEqual (wantedRate, rate) || responseVersion != version;
    }

    bool isStale (double rate, std::uint64_t version)
    {
        if (stopping.load())
            return true;
        const std::lock_guard<std::mutex> guard (mutex);
        return isStaleLocked (rate, version);
    }

    void requestStop()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopping.store (true);
            updateCount();
        }
        wake.notify_all();
    }

    void run();
    void read (const Request& request);
    void build (const ReverbResponse& from, double rate, std::uint64_t version);
};

void ConvolutionReverb::Worker::run()
{
    for (;;)
    {
        std::unique_ptr<Request> next;
        std::shared_ptr<const ReverbResponse> from;
        double rate = 0.0;
        std::uint64_t version = 0;
        {
            std::unique_lock<std::mutex> lock (mutex);
            for (;;)
            {
                if (stopping.load())
                    return;
                if (auto freed = takeReturned(); ! freed.empty())
                {
                    lock.unlock();
                    freed.clear();
                    lock.lock();
                    continue;
                }
                if (request != nullptr || needsEngine())
                    break;
                // While more than the playing engine is out, the audio side
                // hands one back before long, without a way to wake this
                // thread: look again now and then.
                if (engines.size() > 1)
                    wake.wait_for (lock, pollWhileEnginesAreOut);
                else
                    wake.wait (lock);
            }
            next = std::move (request);
            reading = next != nullptr;
            // A read keeps no response: one stuck in it holds only its own buffer.
            if (next == nullptr)
                from = response;
            rate = wantedRate;
            version = responseVersion;
        }

        // A response too large for the memory left is refused like any
        // other, rather than end the host.
        try
        {
            if (next != nullptr)
                read (*next);
            else
                build (*from, rate, version);
        }
        catch (const std::bad_alloc&)
        {
            juce::String name;
            {
                const std::lock_guard<std::mutex> guard (mutex);
                reading = false;
                name = next != nullptr ? next->name : responseName;
                if (next == nullptr)
                {
                    // The reverb plays on what it has rather than try again.
                    builtRate = rate;
                    builtVersion = version;
                }
                updateCount();
            }
            tsy::Logger::logFault ("Impulse response [" + name + "] refused: not enough memory");
        }
    }
}

void ConvolutionReverb::Worker::read (const Request& r)
{
    const std::function<bool()> moot = [this] {
        // A newer request makes this one moot.
        if (stopping.load())
            return true;
        const std::lock_guard<std::mutex> guard (mutex);
        return request != nullptr;
    };

    callLoaderHook (LoaderStage::decode);
    const ImpulseBounds bounds { maximumImpulseSeconds };
    auto decoded = r.data != nullptr ? decodeImpulse (r.data, r.size, bounds, moot, r.name) : readImpulseFile (r.name, bounds, moot);
    std::shared_ptr<const ReverbResponse> made;
    if (decoded.fault.isEmpty())
        made = std::make_shared<const ReverbResponse> (makeReverbResponse (decoded.samples, decoded.sampleRate));
    decoded.samples = {};

    bool superseded = false;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        reading = false;
        superseded = stopping.load() || request != nullptr;
        if (made != nullptr && ! superseded)
        {
            response = std::move (made);
            ++responseVersion;
            responseName = r.name;
        }
        updateCount();
    }
    if (decoded.fault.isNotEmpty() && ! superseded)
        tsy::Logger::logFault ("Impulse response [" + r.name + "] refused: " + decoded.fault);
}

void ConvolutionReverb::Worker::build (const ReverbResponse& from, double rate, std::uint64_t version)
{
    callLoaderHook (LoaderStage::build);
    auto engine = ReverbEngine::build (from, rate, [&] { return isStale (rate, version); });
    if (engine == nullptr)
        return; // stale: the loop picks up what is wanted now

    std::unique_ptr<ReverbEngine> unused;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        if (isStaleLocked (rate, version))
        {
            unused = std::move (engine);
            return;
        }
        auto* handed = engine.get();
        engines.push_back (std::move (engine));
        if (auto* untaken = delivered.exchange (handed))
            givenBack.push_back (untaken);
        builtRate = rate;
        builtVersion = version;
        updateCount();
    }
}

void ConvolutionReverb::setLoaderHook (LoaderHook hook) noexcept
{
    loaderHook.store (hook);
}

ConvolutionReverb::ConvolutionReverb (std::shared_ptr<PendingWork> loads)
    : worker (std::make_shared<Worker> (std::move (loads)))
{
}

bool ConvolutionReverb::startWorker()
{
    if (worker->thread != 0)
        return true;
    std::weak_ptr<Worker> weak = worker;
    worker->thread = WorkerThreads::start ([w = worker] { w->run(); },
                                           [weak] {
                                               if (auto w = weak.lock())
                                                   w->requestStop();
                                           });
    worker->lastTry = std::chrono::steady_clock::now();
    const bool started = worker->thread != 0;
    if (started == worker->refused)
    {
        // A streak of failures begins or ends; while one lasts, the renderer's
        // housekeeping has this reverb try again.
        worker->refused = ! started;
        worker->loads->setStalled (! started);
        // A process that ends makes no more workers: nothing to report.
        if (! started && ! ProcessEnd::hasBegun())
            worker->refusalToLog.store (true);
    }
    return started;
}

void ConvolutionReverb::noteWorkAsked (bool started)
{
    if (started)
        worker->wake.notify_all();
    if (worker->refusalToLog.exchange (false))
        tsy::Logger::logFault ("Reverb plays dry: no thread could be made for its worker");
}

void ConvolutionReverb::retryWorker()
{
    bool started = false;
    {
        const std::lock_guard<std::mutex> guard (worker->mutex);
        if (! worker->refused || worker->stopping.load() || std::chrono::steady_clock::now() - worker->lastTry < workerRetryPeriod)
            return;
        started = startWorker();
        // What it was asked before now counts as work in progress.
        worker->updateCount();
    }
    noteWorkAsked (started);
}

ConvolutionReverb::~ConvolutionReverb()
{
    // Nobody else calls the reverb any more.
    WorkerThreads::stop (worker->thread);

    // The engines and the response are freed off this thread; the worker
    // frees what it still works on, when it gets back from it.
    auto leftovers = std::make_unique<Leftovers>();
    {
        const std::lock_guard<std::mutex> guard (worker->mutex);
        worker->delivered.store (nullptr);
        for (auto& slot : worker->handedBack)
            slot.store (nullptr);
        worker->givenBack.clear();
        leftovers->engines = std::move (worker->engines);
        worker->engines.clear();
        leftovers->response = std::move (worker->response);
        if (std::exchange (worker->refused, false))
            worker->loads->setStalled (false);
    }
    BackgroundDisposer::shared().dispose (std::move (leftovers));
}

void ConvolutionReverb::prepare (double sampleRate, int blockSize, int)
{
    const int block = juce::jmax (0, blockSize);
    wet.setSize (1, block, false, false, false);
    fading.setSize (1, block, false, false, false);

    const bool usable = sampleRate > 0.0 && block > 0;
    expectedRate = usable ? sampleRate : 0.0;
    bool started = false;
    {
        const std::lock_guard<std::mutex> guard (worker->mutex);
        const auto handBack = [this] (ReverbEngine*& e) {
            if (e != nullptr)
                worker->givenBack.push_back (std::exchange (e, nullptr));
        };
        if (auto* latest = worker->delivered.exchange (nullptr))
        {
            handBack (current);
            current = latest;
        }
        handBack (previous);
        if (current != nullptr && ! juce::exactlyEqual (current->getSampleRate(), expectedRate))
        {
            handBack (current);
            worker->builtRate = 0.0;
        }
        worker->wantedRate = expectedRate;
        started = startWorker();
        worker->updateCount();
    }
    noteWorkAsked (started);

    // Whatever played before, the next block starts from silence.
    resetPending = true;
    fadePosition = fadeLength = 0;
}

void ConvolutionReverb::loadImpulse (const void* data, size_t size, const juce::String& name)
{
    auto request = std::make_unique<Worker::Request>();
    request->name = name;
    request->data = data;
    request->size = size;
    bool started = false;
    {
        const std::lock_guard<std::mutex> guard (worker->mutex);
        worker->request = std::move (request);
        started = startWorker();
        worker->updateCount();
    }
    noteWorkAsked (started);
}

void ConvolutionReverb::loadImpulseFile (const juce::String& path)
{
    loadImpulse (nullptr, 0, path);
}

bool ConvolutionReverb::isLoading() const
{
    const std::lock_guard<std::mutex> guard (worker->mutex);
    return worker->working();
}

juce::String ConvolutionReverb::getLoadedImpulse() const
{
    const std::lock_guard<std::mutex> guard (worker->mutex);
    return worker->responseName;
}

int ConvolutionReverb::getCurrentImpulseSize() const
{
    return current != nullptr ? current->getImpulseSize() : 0;
}

int ConvolutionReverb::getLatency() const
{
    return current != nullptr ? current->getLatency() : 0;
}

bool ConvolutionReverb::retire (ReverbEngine*& engine) noexcept
{
    for (auto& slot : worker->handedBack)
    {
        ReverbEngine* empty = nullptr;
        if (slot.compare_exchange_strong (empty, engine))
        {
            engine = nullptr;
            return true;
        }
    }
    return false;
}

void ConvolutionReverb::takeDelivery (bool fadeIn) noexcept
{
    // Taking an engine up hands back at most two; with no room for them it
    // waits for the worker to free some.
    int room = 0;
    for (auto& slot : worker->handedBack)
        room += slot.load() == nullptr ? 1 : 0;
    if (room < 2)
        return;

    auto* latest = worker->delivered.exchange (nullptr);
    if (latest == nullptr)
        return;
    if (! juce::exactlyEqual (latest->getSampleRate(), expectedRate))
    {
        retire (latest); // built for a rate that a preparation has replaced
        return;
    }

    if (fadeIn && current != nullptr)
    {
        previous = current;
        fadeLength = juce::jmax (1, juce::roundToInt (0.05 * expectedRate));
        fadePosition = 0;
    }
    else
    {
        retire (current);
    }
    current = latest;
}

void ConvolutionReverb::renderWet (const float* input, float* output, int numSamples) noexcept
{
    bool fromSilence = false;
    if (resetPending)
    {
        resetPending = false;
        fromSilence = true;
        fadePosition = fadeLength; // an engine fading out has nothing more to give
        if (current != nullptr)
            current->reset();
    }
    if (previous != nullptr && fadePosition >= fadeLength)
        retire (previous); // kept for a later block when there is no room
    if (previous == nullptr)
        takeDelivery (! fromSilence);

    if (current == nullptr)
    {
        juce::FloatVectorOperations::clear (output, numSamples);
        return;
    }
    current->process (input, output, numSamples);
    if (previous == nullptr || fadePosition >= fadeLength)
        return;

    auto* old = fading.getWritePointer (0);
    previous->process (input, old, numSamples);
    const float step = 1.0f / (float) fadeLength;
    for (int i = 0; i < numSamples; ++i)
    {
        const float share = juce::jmin (1.0f, (float) (fadePosition + i) * step);
        output[i] = output[i] * share + old[i] * (1.0f - share);
    }
    fadePosition = juce::jmin (fadeLength, fadePosition + numSamples);
    if (fadePosition >= fadeLength)
        retire (previous);
}

void ConvolutionReverb::bypass (float modulatorValue) noexcept
{
    lastModulatorValue = modulatorValue;
    resetPending = true;
}
} // namespace trv
