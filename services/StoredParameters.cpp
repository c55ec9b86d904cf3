#include "services/StoredParameters.h"

#include <cmath>
#include <optional>
#include <vector>

namespace tsy
{
namespace
{
// The number a stored text holds, when it holds nothing but a finite number.
// Only a text or a number can: a document's "base64:" attribute gives binary
// data, whose text is JUCE's own encoding ("0." for no bytes, which would
// read as 0) and which JUCE compares by its bytes, of which there may be none.
std::optional<double> readFiniteNumber (const juce::var& stored)
{
    if (! (stored.isString() || stored.isInt() || stored.isInt64() || stored.isDouble()))
        return {};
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

    // Children are sorted out in one pass and the tree rebuilt once: removing
    // them one by one would cost a move of all later children each time.
    std::vector<juce::ValueTree> kept;
    kept.reserve ((size_t) stored.getNumChildren());
    juce::StringArray seen; // ids of parameters, so never more than there are
    for (const auto& child : stored)
    {
        if (child.hasType (paramType))
        {
            const auto id = child[idName].toString();
            if (parameters.getParameter (id) == nullptr || seen.contains (id))
                continue;
            seen.add (id);
        }
        kept.push_back (child);
    }
    if ((int) kept.size() != stored.getNumChildren())
    {
        stored.removeAllChildren (nullptr);
        for (const auto& child : kept)
            stored.appendChild (child, nullptr);
    }

    for (auto child : kept)
    {
        if (! child.hasType (paramType))
            continue;
        auto* parameter = parameters.getParameter (child[idName].toString());

        if (child.getPropertyName (0) != idName)
        {
            const auto properties = child.createCopy();
            child.removeAllProperties (nullptr);
            child.setProperty (idName, properties[idName], nullptr);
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
