/*
 * Turns parameter values into short display texts with a unit, and turns such texts back into
 * values. On the way out a converter scales the value, rounds it to a precision that depends on
 * its size, strips idle zeros where decimals were printed, appends the unit and cuts the result to
 * the host's length last. On the way back the leading number is parsed and scaled to the
 * parameter's own unit. Display rounding loses digits, so a value read back from its text may
 * differ slightly. The attribute getters at the end bind each writer to its reader for JUCE.
 */
#include "core/ParameterText.h"

#include <cmath>
#include <cstdio>

namespace tsy::parameter
{
namespace
{
    // C library rounding: halves go away from zero.
    double roundAway (double x) { return std::round (x); }

    // JUCE's rounding sends exact halves to the even neighbour, so 2.5 gives "2" here, where
    // roundAway gives 3.
    juce::String integerText (double value) { return juce::String (juce::roundToInt (value)); }

    juce::AudioParameterFloatAttributes makeAttributes (juce::String (*toText) (float, int),
                                                        float (*fromText) (const juce::String&))
    {
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (toText)
            .withValueFromStringFunction (fromText)
            .withAutomatable (true);
    }

    const juce::String& silenceText()
    {
        // Built once, on first use. The bytes are UTF-8 beyond ASCII, so the pointer type has to
        // tell JUCE how to decode them.
        static const juce::String text (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));
        return text;
    }
} // namespace

