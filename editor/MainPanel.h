#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/AnimatePanel.h"
#include "editor/EffectsPanel.h"
#include "editor/OutputPanel.h"
#include "editor/PanelButton.h"
#include "editor/ScenePanel.h"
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
// slide in and out around it, and the status line at the bottom.
class MainPanel : public tsy::BaseComponent
{
public:
    explicit MainPanel (trv::TravulonProcessor& processor);
    ~MainPanel() override;

    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;

    void toggleAnimatePanel();
    void toggleEffectsPanel();
    void toggleExpandMode();

    // Shows the catalogue help of the component under the mouse in the status line.
    void showHoverHelp (juce::Component* component);

    // The radial backdrop with a dot grid; run on the background's image cache.
    void paintBackground (juce::Graphics& g);

    trv::TravulonProcessor& processor;
    tsy::OverlayManager overlayManager { *this };
    // Slot of the header bar: the frame lays it out until its panel fills it.
    juce::Component headerBar;
    ScenePanel scenePanel;
    tsy::StatusLabel statusLabel;
    AnimatePanel animatePanel;
    EffectsPanel effectsPanel;
    OutputPanel outputPanel;
    tsy::gui::GenericComponent background;
    juce::Component* lastHoveredComponent = nullptr;
    std::unique_ptr<PanelButton> animateButton;
    std::unique_ptr<PanelButton> expandButton;
    std::unique_ptr<PanelButton> effectsButton;
    tsy::PanelSlideTravulon animateSlide { animatePanel, tsy::PanelSlideTravulon::fromLeft };
    tsy::PanelSlideTravulon effectsSlide { effectsPanel, tsy::PanelSlideTravulon::fromRight };
    tsy::PanelSlideTravulon outputSlide { outputPanel, tsy::PanelSlideTravulon::fromBottom };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
} // namespace trv::gui
