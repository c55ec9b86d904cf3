/*
 * Keeps one message with its warning flag and start time, and draws it while active is set. A new
 * message passes through resized, which recomputes the text area and forces a refresh; later
 * refresh calls expire ordinary messages by comparing times. Expiry ends the display but keeps the
 * text, whereas reset drops both.
 */
#include "toolkit/StatusLabel.h"

namespace tsy
{
StatusLabel::StatusLabel() : font (withDefaultMetrics (juce::FontOptions (14.0f)))
{
    setFallbackColour (*this, backgroundColourId, juce::Colour (0xff000000));
    setFallbackColour (*this, textColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (*this, messageColourId, juce::Colour (0xff0000ff));
    setFallbackColour (*this, warningColourId, juce::Colour (0xffff0000));
}

bool StatusLabel::warnNear (juce::Component& component, const juce::String& text)
{
    for (auto* ancestor = component.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        for (auto* child : ancestor->getChildren())
            if (auto* label = dynamic_cast<StatusLabel*> (child))
            {
                // The text should arrive without its own closing "!", since a doubled one would
                // make this an ordinary message. The 5000 ms do not limit a warning.
                label->setMessage (text + "!", 5000);
                label->repaint();
                return true;
            }
    return false;
}

void StatusLabel::setMessage (const juce::String& text, int displayMs)
{
    // Repeating the current text returns here and does not restart its display time.
    if (text == message)
        return;

    const bool warning = text.endsWithChar ('!') && ! text.endsWith ("!!");
    // Only another warning (or a click, or reset) takes a warning away.
    if (! warning && isWarning)
        return;

    isWarning = warning;

    // A doubled "!" shows as one in an ordinary message.
    const auto shown = text.endsWith ("!!") ? text.dropLastCharacters (1) : text;
    if (shown.isNotEmpty())
    {
        message = shown;
        durationMs = displayMs;
        startTime = juce::Time::getApproximateMillisecondCounter();
        active.exchange (true);
    }
    else
    {
        durationMs = 0;
        message.clear();
        active.exchange (false);
    }

    resized();
}

void StatusLabel::reset()
{
    // Emptying the text also lets the same message be set again, which setMessage would otherwise
    // ignore as a repeat.
    message.clear();
    isWarning = false;
    active.exchange (false);
    durationMs = 0;
}

void StatusLabel::refresh (bool force)
{
    if (force)
        markDirty();

    const auto now = juce::Time::getApproximateMillisecondCounter();
    // The text stays in message after it expires, so setting it again changes nothing.
    if (active.load() && ! isWarning && static_cast<juce::int32> (now - startTime) > durationMs)
    {
        active.exchange (false);
        markDirty();
    }

    if (dirty.load())
        repaint();
}

void StatusLabel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    if (active.load() && isWarning)
    {
        reset();
        markDirty();
    }
}

void StatusLabel::paint (juce::Graphics& g)
{
    // Only the dirty state is cleared here; the message stays.
    RefreshingComponent::reset();

    const bool showing = active.load();
    auto textColour = findColour (showing ? messageColourId : textColourId);
    if (isWarning)
        textColour = findColour (warningColourId);

    g.fillAll (findColour (backgroundColourId));
    g.setColour (textColour);
    g.setFont (font);

    if (showing)
        g.drawText (message, textArea.toFloat(), juce::Justification::left, true);
}

void StatusLabel::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 2 * horizontalInset, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2 * verticalInset, 0);
    // Limiting the gap to the inner width keeps the text width from going negative in a very
    // narrow label. With a width of 100, an inset of 4 and a gap of 6, the text starts at 10 and
    // is 86 wide.
    const auto gap = juce::jmin (sizes.gap, innerWidth);
    textArea = { horizontalInset + gap, verticalInset, innerWidth - gap, innerHeight };
    refresh (true);
}
} // namespace tsy
