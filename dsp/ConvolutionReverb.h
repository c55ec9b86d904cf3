#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/ImpulseFile.h"
#include "dsp/PendingWork.h"
#include "dsp/MappingCurve.h"
#include "dsp/ReverbEngine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace trv
{
// The "Mix" mapping: the wet share in percent.
MappingCurve makeReverbMixMapping();

// Mixes the dry block with the wet one: dry * (1 - w) + wet * w. With equal
// shares every channel takes w0; otherwise the share ramps linearly across
// the block from w0 towards w1 on the first channel.
void mixDryWet (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<const float>& wet, double w0, double w1) noexcept;

// Reads and decodes an impulse-response file: the path must be absolute and
// name a regular file of at most maximumImpulseFileBytes whose audio the
// reverb can play (see ImpulseBounds). The file is opened once, without
// waiting, and read into memory through that descriptor; the work and the
// memory are bounded whatever the file claims. Any thread.
DecodedImpulse readImpulseFile (const juce::String& path, const ImpulseBounds& bounds,
                                const std::function<bool()>& shouldStop = {});

// Ten seconds of 8-channel 32-bit audio at 192 kHz fit with room to spare.
constexpr juce::int64 maximumImpulseFileBytes = 64 * 1024 * 1024;

// A convolution reverb whose wet part follows the modulator.
//
// Everything slow happens on the reverb's own worker thread: reading and
// decoding a response, and building the engine for the latest response and
// the latest spec (ReverbEngine). The worker hands a finished engine over
// through a lock-free mailbox, and takes back through another one what the
// audio thread lets go, to free it; so nobody waits for an engine, and only
// the worker builds one, always the same way.
//
// The audio thread takes a new engine up at the start of a block: a response
// that replaces a playing one fades in over 50 ms, and after a reset or with
// nothing playing it comes in from silence. Until a reverb has an engine for
// its spec its wet part is silent; a response that cannot be played is logged
// and ignored, and the one playing plays on.
//
// prepare returns at once: an unchanged rate keeps the engine, whatever the
// block size, and its state starts from silence again; a new rate has the
// worker build one. process allocates nothing and
// never waits. A reverb that goes tells its worker to stop and returns; the
// worker frees what it holds itself.
//
// The worker's thread is made when the reverb is first asked for a response
// or prepared. Where the process may make no more threads, the reverb logs
// it and plays no wet part, and nothing waits for it; it tries again at the
// next request or preparation, and whenever its owner asks (retryWorker).
// Once it has its thread, what it was asked counts as work in progress.
class ConvolutionReverb
{
public:
    static constexpr double maximumImpulseSeconds = 10.0;
    // How long a reverb whose worker got no thread waits before retryWorker
    // tries again: short enough that it plays within a second of threads
    // being free, long enough that a process at its limit is not asked for
    // a thread at every call.
    static constexpr std::chrono::milliseconds workerRetryPeriod { 750 };

    // Where a worker can be held by a test: before it reads and decodes a
    // response, and before it builds an engine.
    enum class LoaderStage
    {
        decode,
        build,
    };
    using LoaderHook = void (*) (LoaderStage);
    static void setLoaderHook (LoaderHook hook) noexcept;

    explicit ConvolutionReverb (std::shared_ptr<PendingWork> loads);
    ~ConvolutionReverb();

    // Call while this reverb is not processed (the host's prepare step, or
    // before it joins a chain). Returns without waiting for the worker.
    void prepare (double sampleRate, int blockSize, int numChannels);

    // An embedded audio file, which must outlive the reverb; name is for the
    // log. A later request replaces one not yet started.
    void loadImpulse (const void* data, size_t size, const juce::String& name);

    // An audio file; a file that cannot be played is logged and ignored, and
    // the current response stays.
    void loadImpulseFile (const juce::String& path);

    // When the worker's thread could not be made and the latest try was at
    // least workerRetryPeriod ago, tries again to make it; otherwise nothing.
    // The failure is logged once for each streak of failed tries. Not on the
    // audio thread; safe while the reverb is processed.
    void retryWorker();

    // True while the worker reads a response or builds an engine for the
    // current one and spec.
    bool isLoading() const;

    // The name of the latest response read.
    juce::String getLoadedImpulse() const;

    // Bypassed block: the tail is dropped before the next active block.
    void bypass (float modulatorValue) noexcept;

    // Drops the tail before the next block, without clearing anything as
    // long as the response.
    void reset() noexcept { resetPending = true; }

    // Convolves the block and mixes it; mixAt (u) gives the wet share in
    // percent at a modulator value u.
    template <typename MixAt>
    void process (juce::dsp::AudioBlock<float>& block, float v, MixAt&& mixAt) noexcept
    {
        const auto n = block.getNumSamples();
        if (n == 0 || n > (size_t) wet.getNumSamples() || block.getNumChannels() == 0)
            return;

        auto wetBlock = juce::dsp::AudioBlock<float> (wet).getSubBlock (0, n);
        renderWet (block.getChannelPointer (0), wetBlock.getChannelPointer (0), (int) n);
        const double w0 = 0.01 * mixAt (lastModulatorValue);
        const double w1 = 0.01 * mixAt (v);
        mixDryWet (block, juce::dsp::AudioBlock<const float> (wetBlock), w0, w1);
        lastModulatorValue = v;
    }

    // The length of the response the reverb plays (0 while it plays none),
    // and its latency. Only while the reverb is not processed.
    int getCurrentImpulseSize() const;
    int getLatency() const;

private:
    struct Worker;

    void renderWet (const float* input, float* output, int numSamples) noexcept;
    void takeDelivery (bool fadeIn) noexcept;
    bool retire (ReverbEngine*& engine) noexcept;
    // Under the worker's mutex: whether a thread runs the worker, started
    // now if none did.
    bool startWorker();
    // After asking the worker for work, outside its mutex.
    void noteWorkAsked (bool started);

    std::shared_ptr<Worker> worker;

    // The audio side: the engine playing and, while a new one fades in, the
    // one it replaces. Both belong to the worker, which frees them once they
    // are handed back.
    ReverbEngine* current = nullptr;
    ReverbEngine* previous = nullptr;
    double expectedRate = 0.0;
    int fadeLength = 0;
    int fadePosition = 0;
    bool resetPending = true;
    float lastModulatorValue = 0.0f;
    juce::AudioBuffer<float> wet;
    juce::AudioBuffer<float> fading; // the replaced engine's output during a fade
};
} // namespace trv
