#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
// The editor's only content component; its panels arrive with the editor.
class MainPanel : public juce::Component
{
public:
    explicit MainPanel (trv::TravulonProcessor& processor);
    ~MainPanel() override;

private:
    trv::TravulonProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
} // namespace trv::gui
