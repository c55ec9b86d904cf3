#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The plug-in's thirteen host parameters. The audio engine's
// createParameters() and its speed-limit text statics forward to the free
// functions here, so that the layout can be built and tested without an
// engine.
namespace trv
{
namespace ParamID
{
    inline constexpr const char* animMode = "anim-mode";
    inline constexpr const char* scale = "scale";
    inline constexpr const char* panBox = "pan-box";
    inline constexpr const char* center = "center";
    inline constexpr const char* speedLimit = "speed-limit";
    inline constexpr const char* leftRight = "left-right";
    inline constexpr const char* rearFront = "rear-front";
    inline constexpr const char* bottomTop = "bottom-top";
    inline constexpr const char* walk = "walk";
    inline constexpr const char* oscType = "osc_type";
    inline constexpr const char* oscSpeed = "osc_speed";
    inline constexpr const char* inputGain = "input_gain";
    inline constexpr const char* outputGain = "output_gain";
} // namespace ParamID

// Every parameter ID in host order (index 0 to 12).
const juce::StringArray& getParameterIDs();

using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// The thirteen parameters in host order, each with ID version 1, as a list
// and as JUCE's layout of them.
ParameterList createParameterList();
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Speed limit in metres per second; 1000 and above means no limit ("Off").
juce::String speedLimitStringFromValue (float value, int maximumLength);
float speedLimitValueFromString (const juce::String& text);

// "center" holds the centre-speaker amount as 0 to 100, shown as whole percent.
juce::String centerStringFromValue (float value, int maximumLength);
float centerValueFromString (const juce::String& text);
} // namespace trv
