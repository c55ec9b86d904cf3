#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/ImpulseFile.h"
#include "dsp/ImpulseLoads.h"
#include "dsp/MappingCurve.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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
// Reading and decoding an impulse response happens on the reverb's own loader
// thread; the convolution builds its engines on its own queue. A reverb plays
// nothing wet until it has been given a response; a response that cannot be
// played is logged and ignored, and the one playing plays on.
//
// How a response takes over: a reverb that has none yet, or whose host
// renders offline, prepares its convolution with it on the loader, so it
// plays at once and whole; a reverb that plays one in real time hands the new
// one to the convolution, whose engine is built on the convolution's queue
// and faded in.
//
// prepare builds the engine for the new spec before it returns, so the
// response plays from the first block after it. Nothing else waits for a
// loader: loads return at once, and a reverb that goes leaves its loader and
// its convolution to a background thread, which stops and frees them.
// process allocates nothing and never waits.
class ConvolutionReverb
{
public:
    static constexpr double maximumImpulseSeconds = 10.0;

    // Where a loader can be held by a test: before it decodes a response, and
    // before it prepares the convolution with one (holding the convolution).
    enum class LoaderStage
    {
        decode,
        prepare,
    };
    using LoaderHook = void (*) (LoaderStage);
    static void setLoaderHook (LoaderHook hook) noexcept;

    // processLock is the lock under which process runs: a new response is
    // handed to a playing convolution under it.
    ConvolutionReverb (const juce::CriticalSection& processLock, std::shared_ptr<ImpulseLoads> loads);
    ~ConvolutionReverb();

    // Call while this reverb is not processed (the host's prepare step, or
    // before it joins a chain). An unchanged spec leaves the playing engine
    // alone.
    void prepare (double sampleRate, int blockSize, int numChannels);

    // An embedded audio file, which must outlive the reverb; name is for the
    // log. A later request replaces one not yet started.
    void loadImpulse (const void* data, size_t size, const juce::String& name);

    // An audio file; a file that cannot be played is logged and ignored, and
    // the current response stays.
    void loadImpulseFile (const juce::String& path);

    // True while a response is asked for and not yet in place.
    bool isLoading() const;

    // The name of the response last handed to the convolution.
    juce::String getLoadedImpulse() const;

    // Bypassed block: the tail is dropped before the next active block.
    void bypass (float modulatorValue) noexcept;

    // Drops the tail before the next block. The convolution clears its
    // buffers then, inside process and so under the renderer's lock; that
    // allocates nothing (an engine it still fades out from is handed to its
    // queue to be freed).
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
        // Taken only by prepare and by a loader that prepares the convolution
        // or hands it a response: the wet part is silent meanwhile.
        const juce::SpinLock::ScopedTryLockType convolutionFree (shared->gate);
        if (convolutionFree.isLocked() && shared->playable)
        {
            if (resetPending)
            {
                shared->convolution->reset();
                resetPending = false;
            }
            const juce::dsp::AudioBlock<const float> input (block.getSubsetChannelBlock (0, 1));
            shared->convolution->process (juce::dsp::ProcessContextNonReplacing<float> (input, wetBlock));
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

    // The length of the response the convolution plays (0 while it plays
    // none), and its latency. Only while the reverb is not processed.
    int getCurrentImpulseSize() const;
    int getLatency() const;

private:
    struct Request
    {
        juce::String name;
        const void* data = nullptr; // embedded bytes, or null for the file named
        size_t size = 0;
    };

    // What the loader thread shares with the reverb. It lives until both are
    // done with it, so a reverb can go while its loader still works.
    struct Shared
    {
        explicit Shared (const juce::CriticalSection& lock, std::shared_ptr<ImpulseLoads> l);

        std::unique_ptr<juce::dsp::Convolution> convolution;

        // Who may touch the convolution. The audio thread only tries the
        // gate, and holds it for one block at most; everyone else queues on
        // convolutionMutex first, then takes the gate (Hold).
        std::mutex convolutionMutex;
        juce::SpinLock gate;

        class Hold
        {
        public:
            explicit Hold (Shared& s) : lock (s.convolutionMutex) { enter (s); }
            Hold (Shared& s, std::try_to_lock_t) : lock (s.convolutionMutex, std::try_to_lock)
            {
                if (lock.owns_lock())
                    enter (s);
            }
            Hold (Hold&&) = delete;
            ~Hold()
            {
                if (gate != nullptr)
                    gate->exit();
            }
            bool holds() const noexcept { return gate != nullptr; }

        private:
            void enter (Shared& s)
            {
                s.gate.enter();
                gate = &s.gate;
            }
            std::unique_lock<std::mutex> lock;
            juce::SpinLock* gate = nullptr;
        };

        // Under Hold: the spec the convolution was prepared with, and whether
        // it holds a response it was given. playable is read by process under
        // the gate: a given response, prepared for the wanted spec.
        juce::dsp::ProcessSpec preparedSpec { 0.0, 0, 0 };
        std::atomic<bool> given { false }; // read without the lock by the loader and prepare
        bool playable = false;

        std::mutex mutex; // guards what follows
        std::condition_variable wake;
        const juce::CriticalSection* processLock; // null once the reverb is gone
        std::shared_ptr<ImpulseLoads> loads;
        juce::dsp::ProcessSpec wantedSpec { 0.0, 0, 0 };
        std::unique_ptr<Request> pendingRequest;
        bool working = false;
        bool stopping = false;
        juce::String loadedImpulse;
    };

    static void runLoader (const std::shared_ptr<Shared>& shared);
    static void install (Shared& shared, DecodedImpulse& decoded, const juce::String& name);
    // Under Hold: prepares the convolution for the wanted spec,
    // again until that stays the same; force prepares it also when it already
    // was for that spec, which takes up a response handed to it.
    static void prepareConvolution (Shared& shared, bool force);
    void post (Request request);

    std::shared_ptr<Shared> shared;
    bool resetPending = true;
    float lastModulatorValue = 0.0f;
    juce::AudioBuffer<float> wet;
    std::thread loader;
};
} // namespace trv
