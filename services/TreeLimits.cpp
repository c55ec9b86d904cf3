#include "services/TreeLimits.h"

#include "services/Logger.h"

#include <utility>
#include <vector>

namespace tsy
{
namespace
{
    int limitAttributesBelow (juce::XmlElement& xml)
    {
        int removed = 0;
        if (const auto count = xml.getNumAttributes(); count > maxAttributesPerElement)
        {
            // Attributes live in a list: reading the first ones by index and
            // setting them anew costs far less than removing the rest one by one.
            std::vector<std::pair<juce::String, juce::String>> kept;
            kept.reserve ((size_t) maxAttributesPerElement);
            for (int i = 0; i < maxAttributesPerElement; ++i)
                kept.emplace_back (xml.getAttributeName (i), xml.getAttributeValue (i));

            xml.removeAllAttributes();
            for (const auto& [name, value] : kept)
                xml.setAttribute (name, value);
            removed += count - maxAttributesPerElement;
        }

        for (auto* child : xml.getChildIterator())
            removed += limitAttributesBelow (*child);
        return removed;
    }
} // namespace

void limitAttributes (juce::XmlElement& xml)
{
    if (const auto removed = limitAttributesBelow (xml); removed > 0)
        Logger::logFault ("Attributes beyond " + juce::String (maxAttributesPerElement) + " per element ignored: " + juce::String (removed));
}

int limitChildren (juce::ValueTree& tree, int maxChildren, const juce::String& fault)
{
    const auto excess = tree.getNumChildren() - maxChildren;
    if (excess <= 0)
        return 0;

    // From the end, so that no child moves.
    for (int i = tree.getNumChildren(); --i >= maxChildren;)
        tree.removeChild (i, nullptr);
    Logger::logFault (fault + juce::String (excess));
    return excess;
}
} // namespace tsy
