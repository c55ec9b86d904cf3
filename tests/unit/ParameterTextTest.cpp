/*
 * Checks how parameter values become display text and how typed text becomes values again. Tables
 * of cases go through expectTexts and expectValues, which take the converter as a function
 * pointer, so one loop serves percentages, levels, frequencies, sizes and speed limits. The number
 * formatting helpers and the length limit have their own loops. The cases sit mostly where a unit
 * changes, a rounding tie falls or input is out of range.
 */
#include <gtest/gtest.h>

#include "core/ParameterLayout.h"
#include "core/ParameterText.h"

using namespace tsy::parameter;

namespace
{
// One value and the exact text expected for it, held as UTF-8 bytes because of the infinity sign.
struct ToText
{
    float value;
    const char* text;
};

// One typed text and the value it must parse to, within the tolerance set in expectValues.
struct FromText
{
    const char* text;
    float value;
};

const juce::String infinityText (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));

// Passes 0 as the length argument, which means no limit, so the whole text is compared. The
// explicit UTF-8 wrapping keeps the infinity sign from being read as separate 8-bit characters.
void expectTexts (juce::String (*toText) (float, int), std::initializer_list<ToText> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (toText (c.value, 0), juce::String (juce::CharPointer_UTF8 (c.text))) << "value " << c.value;
}

void expectValues (float (*fromText) (const juce::String&), std::initializer_list<FromText> cases)
{
    // The tolerance is relative above 1 and absolute below it: 1500 may be off by 0.15, while
    // 0.003 may be off by 0.0001.
    for (const auto& c : cases)
        EXPECT_NEAR (fromText (juce::String (juce::CharPointer_UTF8 (c.text))), c.value, 1e-4f * std::max (1.0f, std::abs (c.value)))
            << "text \"" << c.text << "\"";
}
} // namespace

TEST (ParameterText, TrimNumberTextDropsOnlyZerosAfterAPoint)
{
    // Zeros go only when a point precedes them: "2.00" loses its point as well, but "100" and "10"
    // keep their zeros because those carry the magnitude. Empty text must pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "1.50", "1.5" }, { "2.00", "2" }, { "0.0", "0" }, { "100", "100" }, { "-3.10", "-3.1" }, { "10", "10" }, { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (trimNumberText (in), out) << in;
}

TEST (ParameterText, FixedNumberTextRoundsHalfUp)
{
    // 2.25 and 0.125 are exact in binary, so they are true ties, and -2.25 giving "-2.3" shows
    // that ties move away from zero. Rounding may carry into a new digit, as 9.96 becomes "10.0",
    // and a negative value that rounds to zero must lose its sign.
    const std::tuple<double, int, const char*> cases[] = {
        { 2.25, 1, "2.3" },    { 0.125, 2, "0.13" },   { 0.35f, 2, "0.35" }, { 1.5, 0, "2" },
        { 9.96, 1, "10.0" },   { 99.999, 2, "100.00" }, { -2.25, 1, "-2.3" }, { -0.001, 2, "0.00" },
        { 12.35, 2, "12.35" }, { 0.0, 3, "0.000" },
    };
    for (const auto& [value, decimals, text] : cases)
        EXPECT_EQ (fixedNumberText (value, decimals), text) << value << " with " << decimals;
}

TEST (ParameterText, Percentage)
{
    // The value is a fraction, shown as a whole percentage: 0.756 is 75.6 and becomes "76 %", and
    // 0.004 is 0.4 and becomes "0 %".
    expectTexts (percentStringFromValue, { { 0.75f, "75 %" }, { -1.0f, "-100 %" }, { 0.004f, "0 %" }, { 0.756f, "76 %" }, { 1.0f, "100 %" } });
    // The unit and leading spaces are optional, and text without a number gives 0.
    expectValues (percentValueFromString, { { "75", 0.75f }, { "75 %", 0.75f }, { "12.5", 0.125f }, { "abc", 0.0f }, { " -50 %", -0.5f } });
}

TEST (ParameterText, Level)
{
    // The value is a linear gain: 20 * log10 (0.7) is about -3.098, shown as "-3.1 dB". A gain of
    // 0.999 is about -0.009 dB and must not appear as "-0". Zero, negative gains and the tiny
    // 1e-10 (-200 dB) all show minus infinity.
    expectTexts (levelStringFromValue, {
                                           { 1.0f, "0 dB" },
                                           { 0.999f, "0 dB" },
                                           { 0.7f, "-3.1 dB" },
                                           { 0.5f, "-6 dB" },
                                           { 0.01f, "-40 dB" },
                                           { 0.0316f, "-30 dB" },
                                           { 0.0f, "-\xe2\x88\x9e dB" },
                                           { 1e-10f, "-\xe2\x88\x9e dB" },
                                           { -0.5f, "-\xe2\x88\x9e dB" },
                                       });
    expectValues (levelValueFromString, {
                                            { "0", 1.0f },
                                            { "0 dB", 1.0f },
                                            { "-6", 0.501187f },
                                            { "6", 1.995262f },
                                            { "-100", 0.0f },
                                            { "-120 dB", 0.0f },
                                            { "-\xe2\x88\x9e dB", 0.0f },
                                        });
    // Compared exactly, because expectValues would also accept a gain of 0.0001. Silence must
    // survive the trip through text as a true zero.
    EXPECT_EQ (levelValueFromString (levelStringFromValue (0.0f, 0)), 0.0f);
}

