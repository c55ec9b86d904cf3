#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/BackgroundDisposer.h"
#include "dsp/ImpulseFile.h"
#include "dsp/MappingCurve.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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

// A convolution reverb whose wet share follows the modulator.
//
// Everything slow happens on the reverb's own loader thread: reading and
// decoding impulse responses, and preparing the convolution, which resamples
// the response and builds its engine. Loads and preparation return at once,
// so no caller waits for a response. Until the convolution is prepared for
// the current spec the wet part is silent, as a freshly reset convolution's
// is; a response that arrives later takes over through the convolution's own
// crossfade. process allocates nothing and never waits.
class ConvolutionReverb
{
public:
    static constexpr double maximumImpulseSeconds = 10.0;

    // processLock is the lock under which process runs: a new response is
    // handed to the convolution under it. queue is the thread on which the
    // convolution builds its engines; every reverb that shares it must be
    // processed and handed responses under the same processLock. The
    // convolution, with its engines, is freed by the disposer.
    ConvolutionReverb (const juce::CriticalSection& processLock, juce::dsp::ConvolutionMessageQueue& queue,
                       BackgroundDisposer& disposer);
    ~ConvolutionReverb();

    // Call while this reverb is not processed (the host's prepare step, or
    // before it joins a chain).
    void prepare (double sampleRate, int blockSize, int numChannels);

    // An embedded audio file, which must outlive the reverb; name is for the
    // log. A later request replaces one not yet started.
    void loadImpulse (const void* data, size_t size, const juce::String& name);

    // An audio file; a file that cannot be played is logged and ignored, and
    // the current response stays.
    void loadImpulseFile (const juce::String& path);

    // True while a load or a preparation is asked for and not done.
    bool isLoading() const;

    // The name of the response last handed to the convolution.
    juce::String getLoadedImpulse() const;

    // Bypassed block: the tail is dropped before the next active block.
    void bypass (float modulatorValue) noexcept;

    // Drops the tail before the next block. The convolution clears its
    // buffers then, inside process and so under the renderer's lock; that
    // allocates nothing (an engine it still fades out from is handed to its
    // loader thread to be freed, unless that thread's queue is full).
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
        const juce::SpinLock::ScopedTryLockType convolutionFree (convolutionLock);
        if (convolutionFree.isLocked() && preparedGeneration.load() == wantedGeneration.load())
        {
            if (resetPending)
            {
                convolution->reset();
                resetPending = false;
            }
            const juce::dsp::AudioBlock<const float> input (block.getSubsetChannelBlock (0, 1));
            convolution->process (juce::dsp::ProcessContextNonReplacing<float> (input, wetBlock));
        }
        else
        {
            wetBlock.clear();
        }

        const double w0 = 0.01 * mixAt (lastModulatorValue);
        const double w1 = 0.01 * mixAt (v);
        mixDryWet (block, juce::dsp::AudioBlock<const float> (wetBlock), w0, w1);
        lastModulatorValue = v;
    }

    // The length of the response the convolution plays, 0 while it is not
    // prepared for the current spec; and its latency. Only while the reverb
    // is not processed.
    int getCurrentImpulseSize() const { return readPrepared ([this] { return convolution->getCurrentIRSize(); }); }
    int getLatency() const { return readPrepared ([this] { return convolution->getLatency(); }); }

private:
    class Loader;
    struct Request
    {
        juce::String name;
        const void* data = nullptr; // embedded bytes, or null for the file named
        size_t size = 0;
    };

    template <typename Read>
    int readPrepared (Read&& read) const
    {
        const juce::SpinLock::ScopedLockType preparing (convolutionLock);
        return preparedGeneration.load() == wantedGeneration.load() ? read() : 0;
    }

    void post (Request request);
    // One round of the loader's work; false when there was none.
    bool runLoader (const std::function<bool()>& shouldExit);
    void handOver (DecodedImpulse& decoded, const juce::String& name, const std::function<bool()>& shouldExit);

    const juce::CriticalSection& processLock;
    BackgroundDisposer& disposer;
    std::unique_ptr<juce::dsp::Convolution> convolution;
    // Held by the loader while it prepares the convolution; process only
    // tries it, and plays a silent wet part when it is taken.
    mutable juce::SpinLock convolutionLock;
    std::atomic<std::uint32_t> wantedGeneration { 1 };
    std::atomic<std::uint32_t> preparedGeneration { 0 };
    bool resetPending = true;
    float lastModulatorValue = 0.0f;
    juce::AudioBuffer<float> wet;

    mutable std::mutex loaderMutex; // guards what follows
    juce::dsp::ProcessSpec wantedSpec { 0.0, 0, 0 };
    std::optional<Request> pendingRequest;
    bool working = false;
    juce::String loadedImpulse;

    std::unique_ptr<Loader> loader; // last: stopped and joined first
};
} // namespace trv
