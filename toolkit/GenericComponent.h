/*
 * Lets an owner assemble a widget without writing a subclass: JUCE calls the virtual overrides,
 * and each passes its call to the function of the same event.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tsy::gui
{
// A component whose painting, layout and mouse handling its owner supplies as
// functions; an unset function leaves that event unhandled.
class GenericComponent : public juce::Component
{
public:
    GenericComponent() = default;
    ~GenericComponent() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // Runs inside JUCE's paint call, so the Graphics reference must not be kept afterwards.
    std::function<void (juce::Graphics&)> onPaint;
    // Assigning this lays nothing out by itself; if the bounds were set earlier, call resized()
    // once.
    std::function<void()> onResized;
    // Event positions are relative to this component.
    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (const juce::MouseEvent&)> onMouseUp;
    std::function<void (const juce::MouseEvent&)> onMouseMove;
    std::function<void (const juce::MouseEvent&)> onMouseDrag;
    std::function<void (const juce::MouseEvent&)> onMouseEnter;
    std::function<void (const juce::MouseEvent&)> onMouseExit;

private:
    JUCE_DECLARE_NON_COPYABLE (GenericComponent)
};
} // namespace tsy::gui
