/*
 * Draws a slider's label as a filled pill holding either the value text or the title. A change of
 * value is noticed while painting, by comparing the label's text with the text of the previous
 * paint. That paint, or one under the mouse, switches to the value and starts a delayed callback,
 * which switches back and repaints. The component owns the look it draws with, so it installs the
 * look on construction and detaches it on destruction.
 */
#include "toolkit/PellamSliderLabelComp.h"

#include "toolkit/BaseComponent.h"

namespace tsy::gui
{
PellamSliderLabelComp::PellamSliderLabelComp (const juce::String& name, juce::String title, juce::String description,
                                              float fontHeight)
    : juce::Label (name, {}),
      sliderName (name),
      sliderTitle (std::move (title)),
      sliderDescription (std::move (description)),
      look (fontHeight)
{
    setName (sliderName);
    setTitle (sliderTitle);
    setDescription (sliderDescription);
    setLookAndFeel (&look);
}

PellamSliderLabelComp::~PellamSliderLabelComp()
{
    // The look is a member and is destroyed before the juce::Label base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

juce::TextEditor* PellamSliderLabelComp::createEditorComponent()
{
    auto* editor = createSliderLabelEditor (*this, sliderName, sliderTitle, sliderDescription);
    // Text typed into the pill starts clear of its rounded left end.
    editor->setIndents (5, 0);
    return editor;
}

juce::String PellamSliderLabelComp::SliderLabelLook::textToShow (const juce::Label& label) const
{
    // Only the low byte of the mode counts.
    switch ((juce::uint8) getShowValueMode (label))
    {
        case 0:  return label.getText();
        case 2:  return label.getTitle();
        default: return showingValue ? label.getText() : label.getTitle();
    }
}

void PellamSliderLabelComp::SliderLabelLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    // The radius is half the height, so a label 20 pixels high gets corners of 10 and its ends
    // become half circles.
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), (float) label.getHeight() / 2.0f);

    const auto text = label.getText();
    // lastText is empty before the first paint, so the text a label starts with does not count as
    // a change.
    const bool changed = text != lastText && lastText.isNotEmpty();
    lastText = text;
    const bool hovered = label.isMouseOver (false);

    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        // No second delay starts while the value is showing, so a further change does not extend
        // the period. If the mouse is still over the label when the callback repaints, that paint
        // starts a new one.
        if ((changed || hovered) && ! showingValue)
        {
            showingValue = true;
            // The look lives inside the label, so the label's safe pointer guards both.
            runAfterDelay (showValueMs, [this, safe = juce::Component::SafePointer<juce::Label> (&label)] {
                if (safe == nullptr)
                    return;
                showingValue = false;
                safe->repaint();
            });
        }

        const auto factor = label.isEnabled() ? 1.0f : 0.5f;
        g.setColour (scaleAlpha (label.findColour (juce::Label::textColourId), factor));
        g.setFont (getLookFont (fontHeight, {}, 0.0f));

        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
        g.drawText (textToShow (label), area, label.getJustificationType(), false);
        g.setColour (scaleAlpha (label.findColour (juce::Label::outlineColourId), factor));
    }

    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
}
} // namespace tsy::gui
