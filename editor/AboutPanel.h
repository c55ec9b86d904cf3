#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/AboutComponent.h"
#include "toolkit/BaseComponent.h"

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
// Shows the file selected in the system's file browser; does nothing and
// gives false when there is no such file. Whether a browser opened is not known.
bool revealInFileBrowser (const juce::File& file);

// The editor's information screen: the about box with the product's texts,
// logo and badge, the homepage, log-folder and close buttons, and the update
// notice that the main panel fills in from the version checker.
class AboutPanel : public tsy::BaseComponent
{
public:
    explicit AboutPanel (trv::TravulonProcessor& processor);
    ~AboutPanel() override;

    void resized() override;

    // The log-folder button's action: shows the processor's current log file.
    void openLogFolder();

    trv::TravulonProcessor& processor;
    tsy::AboutComponent aboutBox;

private:
    JUCE_DECLARE_NON_COPYABLE (AboutPanel)
};
} // namespace trv::gui
