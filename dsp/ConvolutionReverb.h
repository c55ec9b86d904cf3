#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/MappingCurve.h"

namespace trv
{
// The "Mix" mapping: the wet share in percent.
MappingCurve makeReverbMixMapping();

// Mixes the dry block with the wet one: dry * (1 - w) + wet * w. With equal
// shares every channel takes w0; otherwise the share ramps linearly across
// the block from w0 towards w1 on the first channel.
void mixDryWet (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<const float>& wet, double w0, double w1) noexcept;

// Why an impulse-response file cannot be used, or an empty text when it can:
// the path must be absolute and name a regular file (opening a pipe or a
// device can wait forever) of at most maximumImpulseFileBytes holding
// readable audio of at most maximumSeconds.
juce::String checkImpulseFile (const juce::String& path, double maximumSeconds);

// Ten seconds of 8-channel 32-bit audio at 192 kHz fit with room to spare.
constexpr juce::int64 maximumImpulseFileBytes = 64 * 1024 * 1024;

// A convolution reverb whose wet share follows the modulator. Impulse
// responses load on the convolution's own background thread; process
// allocates nothing.
class ConvolutionReverb
{
public:
    static constexpr double maximumImpulseSeconds = 10.0;

    ConvolutionReverb();

    void prepare (double sampleRate, int blockSize, int numChannels);

    // The convolution must not take a new response while it processes, so
    // both loads hand the response over while holding processLock, the lock
    // under which process runs; the loading itself happens on the
    // convolution's background thread.

    // Loads an embedded audio file.
    void loadImpulse (const void* data, size_t size, const juce::CriticalSection& processLock);

    // Loads a file after checking it; returns the fault text (empty when
    // the load was started). A refused file leaves the current response.
    juce::String loadImpulse (const juce::String& path, const juce::CriticalSection& processLock);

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

        if (resetPending)
        {
            convolution.reset();
            resetPending = false;
        }

        auto wetBlock = juce::dsp::AudioBlock<float> (wet).getSubBlock (0, n);
        const juce::dsp::AudioBlock<const float> input (block.getSubsetChannelBlock (0, 1));
        convolution.process (juce::dsp::ProcessContextNonReplacing<float> (input, wetBlock));

        const double w0 = 0.01 * mixAt (lastModulatorValue);
        const double w1 = 0.01 * mixAt (v);
        mixDryWet (block, juce::dsp::AudioBlock<const float> (wetBlock), w0, w1);
        lastModulatorValue = v;
    }

    int getCurrentImpulseSize() const { return convolution.getCurrentIRSize(); }
    int getLatency() const { return convolution.getLatency(); }

private:
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 1024 } };
    bool resetPending = true;
    float lastModulatorValue = 0.0f;
    juce::AudioBuffer<float> wet;
};
} // namespace trv
