#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/MainPanel.h"
#include "toolkit/DefaultLook.h"
#include "toolkit/ProductLook.h"

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
// The plug-in's editor window: a resizable frame around the main panel that
// remembers its size in the processor.
class TravulonEditor : public juce::AudioProcessorEditor
{
public:
    explicit TravulonEditor (trv::TravulonProcessor& processor);
    ~TravulonEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& component) override;
    // The pointer entering or leaving the editor or any of its children.
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // Keeps JUCE's resizable corner a square grip of a fixed size at the
    // parent's bottom-right.
    class CornerResizer : public juce::ComponentListener
    {
    public:
        explicit CornerResizer (int gripSize) : size (gripSize) {}
        void componentMovedOrResized (juce::Component& corner, bool wasMoved, bool wasResized) override;

    private:
        int size;
    };

    static constexpr int gripSize = 40;

private:
    trv::TravulonProcessor& processor;
    // The instances' shared look is JUCE's default while any editor is open;
    // made first, so that everything built below is built under it.
    tsy::DefaultLook<Look>::Installation lookInstalled;
    trv::PluginState::View stateView;
    MainPanel mainPanel;
    // Shows a control's tip after 700 ms of hovering. It polls the pointer's
    // position on two timers (its own and the desktop's), each poll a round
    // trip to the window system, so it exists only while the pointer is over
    // the editor.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<CornerResizer> cornerResizer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TravulonEditor)
};
} // namespace trv::gui
