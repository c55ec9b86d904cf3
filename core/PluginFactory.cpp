#include "core/TravulonProcessor.h"

// The hook through which JUCE's plug-in clients create the plug-in.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new trv::TravulonProcessor();
}
