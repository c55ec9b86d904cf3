/*
 * Builds the host parameters in one fixed order and converts two of them, the speed limit and the
 * centre amount, to and from the text a host shows. Small factories wrap each ID, range, default
 * and set of attributes in a JUCE parameter, and a list helper gathers them as owning pointers.
 * That list can be used directly or moved into JUCE's layout. The text functions are handed to the
 * parameters as callbacks, so they keep no state of their own.
 */
#include "core/ParameterLayout.h"

#include "core/ParameterText.h"

namespace trv
{
namespace
{
    using Category = juce::AudioProcessorParameter::Category;
    using Range = juce::NormalisableRange<float>;

    constexpr int idVersion = 1;

    std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, Range range, float defaultValue,
                                                            juce::AudioParameterFloatAttributes attributes)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, idVersion }, name, range, defaultValue,
                                                            std::move (attributes));
    }

    std::unique_ptr<juce::RangedAudioParameter> makeChoice (const char* id, const char* name, const juce::StringArray& items)
    {
        // The default is index 0, the first item. JUCE's parameter state saves a choice by its
        // index, so reordering items changes what saved states mean. Hosts automate index / (count
        // - 1), so adding an item shifts existing automation too.
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, idVersion }, name, items, 0);
    }

    // The pointers are move-only, which a vector's initialiser list cannot take since it copies
    // its elements. The comma fold pushes them from left to right, so the order of the arguments
    // becomes the host order.
    template <typename... Parameters>
    ParameterList listOf (Parameters... parameters)
    {
        ParameterList list;
        list.reserve (sizeof...(parameters));
        (list.push_back (std::move (parameters)), ...);
        return list;
    }

    juce::AudioParameterFloatAttributes percentage()
    {
        return tsy::parameter::getPercentageAttributes().withCategory (Category::genericParameter);
    }
} // namespace

const juce::StringArray& getParameterIDs()
{
    // Built once, on the first call, so the returned reference stays valid. The order repeats that
    // of createParameterList by hand: a parameter added or moved there needs the same change here.
    static const juce::StringArray ids { ParamID::animMode,  ParamID::scale,     ParamID::panBox,    ParamID::center,
                                         ParamID::speedLimit, ParamID::leftRight, ParamID::rearFront, ParamID::bottomTop,
                                         ParamID::walk,      ParamID::oscType,   ParamID::oscSpeed,  ParamID::inputGain,
                                         ParamID::outputGain };
    return ids;
}

ParameterList createParameterList()
{
    namespace p = tsy::parameter;

    // Puts 100 m at the middle of the travel: ln 0.5 / ln (99 / 999).
    constexpr float scaleSkew = 0.29985148f;

    const auto centerAttributes = juce::AudioParameterFloatAttributes()
                                      .withStringFromValueFunction (centerStringFromValue)
                                      .withValueFromStringFunction (centerValueFromString)
                                      .withAutomatable (true)
                                      .withCategory (Category::genericParameter);
    const auto speedLimitAttributes = juce::AudioParameterFloatAttributes()
                                          .withStringFromValueFunction (speedLimitStringFromValue)
                                          .withValueFromStringFunction (speedLimitValueFromString)
                                          .withAutomatable (true)
                                          .withCategory (Category::genericParameter);

    // An interval of 0 leaves a range continuous, while Scale snaps to whole steps. A skew below 1
    // gives low values more travel: for Speed Limit, half travel is 3 + 997 * 0.5^(1 / 0.3), about
    // 102 m/s. Its default of 1000 is the "Off" end.
    return listOf (makeChoice (ParamID::animMode, "Mode", { "Panner", "Path" }),
                makeFloat (ParamID::scale, "Scale", Range (1.0f, 1000.0f, 1.0f, scaleSkew), 100.0f,
                           p::getSizeAttributes().withCategory (Category::genericParameter)),
                makeFloat (ParamID::panBox, "Pan-Box", Range (0.01f, 1.0f, 0.0f, 1.0f), 0.75f, percentage()),
                makeFloat (ParamID::center, "Center", Range (0.0f, 100.0f, 0.0f, 1.0f), 50.0f, centerAttributes),
                makeFloat (ParamID::speedLimit, "Speed Limit", Range (3.0f, 1000.0f, 0.0f, 0.3f), 1000.0f, speedLimitAttributes),
                makeFloat (ParamID::leftRight, "X", Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentage()),
                makeFloat (ParamID::rearFront, "Y", Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentage()),
                makeFloat (ParamID::bottomTop, "Z", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentage()),
                makeFloat (ParamID::walk, "Walk", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentage().withMeta (true)),
                makeChoice (ParamID::oscType, "Auto walk", { "Stop", "Orbit", "Ping Pong", "Smooth" }),
                makeFloat (ParamID::oscSpeed, "Walk speed", Range (0.1f, 5.0f, 0.0f, 0.35f), 1.0f, p::getFreqAttributes()),
                makeFloat (ParamID::inputGain, "In", Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                           p::getLevelAttributes().withCategory (Category::inputGain)),
                makeFloat (ParamID::outputGain, "Out", Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                           p::getLevelAttributes().withCategory (Category::outputGain)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto list = createParameterList();
    // JUCE's layout moves the pointers out through these iterators, so the list must not be const
    // and holds only null pointers afterwards.
    return { list.begin(), list.end() };
}

juce::String speedLimitStringFromValue (float value, int)
{
    // Texts are at most 8 characters, so the host's maximum length is not applied.
    if (value >= 1000.0f)
        return "Off";
    return juce::String (juce::roundToInt (value)) + " m/s";
}

// Only the exact text "Off" means no limit. Otherwise the leading number counts and the unit is
// ignored: "250 m/s" gives 250. Text without a number gives 0, as the range's minimum of 3 is not
// applied here.
float speedLimitValueFromString (const juce::String& text)
{
    return text == "Off" ? 1000.0f : text.getFloatValue();
}

// Rounding drops the fraction, so 49.6 shows as "50 %" and reads back as 50.
juce::String centerStringFromValue (float value, int maximumLength)
{
    return tsy::parameter::limitLength (juce::String (juce::roundToInt (value)) + " %", maximumLength);
}

float centerValueFromString (const juce::String& text)
{
    return text.getFloatValue();
}
} // namespace trv
