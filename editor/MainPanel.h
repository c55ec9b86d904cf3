#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/AboutPanel.h"
#include "editor/AnimatePanel.h"
#include "editor/EffectsPanel.h"
#include "editor/HeaderBar.h"
#include "editor/OutputPanel.h"
#include "editor/PanelButton.h"
#include "editor/ScenePanel.h"
#include "services/VersionChecker.h"
#include "toolkit/BaseComponent.h"
#include "toolkit/GenericComponent.h"
#include "toolkit/OverlayManager.h"
#include "toolkit/PanelSlideTravulon.h"
#include "toolkit/StatusLabel.h"

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
// The editor's only content component: it owns every panel and lays them out
// in a fixed frame — header, toggle row, scene in the middle, side panels that
// slide in and out around it, and the status line at the bottom. It also
// holds the editor's share of the version checker and shows its news in the
// about panel.
class MainPanel : public tsy::BaseComponent, public juce::ChangeListener
{
public:
    explicit MainPanel (trv::TravulonProcessor& processor);
    ~MainPanel() override;

    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;

    void toggleAnimatePanel();
    void toggleEffectsPanel();
    void toggleExpandMode();

    // Refreshes the about panel's update notice from the version checker; true
    // when a newer version is published and the user has not dismissed it.
    bool updateUpdateNotice();
    // The about box's close action: hides the about panel.
    void closeAboutPanel();
    // The notice's dismiss action: remembers the published version so that it
    // is not announced again, then hides the about panel.
    void dismissUpdate();
    // Shows the about panel when a check finds a version to announce.
    void updateGui();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Shows the catalogue help of the component under the mouse in the status line.
    void showHoverHelp (juce::Component* component);

    // The radial backdrop with a dot grid; run on the background's image cache.
    void paintBackground (juce::Graphics& g);

    trv::TravulonProcessor& processor;
    std::shared_ptr<tsy::VersionChecker> versionChecker;
    tsy::OverlayManager overlayManager { *this };
    HeaderBar headerBar { processor, *this };
    ScenePanel scenePanel;
    tsy::StatusLabel statusLabel;
    AnimatePanel animatePanel;
    EffectsPanel effectsPanel;
    OutputPanel outputPanel;
    tsy::gui::GenericComponent background;
    // A hidden child over the whole panel until the header's about button or
    // a version to announce shows it.
    AboutPanel aboutPanel;
    juce::Component* lastHoveredComponent = nullptr;
    std::unique_ptr<PanelButton> animateButton;
    std::unique_ptr<PanelButton> expandButton;
    std::unique_ptr<PanelButton> effectsButton;
    tsy::PanelSlideTravulon animateSlide { animatePanel, tsy::PanelSlideTravulon::fromLeft };
    tsy::PanelSlideTravulon effectsSlide { effectsPanel, tsy::PanelSlideTravulon::fromRight };
    tsy::PanelSlideTravulon outputSlide { outputPanel, tsy::PanelSlideTravulon::fromBottom };

private:
    // The application properties that hold "dismissedVersion": the checker's.
    juce::ApplicationProperties* checkerProperties();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
} // namespace trv::gui
