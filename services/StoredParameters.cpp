#include "services/StoredParameters.h"

#include <cmath>
#include <optional>

namespace tsy
{
namespace
{
// The number a stored text holds, when it holds nothing but a finite number.
std::optional<double> readFiniteNumber (const juce::var& stored)
{
    const auto text = stored.toString().trim();
    if (text.isEmpty())
        return {};
    auto cursor = text.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (cursor);
    if (! cursor.isEmpty() || ! std::isfinite (value))
        return {};
    return value;
}
} // namespace

void sanitiseStoredParameters (juce::ValueTree& stored, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idName ("id"), valueName ("value");

    juce::StringArray seen;
    for (int i = 0; i < stored.getNumChildren();)
    {
        auto child = stored.getChild (i);
        if (! child.hasType (paramType))
        {
            ++i;
            continue;
        }

        const auto id = child[idName].toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || seen.contains (id))
        {
            stored.removeChild (i, nullptr);
            continue;
        }
        seen.add (id);
        ++i;

        if (child.getPropertyName (0) != idName)
        {
            const auto properties = child.createCopy();
            child.removeAllProperties (nullptr);
            child.setProperty (idName, id, nullptr);
            child.copyPropertiesFrom (properties, nullptr);
        }

        if (! child.hasProperty (valueName))
            continue;

        const auto value = readFiniteNumber (child[valueName]);
        if (! value.has_value())
        {
            child.removeProperty (valueName, nullptr);
            continue;
        }

        // Limited in double first: a float cannot hold every stored number.
        // A value the parameter holds to within a millionth of its range is
        // kept in its own digits; others become the value the parameter takes.
        const auto& range = parameter->getNormalisableRange();
        const bool inRange = *value >= range.start && *value <= range.end;
        const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, *value);
        const auto legal = parameter->convertFrom0to1 (parameter->convertTo0to1 (plain));
        if (! inRange || std::abs (legal - plain) > (range.end - range.start) * 1.0e-6f)
            child.setProperty (valueName, (double) legal, nullptr);
    }
}
} // namespace tsy
