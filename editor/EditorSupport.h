#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "services/ConfigCatalogue.h"

namespace trv
{
class TravulonProcessor;
}

// Small lookups shared by the editor's panels.
namespace trv::gui
{
// The catalogue row with this key. The editor only asks for keys it ships
// with, so a missing one is a programming error (asserted); it then gets a
// row of empty texts rather than a crash.
const tsy::Attribute& catalogueRow (const char* key);

// The host index of a parameter of the processor, or -1 when it has none.
int hostParameterIndex (trv::TravulonProcessor& processor, const juce::String& parameterId);

// A palette entry of the processor's default look, as the panels paint it.
juce::Colour paletteColour (trv::TravulonProcessor& processor, int entry);
} // namespace trv::gui
