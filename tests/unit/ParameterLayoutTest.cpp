/*
 * Compares the plug-in's parameters with tables of what a host sees: order, names, default values,
 * texts, ranges and conversions both ways. Each test builds its own ParameterStateProcessor, so
 * values set in one cannot reach another. Hosts speak in positions from 0 to 1 while the state
 * holds plain values such as metres, so most checks convert through the parameter's range before
 * they compare.
 */
#include <gtest/gtest.h>

#include "ParameterStateFixture.h"
#include "core/ParameterLayout.h"

namespace
{
using Category = juce::AudioProcessorParameter::Category;

// defaultValue is in the parameter's plain units, which differ even where the texts look alike:
// "75 %" is 0.75 for pan-box, but "50 %" is 50 for center.
struct Expected
{
    const char* id;
    const char* name;
    float defaultValue;
    const char* defaultText;
    Category category;
    bool meta;
};

// juce::String takes a bare char pointer as ASCII, so texts with characters beyond it, such as the
// infinity sign, need the explicit UTF-8 pointer.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The rows follow the host's order, since the test pairs them with the parameters by index. A
// parameter added, removed or moved in the layout needs the same change here.
const Expected expectedParameters[] = {
    { "anim-mode", "Mode", 0.0f, "Panner", Category::genericParameter, false },
    { "scale", "Scale", 100.0f, "100 m.", Category::genericParameter, false },
    { "pan-box", "Pan-Box", 0.75f, "75 %", Category::genericParameter, false },
    { "center", "Center", 50.0f, "50 %", Category::genericParameter, false },
    { "speed-limit", "Speed Limit", 1000.0f, "Off", Category::genericParameter, false },
    { "left-right", "X", 0.0f, "0 %", Category::genericParameter, false },
    { "rear-front", "Y", 0.0f, "0 %", Category::genericParameter, false },
    { "bottom-top", "Z", 0.0f, "0 %", Category::genericParameter, false },
    { "walk", "Walk", 0.0f, "0 %", Category::genericParameter, true },
    { "osc_type", "Auto walk", 0.0f, "Stop", Category::genericParameter, false },
    { "osc_speed", "Walk speed", 1.0f, "1 Hz", Category::genericParameter, false },
    { "input_gain", "In", 1.0f, "0 dB", Category::inputGain, false },
    { "output_gain", "Out", 1.0f, "0 dB", Category::outputGain, false },
};
} // namespace

TEST (ParameterLayout, ThirteenParametersInHostOrderWithTheirAttributes)
{
    testing_support::ParameterStateProcessor processor;
    const auto& params = processor.getParameters();
    // The loop below indexes the table by the parameter count, so a mismatch has to stop the test
    // here.
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));
    EXPECT_EQ (trv::getParameterIDs().size(), params.size());

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (trv::getParameterIDs()[i], e.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getCategory(), e.category);
        EXPECT_EQ (p->isMetaParameter(), e.meta);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isOrientationInverted());
        // getDefaultValue returns a position from 0 to 1; the round trip through a skewed range
        // can round, hence the float comparison with its small tolerance.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), utf8 (e.defaultText));
        // The state stores plain values, not normalised positions.
        EXPECT_FLOAT_EQ (processor.state.getRawParameterValue (e.id)->load(), e.defaultValue);
    }
}

