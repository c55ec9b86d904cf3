#pragma once

#include "toolkit/Look.h"

#include <array>

#include <vector>

namespace tsy::gui
{
// The designer restyling of the base look that every look the editor installs
// derives from: pill-shaped text editors and labels, shaded knobs, flat
// buttons with a coloured bottom bar, and tighter metrics. Panels pick
// per-widget variations through component properties read at paint time:
// "knob_bi_polar" (sliders) and "hover_colour" (labels).
class PellamLook : public tsy::Look
{
public:
    PellamLook();
    ~PellamLook() override = default;

    Sizes getSizes() const override;
    juce::Rectangle<int> getMetricsRectangle() const override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

protected:
    // The slider text box of this family, with the given label and font heights.
    juce::Label* createPellamSliderTextBox (juce::Slider&, float labelFontHeight, float fontHeight);
    // Draws a horizontal slider's thumb ring of diameter thumbSize with its left edge at tx.
    static void drawThumbRing (juce::Graphics&, juce::Slider&, float tx, float top, float thumbSize);
    // Thumb left edge for a thumb of the given diameter kept inside the track.
    static float thumbLeft (int x, int width, float sliderPos, float thumbSize);
    // True where this family draws a linear slider by its own rules.
    static bool isPlainHorizontal (const juce::Slider&, juce::Slider::SliderStyle);
};

// Icon buttons of the header bar: a hover fill and a separator on the left edge.
class PellamHeaderLook : public PellamLook
{
public:
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
};

// The walk slider: a pill track with a fading motion trail behind the thumb.
class PellamWalkLook : public PellamLook
{
public:
    // The trail kept on the slider under "trail_data".
    struct SliderTrailData : public juce::ReferenceCountedObject
    {
        struct Segment
        {
            float from;
            float to;
            juce::uint32 time;
        };

        std::vector<Segment> segments;
        float lastPosition = -1.0f;

        // The coverage of the trail's dot (0 to 1 per pixel of a square of
        // dotSide pixels), worked out once for each 1/16-pixel step of its
        // left edge. Made anew when the size or the row's fraction changes.
        static constexpr int dotPhases = 16;
        std::array<std::vector<float>, dotPhases> dotCoverage;
        int dotSide = 0;
        float dotSize = 0.0f, dotTop = 0.0f;

        // Scratch of a paint: the light let through by the stacked dots per
        // pixel of the trail's box, and the box's one image.
        std::vector<float> transmittance;
        juce::Image composite;
    };

    // How long a trail segment stays visible, in milliseconds.
    static constexpr juce::uint32 trailLifeMs = 350;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Prunes, extends and paints the trail of a thumb whose left edge is at tx, at time now.
    // Returns the number of segments still alive.
    static size_t paintTrail (juce::Graphics&, SliderTrailData&, juce::Colour trackColour, float tx, float top,
                              float thumbSize, juce::uint32 now);
};

// Text editors with small fixed corners instead of a pill.
class PellamNormalTextEditorLook : public PellamLook
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

// The colour with its alpha multiplied by factor, rounded half to even: disabled widgets draw at half alpha.
juce::Colour scaleAlpha (juce::Colour, float factor);

// A button's area inset by half a pixel, for crisp one-pixel edges.
juce::Rectangle<float> buttonArea (const juce::Component&);

// Fills a button's rounded shape, keeping square corners where the button joins a neighbour.
void fillConnectedRoundedRectangle (juce::Graphics&, const juce::Button&, juce::Rectangle<float> area, float corner);
} // namespace tsy::gui
