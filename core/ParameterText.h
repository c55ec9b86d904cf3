#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Text conversions for the float host parameters. Every function is pure, so
// hosts may call them from any thread while audio runs.
namespace tsy::parameter
{
// Removes the zeros trailing a decimal point, and the point itself when
// nothing follows it ("1.50" -> "1.5", "2.00" -> "2"). Texts without a point
// come back unchanged.
juce::String trimNumberText (juce::String text);

// The magnitude of value with exactly `decimals` digits after the point,
// rounded half up on the exact binary value; the sign is kept unless the
// rounded magnitude is zero.
juce::String fixedNumberText (double value, int decimals);

// Cuts text to maximumLength characters when that is greater than 0.
juce::String limitLength (const juce::String& text, int maximumLength);

// Values from 0 to 1 shown as whole percent ("75 %").
juce::String percentStringFromValue (float value, int maximumLength);
float percentValueFromString (const juce::String& text);

// Linear gain shown in decibels ("-6 dB", "-∞ dB" for silence).
juce::String levelStringFromValue (float gain, int maximumLength);
float levelValueFromString (const juce::String& text);

// Frequencies in Hz ("2.3 Hz", "1.5 kHz").
juce::String freqStringFromValue (float value, int maximumLength);
float freqValueFromString (const juce::String& text);

// Sizes in metres with a unit chosen by magnitude ("50 cm.", "1 km.").
juce::String sizeStringFromValue (float value, int maximumLength);
float sizeValueFromString (const juce::String& text);

// Attributes carrying one conversion pair, automatable, otherwise JUCE's
// defaults.
juce::AudioParameterFloatAttributes getPercentageAttributes();
juce::AudioParameterFloatAttributes getLevelAttributes();
juce::AudioParameterFloatAttributes getFreqAttributes();
juce::AudioParameterFloatAttributes getSizeAttributes();
} // namespace tsy::parameter
