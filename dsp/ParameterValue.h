#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace trv
{
// Parameter values as the audio side may use them. A host or a preset can set
// a parameter to a value that is not a number, which the parameter keeps as
// it is; such a value becomes the parameter's default here, and every other
// value is held within the parameter's range.

// The plain value, read without a lock.
inline float finiteValueOf (const juce::AudioParameterFloat& parameter) noexcept
{
    const auto value = parameter.get();
    if (std::isfinite (value))
        return juce::jlimit (parameter.range.start, parameter.range.end, value);
    const juce::AudioProcessorParameter& base = parameter;
    return parameter.convertFrom0to1 (base.getDefaultValue());
}

// The plain value of the normalised value, as a host's automation sets it.
inline float finitePlainValueOf (const juce::RangedAudioParameter& parameter) noexcept
{
    const juce::AudioProcessorParameter& base = parameter;
    const auto normalised = base.getValue();
    return parameter.convertFrom0to1 (std::isfinite (normalised) ? normalised : base.getDefaultValue());
}
} // namespace trv
