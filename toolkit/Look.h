#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/ColourPalette.h"
#include "toolkit/Fonts.h"

namespace tsy
{
// Base of the shared look-and-feel family: it maps the theme palette onto the
// colour ids of JUCE's widgets and of the system's own widgets, hands out the
// layout metrics that drawing code and panels read, and gives every text its
// font through a font provider.
class Look : public juce::LookAndFeel_V4
{
public:
    // Layout metrics. Drawing code asks getSizes() at every call, so a derived
    // look restyles every widget by returning other values.
    struct Sizes
    {
        juce::int32 gap;              // 0: spacing and inner insets
        juce::int32 margin;           // 1: outer margins
        juce::int32 controlHeight;    // 2: height of single-line controls
        juce::int32 controlWidth;     // 3: width of small controls
        juce::int32 separatorWidth;   // 4
        juce::int32 spare;            // 5: carried for derived looks
        juce::int32 sliderThickness;  // 6
        juce::int32 outlineThickness; // 7
        juce::int32 scrollbarWidth;   // 8
        float textHeight;             // 9
        float cornerSize;             // 10: corner size of rounded shapes
        float highlightAmount;        // 11: brightening of hovered, pressed or focused widgets
    };

    Look();
    ~Look() override = default;

    virtual Sizes getSizes() const;
    virtual juce::Rectangle<int> getMetricsRectangle() const;
    virtual void drawComboBoxBody (juce::Graphics& g, int width, int height, bool isPopupShowing, juce::ComboBox& box);
    virtual Fonts& getFonts();

    // Sets the look's colour of every widget colour id from the palette.
    void applyPalette();

    // The ordinary-text font of the look's provider, with the look's metrics kind.
    juce::FontOptions getDefaultFont (float height, const juce::String& style);
    // The panels' text font: a height below 0 means 16; the height is a point height.
    juce::Font getLookFont (float height, const juce::String& style, float kerning);

    // Slider drawing (LookSliders.cpp).
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // ---- Buttons, menus, window parts, windows and text (LookButtons.cpp, LookWindows.cpp) ----
    // ---- end of buttons, menus, window parts, windows and text ----

    ColourPalette palette;
    Fonts fonts;

private:
    JUCE_DECLARE_NON_COPYABLE (Look)
};

// The text box of a slider: its text editor takes the slider's name, title and description.
class SliderLabelComp : public juce::Label
{
public:
    SliderLabelComp (const juce::String& name, const juce::String& title, const juce::String& description);

    juce::String sliderName, sliderTitle, sliderDescription;

protected:
    juce::TextEditor* createEditorComponent() override;
};

// A slider label's text editor: centred, in the label's font and explicit
// colours, answering to the slider's name, title and description.
juce::TextEditor* createSliderLabelEditor (juce::Label& label, const juce::String& name, const juce::String& title,
                                           const juce::String& description);
} // namespace tsy
