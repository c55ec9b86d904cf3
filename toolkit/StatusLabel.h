#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "toolkit/RefreshingComponent.h"

namespace tsy
{
// A one-line status bar that shows a message for a limited time. A text that
// ends in a single "!" is a warning: it never expires, ordinary messages do
// not replace it, and a left click clears it. It has no timer: expiry and
// pending repaints take effect when the owner calls refresh.
class StatusLabel : public RefreshingComponent,
                    public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x1034730,
        textColourId = 0x1034732,
        messageColourId = 0x1034734,
        warningColourId = 0x1034735
    };

    StatusLabel();
    ~StatusLabel() override = default;

    // Sets, replaces or (with an empty text) clears the message.
    void setMessage (const juce::String& text, int displayMs);

    // Shows a warning ("!" is appended) on the status label nearest to a
    // component: the first found among the children of the component's
    // ancestors, from its parent up. Returns false when there is none.
    static bool warnNear (juce::Component& component, const juce::String& text);

    // Clears the message; does not repaint by itself.
    void reset() override;
    void refresh (bool force) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::String message;
    bool isWarning = false;
    std::atomic<bool> active { false };
    juce::uint32 startTime = 0;
    int durationMs = 5000;
    // Distances between the label's edges and its text; the owner sets them
    // and lays the label out again.
    int horizontalInset = 0;
    int verticalInset = 0;
    juce::Font font;
    juce::Rectangle<int> textArea;

private:
    JUCE_DECLARE_NON_COPYABLE (StatusLabel)
};
} // namespace tsy
