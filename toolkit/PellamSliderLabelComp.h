#pragma once

#include "toolkit/PellamLook.h"

#include <functional>

namespace tsy::gui
{
// The value label of every slider drawn by the designer looks. By the
// "knob_show_value" mode it copied from its slider it shows the slider's value
// (0), its title (2), or the title with the value appearing for two seconds
// after a change or while the mouse rests on it (any other mode).
class PellamSliderLabelComp : public juce::Label
{
public:
    // Draws the label as a pill and runs the value display.
    class SliderLabelLook : public PellamLook
    {
    public:
        explicit SliderLabelLook (float fontHeightToUse) : fontHeight (fontHeightToUse) {}

        void drawLabel (juce::Graphics&, juce::Label&) override;

        // The value text or the title, by the label's mode and the value display's state.
        juce::String textToShow (const juce::Label&) const;

        // How long the value stays after a change or hover, in milliseconds.
        static constexpr int showValueMs = 2000;

        // Runs a function on the message thread after a delay in milliseconds:
        // JUCE's one-shot timer, or a clock of a test's own.
        std::function<void (int, std::function<void()>)> runAfterDelay = [] (int ms, std::function<void()> f) {
            juce::Timer::callAfterDelay (ms, std::move (f));
        };

        bool showingValue = false;
        juce::String lastText;
        float fontHeight;
    };

    PellamSliderLabelComp (const juce::String& name, juce::String title, juce::String description, float fontHeight);
    ~PellamSliderLabelComp() override;

    juce::String sliderName, sliderTitle, sliderDescription;
    SliderLabelLook look;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE (PellamSliderLabelComp)
};
} // namespace tsy::gui
