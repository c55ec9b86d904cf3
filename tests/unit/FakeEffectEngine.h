#pragma once

#include "dsp/EffectEngine.h"

#include <atomic>

// Stands in for the audio engine in effect tests: every modulator reads the
// value set here, and the LFE level is recorded.
struct FakeEffectEngine : trv::EffectEngine
{
    float getModulatorValue (int modulator, std::size_t sampleIndex) const noexcept override
    {
        lastModulator.store (modulator);
        lastSampleIndex.store (sampleIndex);
        return modulatorValue.load();
    }

    void setLfeGain (float gain) noexcept override { lfeGain.store (gain); }

    std::atomic<float> modulatorValue { 0.0f };
    std::atomic<float> lfeGain { -1.0f };
    mutable std::atomic<int> lastModulator { -1 };
    mutable std::atomic<std::size_t> lastSampleIndex { 12345 };
};