TEST (ParameterText, Frequency)
{
    // Below 1 Hz two decimals are kept, above it one, so 0.35 stays while 2.25 becomes 2.3. The
    // unit is chosen before rounding: 999.6 shows as "1000 Hz", not "1 kHz".
    expectTexts (freqStringFromValue, {
                                          { 0.1f, "0.1 Hz" },
                                          { 0.35f, "0.35 Hz" },
                                          { 1.0f, "1 Hz" },
                                          { 2.25f, "2.3 Hz" },
                                          { 440.0f, "440 Hz" },
                                          { 999.6f, "1000 Hz" },
                                          { 1000.0f, "1 kHz" },
                                          { 1500.0f, "1.5 kHz" },
                                          { 19999.0f, "20 kHz" },
                                          { 20000.0f, "20 kHz" },
                                      });
    // A k in either case multiplies by 1000, with or without the rest of the unit.
    expectValues (freqValueFromString, { { "1.5 kHz", 1500.0f }, { "2 Hz", 2.0f }, { "3k", 3000.0f }, { "3K", 3000.0f }, { "0.35", 0.35f } });
}

TEST (ParameterText, Size)
{
    // Here a value just under the limit does move up a unit: 999.99995 gives "1 km.", unlike 999.6
    // Hz above. Lengths below a metre step down through cm, mm and um, so 0.0005 becomes "500
    // um.".
    expectTexts (sizeStringFromValue, {
                                          { 100.0f, "100 m." },
                                          { 1.0f, "1 m." },
                                          { 5.0f, "5 m." },
                                          { 1000.0f, "1 km." },
                                          { 999.99995f, "1 km." },
                                          { 0.0f, "0 m." },
                                          { 0.5f, "50 cm." },
                                          { 12.345f, "12.35 m." },
                                          { 0.003f, "3 mm." },
                                          { 0.0005f, "500 um." },
                                          { 2500.0f, "2.5 km." },
                                      });
    // Size units are matched by case: "2 KM" is read as plain 2, whereas frequencies accept a
    // capital K. A bare number is in metres.
    expectValues (sizeValueFromString, {
                                           { "2 km", 2000.0f },
                                           { "50 cm", 0.5f },
                                           { "3 mm", 0.003f },
                                           { "1.5km", 1500.0f },
                                           { "250", 250.0f },
                                           { "2 KM", 2.0f },
                                       });
}

TEST (ParameterText, SpeedLimit)
{
    // From 1000 upwards the limit is off. The test is made on the unrounded value, so 999.5 still
    // shows as "1000 m/s".
    expectTexts (trv::speedLimitStringFromValue, {
                                                     { 3.0f, "3 m/s" },
                                                     { 250.4f, "250 m/s" },
                                                     { 999.5f, "1000 m/s" },
                                                     { 999.7f, "1000 m/s" },
                                                     { 1000.0f, "Off" },
                                                     { 5000.0f, "Off" },
                                                 });
    expectValues (trv::speedLimitValueFromString, { { "Off", 1000.0f }, { "250 m/s", 250.0f }, { "12", 12.0f } });
    // The length of 3 is ignored here, so this function is left out of the length test at the end.
    EXPECT_EQ (trv::speedLimitStringFromValue (250.0f, 3), "250 m/s");
}

TEST (ParameterText, CenterShowsItsHundredScaleAsPercent)
{
    // The value already runs to 100, so 50 shows as "50 %" without the factor of 100 that
    // percentStringFromValue applies.
    expectTexts (trv::centerStringFromValue, { { 50.0f, "50 %" }, { 0.0f, "0 %" }, { 100.0f, "100 %" } });
    expectValues (trv::centerValueFromString, { { "50 %", 50.0f }, { "12.5", 12.5f } });
}

TEST (ParameterText, MaximumLengthCutsEveryTextButTheSpeedLimit)
{
    using Fn = juce::String (*) (float, int);
    // The silent level is included because its infinity sign takes three bytes: a cut to 2 must
    // count characters and leave "-" plus the whole sign.
    const std::pair<Fn, float> cases[] = {
        { percentStringFromValue, 0.75f }, { levelStringFromValue, 0.7f }, { levelStringFromValue, 0.0f },
        { freqStringFromValue, 1500.0f },  { sizeStringFromValue, 0.5f },  { trv::centerStringFromValue, 50.0f },
    };
    for (const auto& [fn, value] : cases)
    {
        // Zero and negative lengths both mean no limit, and a length beyond the end gives the
        // whole text without padding.
        const auto whole = fn (value, 0);
        EXPECT_EQ (fn (value, -1), whole);
        EXPECT_EQ (fn (value, 2), whole.substring (0, 2));
        EXPECT_EQ (fn (value, 100), whole);
    }
}