TEST (ParameterLayout, RangesAndSkews)
{
    testing_support::ParameterStateProcessor processor;
    struct RangeCase
    {
        const char* id;
        float start, end, interval, skew;
    };
    // The two choice parameters, anim-mode and osc_type, are left out here; the snapping test
    // covers their steps.
    const RangeCase cases[] = {
        { "scale", 1, 1000, 1, 0.29985148f },  { "pan-box", 0.01f, 1, 0, 1 }, { "center", 0, 100, 0, 1 },
        { "speed-limit", 3, 1000, 0, 0.3f },   { "left-right", -1, 1, 0, 1 }, { "rear-front", -1, 1, 0, 1 },
        { "bottom-top", 0, 1, 0, 1 },          { "walk", 0, 1, 0, 1 },        { "osc_speed", 0.1f, 5, 0, 0.35f },
        { "input_gain", 0, 1, 0, 1 },          { "output_gain", 0, 1, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = processor.state.getParameter (c.id)->getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        EXPECT_EQ (range.interval, c.interval);
        // The skew bends the travel as start + (end - start) * position^(1 / skew). For scale at
        // 0.5 that is 1 + 999 * 0.0991, or 100 m, which puts the default at the middle of the
        // control.
        EXPECT_EQ (range.skew, c.skew);
        EXPECT_FALSE (range.symmetricSkew);
    }

    // Points along the travel that the skews are chosen for.
    const std::tuple<const char*, float, float, float> travel[] = {
        { "scale", 0.5f, 100.0f, 0.0f },      { "scale", 0.25f, 11.0f, 0.0f },  { "scale", 0.75f, 384.0f, 0.0f },
        { "speed-limit", 0.5f, 101.9f, 0.1f }, { "osc_speed", 0.5f, 0.776f, 0.001f },
    };
    // The scale rows allow no tolerance because the interval of 1 rounds the result: position 0.25
    // gives about 10.8 and snaps to 11. The other two ranges have no interval, so their values are
    // compared within a margin.
    for (const auto& [id, position, value, tolerance] : travel)
    {
        auto* p = processor.state.getParameter (id);
        EXPECT_NEAR (p->convertFrom0to1 (position), value, tolerance) << id << " at " << position;
    }
}

TEST (ParameterLayout, HostValuesSnapToWholeMetresAndNearestChoice)
{
    testing_support::ParameterStateProcessor processor;
    auto* scale = processor.state.getParameter ("scale");
    for (float position : { 0.1f, 0.33f, 0.5f, 0.77f, 0.999f })
    {
        scale->setValueNotifyingHost (position);
        // The raw value is in metres, so a fraction left by the position would show here.
        const float metres = processor.state.getRawParameterValue ("scale")->load();
        EXPECT_EQ (metres, std::round (metres)) << position;
    }

    const std::tuple<const char*, float, int> choices[] = {
        { "anim-mode", 0.0f, 0 }, { "anim-mode", 0.4f, 0 }, { "anim-mode", 0.6f, 1 }, { "anim-mode", 1.0f, 1 },
        { "osc_type", 0.0f, 0 },  { "osc_type", 0.3f, 1 },  { "osc_type", 0.6f, 2 },  { "osc_type", 0.9f, 3 },
    };
    // A choice takes the index nearest to position * (number of choices - 1): for the four of
    // osc_type, 0.3 * 3 = 0.9 gives 1 and 0.6 * 3 = 1.8 gives 2.
    for (const auto& [id, position, index] : choices)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.state.getParameter (id));
        ASSERT_NE (choice, nullptr);
        choice->setValueNotifyingHost (position);
        EXPECT_EQ (choice->getIndex(), index) << id << " at " << position;
    }
    // The index is what the position selects, so the order of these texts matters as much as their
    // wording.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (processor.state.getParameter ("osc_type"))->choices,
               juce::StringArray ({ "Stop", "Orbit", "Ping Pong", "Smooth" }));
}

TEST (ParameterLayout, HostTextsRoundTripThroughTheParameters)
{
    testing_support::ParameterStateProcessor processor;
    // Values outside a range end at its limits: "50 cm" becomes 1 m and "2 km" becomes 1000 m. A
    // bare "250" is read as metres, "-6 dB" is the gain 10^(-6 / 20) = 0.501187, and the text of a
    // choice stands for its index.
    const std::tuple<const char*, const char*, float> cases[] = {
        { "scale", "50 cm", 1.0f },          { "scale", "2 km", 1000.0f },        { "scale", "250", 250.0f },
        { "speed-limit", "Off", 1000.0f },   { "speed-limit", "250 m/s", 250.0f }, { "input_gain", "-\xe2\x88\x9e dB", 0.0f },
        { "output_gain", "-6 dB", 0.501187f }, { "osc_speed", "2.5 Hz", 2.5f },    { "left-right", "-50 %", -0.5f },
        { "center", "25 %", 25.0f },         { "anim-mode", "Path", 1.0f },       { "osc_type", "Ping Pong", 2.0f },
    };
    for (const auto& [id, text, plain] : cases)
    {
        auto* p = processor.state.getParameter (id);
        // getValueForText answers with a position, so it is converted back and the tolerance of
        // 1e-3 applies in plain units.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (utf8 (text))), plain, 1e-3f) << id << " " << text;
    }
}
