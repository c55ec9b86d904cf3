#include "services/TreeLimits.h"

#include "services/Logger.h"

namespace tsy
{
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
