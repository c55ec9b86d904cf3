#pragma once

#include "dsp/ModulatedEffect.h"
#include "editor/ModGuiProps.h"
#include "toolkit/BaseComponent.h"

namespace trv::gui
{
// Editor of the mapping curves of one effect, opened below the effect's row.
class ModMaximizeComponent : public tsy::BaseComponent
{
public:
    ModMaximizeComponent (trv::ModulatedEffect& effectToEdit, juce::UndoManager* undoManagerToUse);
    ~ModMaximizeComponent() override;

    trv::ModulatedEffect& effect;
    juce::UndoManager* undoManager;
    tsy::ModGuiProps guiProps;

private:
    JUCE_DECLARE_NON_COPYABLE (ModMaximizeComponent)
};
} // namespace trv::gui
