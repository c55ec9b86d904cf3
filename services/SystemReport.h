#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "services/Logger.h"

namespace trv
{
// The display section of the start-up report: per display a header numbered
// from 1 (ending in "MAIN==" for the main one) and its area, DPI and scale rows.
std::vector<juce::String> makeDisplayReport (const juce::Array<juce::Displays::Display>& displays);

// The start-up report's lines in order: product, host, system, CPU, displays
// and orientation.
std::vector<juce::String> makeSystemReport (const tsy::ProductInfo& info);

// Opens the processor's log: replaces `logger` (an earlier one is destroyed
// first) by a new one in the sub-folder "log", installs it, writes the report
// and the "Initialising" line. Once per processor, on whichever thread builds it.
void startLogWithReport (std::unique_ptr<tsy::Logger>& logger, const tsy::ProductInfo& info);
} // namespace trv
