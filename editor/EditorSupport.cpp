/*
 * Searches the configuration catalogue by key and reads two values, a parameter index and a
 * palette colour, out of the processor for the editor's panels.
 */
#include "editor/EditorSupport.h"

#include <cstring>

#include "core/TravulonProcessor.h"

namespace trv::gui
{
const tsy::Attribute& catalogueRow (const char* key)
{
    for (const auto& row : tsy::ConfigCatalogue)
        if (std::strcmp (row.key, key) == 0)
            return row;

    jassertfalse;
    // Static because the function returns a reference, which has to outlive the call.
    static const tsy::Attribute empty { 0, "", "", "", 0, 0, "", "", "", "", "" };
    return empty;
}

int hostParameterIndex (trv::TravulonProcessor& processor, const juce::String& parameterId)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

juce::Colour paletteColour (trv::TravulonProcessor& processor, int entry)
{
    return processor.defaultLook->getLook().palette.get (entry);
}
} // namespace trv::gui
