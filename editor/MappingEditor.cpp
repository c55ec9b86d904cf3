#include "editor/MappingEditor.h"

namespace trv::gui
{
ModMaximizeComponent::ModMaximizeComponent (trv::ModulatedEffect& effectToEdit, juce::UndoManager* undoManagerToUse)
    : effect (effectToEdit), undoManager (undoManagerToUse)
{
}

ModMaximizeComponent::~ModMaximizeComponent() = default;
} // namespace trv::gui
