#pragma once

#include "services/ConfigCatalogue.h"

#include <array>

namespace tsy
{
// Style values shared by the rows of the effects panel and their mapping
// editors. The panel builds one with these defaults and never changes it.
struct ModGuiProps
{
    static constexpr tsy::Attribute emptySlot { 0, "", "", "", 0, 0, "", "", "", "", "" };

    int scrollBarGap = 2;         // width given up to the scroll bar when rows overflow
    float liveLineWidth = 2.0f;   // width of a mapping editor's live-value line
    // Catalogue-row records applied to a row's parts: slot 0 to the maximise
    // button, slot 6 to the mapping editor.
    std::array<tsy::Attribute, 7> slots { emptySlot, emptySlot, emptySlot, emptySlot, emptySlot, emptySlot, emptySlot };
};
} // namespace tsy