juce::String trimNumberText (juce::String text)
{
    // Without this guard the zeros of a whole number would go too: "200" would become "2".
    if (! text.containsChar ('.'))
        return text;

    text = text.trimCharactersAtEnd ("0");
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String fixedNumberText (double value, int decimals)
{
    // Infinity and NaN print without a decimal point, so the digit handling below has nothing to
    // split.
    if (! std::isfinite (value))
        return juce::String (value, decimals);

    // The standard library rounds exact ties to even, but these texts round
    // them up ("2.25" -> "2.3"). Print the magnitude with far more digits than
    // a double holds, so the digit after the last kept one is exact, and round
    // on that digit by hand.
    char buffer[512];
    // The largest double has 309 digits before the point, so with the 80 after it the text fits
    // the buffer. The digit examined below exists only while decimals stays under 80.
    std::snprintf (buffer, sizeof (buffer), "%.80f", std::abs (value));
    juce::String printed (buffer);
    const int point = printed.indexOfChar ('.');
    juce::String digits = printed.substring (0, point) + printed.substring (point + 1, point + 1 + decimals);

    if (printed[point + 1 + decimals] >= '5')
    {
        // Adds one to the last kept digit and carries through nines. With one decimal, 9.96875
        // leaves "99" and a next digit of 6; both nines turn to 0 and a 1 goes in front, giving
        // "100", which becomes "10.0".
        auto chars = digits.toStdString();
        int i = (int) chars.size() - 1;
        for (; i >= 0 && chars[(size_t) i] == '9'; --i)
            chars[(size_t) i] = '0';
        if (i >= 0)
            ++chars[(size_t) i];
        else
            chars.insert (chars.begin(), '1');
        digits = juce::String (chars);
    }

    // Measured after the carry, which may have added a digit before the point.
    const int intLength = digits.length() - decimals;
    auto text = decimals > 0 ? digits.substring (0, intLength) + "." + digits.substring (intLength) : digits;
    const bool isZero = digits.containsOnly ("0");
    return (value < 0.0 && ! isZero) ? "-" + text : text;
}

juce::String limitLength (const juce::String& text, int maximumLength)
{
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

juce::String percentStringFromValue (float value, int maximumLength)
{
    const float percent = value * 100.0f;
    return limitLength (integerText (percent) + " %", maximumLength);
}

float percentValueFromString (const juce::String& text)
{
    return text.getFloatValue() / 100.0f;
}

juce::String levelStringFromValue (float gain, int maximumLength)
{
    // Zero, negative and NaN gains keep this floor and end as the silence text.
    float dB = -200.0f;
    if (gain > 0.0f)
        dB = juce::jmax (-200.0f, 20.0f * std::log10 (gain));

    // Rounded to tenths before any comparison, so the branches judge the shown value: -29.96 dB
    // becomes -30 and takes the whole-number branch.
    const double e = roundAway (dB * 10.0f) / 10.0;
    if (e <= -200.0)
        return limitLength (silenceText(), maximumLength);

    juce::String number;
    if (e == 0.0)
        number = "0"; // never "-0"
    else if (e <= -30.0)
        number = integerText (e);
    else
        number = fixedNumberText (e, 1);

    return limitLength (trimNumberText (number) + " dB", maximumLength);
}

float levelValueFromString (const juce::String& text)
{
    // Only the minus and the infinity sign are compared, so the unit may be absent. Parsed as a
    // number, such a text would give 0 dB, a gain of 1.
    if (text.startsWith (silenceText().substring (0, 2)))
        return 0.0f;

    const float x = text.getFloatValue();
    // -100 dB and anything lower reads as silence; "-20 dB" gives 10 to the power -1, a gain of
    // 0.1.
    return x > -100.0f ? std::pow (10.0f, x * 0.05f) : 0.0f;
}

juce::String freqStringFromValue (float value, int maximumLength)
{
    const double v = value;
    juce::String text;
    // The unit follows the unrounded value, so 999.6 still reads "1000 Hz".
    if (v >= 20000.0)
        text = integerText (v / 1000.0) + " kHz";
    else if (v >= 1000.0)
        text = trimNumberText (fixedNumberText (v / 1000.0, 1)) + " kHz";
    else if (v >= 10.0)
        text = integerText (v) + " Hz";
    else if (v >= 1.0)
        text = trimNumberText (fixedNumberText (v, 1)) + " Hz";
    else
        text = trimNumberText (fixedNumberText (v, 2)) + " Hz";

    return limitLength (text, maximumLength);
}

float freqValueFromString (const juce::String& text)
{
    const float x = text.getFloatValue();
    return text.containsAnyOf ("kK") ? x * 1000.0f : x;
}

juce::String sizeStringFromValue (float value, int maximumLength)
{
    const char* unit = "m";
    double factor = 1.0;
    if (value != 0.0f)
    {
        const double a = std::abs ((double) value);
        // The small margins lift floats stored just under a limit into the larger unit: 0.01f is
        // slightly less than 0.01, yet shows as "1 cm." and not "10 mm.".
        if (a + 1e-9 < 0.001)
            unit = "um", factor = 1.0e6;
        else if (a + 1e-6 < 0.01)
            unit = "mm", factor = 1000.0;
        else if (a + 1e-5 < 1.0)
            unit = "cm", factor = 100.0;
        else if (a + 1e-4 < 1000.0)
            unit = "m", factor = 1.0;
        else
            unit = "km", factor = 0.001;
    }

    const double x = value * factor;
    // Rounding to thousandths first settles how many decimals fit: 9.9996 counts as 10 and gets
    // two, not three.
    const double r = roundAway (x * 1000.0) / 1000.0;
    const int decimals = r >= 100.0 ? 1 : (r >= 10.0 ? 2 : 3);
    const double scale = std::pow (10.0, decimals);
    const double f = roundAway (x * scale) / scale;

    const auto number = (f - std::trunc (f) <= 0.001) ? integerText (f) : fixedNumberText (f, decimals);
    return limitLength (trimNumberText (number) + " " + unit + ".", maximumLength);
}

float sizeValueFromString (const juce::String& text)
{
    const float x = text.getFloatValue();
    if (text.contains ("km"))
        return x * 1000.0f;
    if (text.contains ("cm"))
        return x / 100.0f;
    if (text.contains ("mm"))
        return x / 1000.0f;
    return x;
}

juce::AudioParameterFloatAttributes getPercentageAttributes()
{
    // Writer and reader must keep the same scale: one multiplies by 100, the other divides by it.
    return makeAttributes (percentStringFromValue, percentValueFromString);
}

juce::AudioParameterFloatAttributes getLevelAttributes()
{
    return makeAttributes (levelStringFromValue, levelValueFromString);
}

juce::AudioParameterFloatAttributes getFreqAttributes()
{
    return makeAttributes (freqStringFromValue, freqValueFromString);
}

juce::AudioParameterFloatAttributes getSizeAttributes()
{
    return makeAttributes (sizeStringFromValue, sizeValueFromString);
}
} // namespace tsy::parameter
