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
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;
    juce::AttributedString createFileChooserHeaderText (const juce::String& title,
                                                        const juce::String& instructions) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                         int height) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;
    void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height, const juce::String& text,
                                  juce::ToolbarItemComponent&) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    juce::Font getPopupMenuFont() override;
    int getDefaultScrollbarWidth() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification& position, juce::GroupComponent&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawKeymapChangeButton (juce::Graphics&, int width, int height, juce::Button&,
                                 const juce::String& keyDescription) override;

    // A font of the look's provider of the given type, with the look's default metrics kind.
    juce::Font getProviderFont (int type, float height, const juce::String& style);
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
