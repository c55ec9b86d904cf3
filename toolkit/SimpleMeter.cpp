/*
 * A timer tick pulls fresh levels from levelSource into the shared levels vector, updates each
 * bar's held peak and repaints the bars whose picture would differ. Each bar's paint then reads
 * its level back through its owner, so a tick and the paint after it agree. The bars are child
 * components owned by the meters vector, while the parent paints just the names beneath them.
 */
#include "toolkit/SimpleMeter.h"

#include <cmath>

namespace tsy::gui
{
namespace
{
// The bars are linear in dB from -100 at the bottom to 0 at the top.
float toDecibels (float level)
{
    return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -100.0f;
}

float meterBarTop (float level, float height)
{
    return -toDecibels (level) * height / 100.0f;
}
} // namespace

SimpleMeter::Meter::Meter (SimpleMeter& meterOwner, size_t index, const juce::String& name)
    : owner (meterOwner), channelIndex (index), channelName (name), peakTime (std::chrono::steady_clock::now())
{
    setOpaque (true);
}

SimpleMeter::Meter::Shown SimpleMeter::Meter::getShown() const
{
    if (channelIndex >= owner.levels.size())
        return {};
    const auto h = (float) getHeight();
    const auto level = owner.levels[channelIndex];
    return { juce::roundToInt (meterBarTop (level, h) * 256.0f), level <= peak ? juce::roundToInt (meterBarTop (peak, h) * 256.0f) : -1 };
}

void SimpleMeter::Meter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The component is opaque and must cover its whole area, so this fill comes before the return
    // for a channel without a level.
    g.fillAll (owner.backgroundColour);

    if (channelIndex >= owner.levels.size())
        return;

    const auto level = owner.levels[channelIndex];
    const auto y = meterBarTop (level, h);
    g.setColour (owner.barColour);
    g.fillRect (0.0f, y, w, juce::jmax (h - y, 0.0f));

    // While the level is above the held peak the bar itself is the peak.
    if (level <= peak)
    {
        g.setColour (owner.peakColour);
        g.fillRect (0.0f, meterBarTop (peak, h), w, 2.0f);
    }
}

SimpleMeter::SimpleMeter()
{
    startTimer (33);
}

SimpleMeter::~SimpleMeter()
{
    // The callback walks the meters, so it stops before they are destroyed.
    stopTimer();
    meters.clear();
}

void SimpleMeter::setChannelLayout (juce::AudioChannelSet layout)
{
    channelLayout = layout;
    meters.clear();

    for (int i = 0; i < layout.size(); ++i)
    {
        const auto name = juce::AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (i));
        meters.push_back (std::make_unique<Meter> (*this, (size_t) i, name));
        addAndMakeVisible (*meters.back());
    }
}

void SimpleMeter::timerCallback()
{
    if (! levelSource)
        return;

    levels = levelSource();
    const auto now = std::chrono::steady_clock::now();
    const auto holdMs = (double) peakHoldSeconds * 1000.0;

    for (auto& meter : meters)
    {
        if (meter->channelIndex >= levels.size())
            continue;

        const auto level = levels[meter->channelIndex];
        // Equality counts too, so a steady level keeps renewing the hold time. When the hold runs
        // out, peakTime stays old, which lets the marker keep falling without a new wait.
        if (level >= meter->peak)
        {
            meter->peak = level;
            meter->peakTime = now;
        }
        else
        {
            const auto heldMs = std::chrono::duration_cast<std::chrono::nanoseconds> (now - meter->peakTime).count() / 1000000;
            // Once the hold is over the marker follows the level down at every
            // tick, until the level reaches it again and restarts the hold.
            if ((double) heldMs > holdMs)
                meter->peak = level;
        }

        // Ticks that change nothing on screen (silence, a steady level) repaint nothing.
        const auto shown = meter->getShown();
        if (! (shown == meter->shown))
        {
            meter->shown = shown;
            meter->repaint();
        }
    }
}

void SimpleMeter::resized()
{
    if (meters.empty())
        return;

    // One more gap than there are bars leaves equal space at both ends: two bars in a width of 90
    // are centred at 30 and 60.
    const auto spacing = (float) getWidth() / (float) (meters.size() + 1);
    const auto barHeight = juce::roundToInt ((float) getHeight() - labelHeight);

    for (size_t i = 0; i < meters.size(); ++i)
    {
        const auto left = juce::roundToInt ((float) (i + 1) * spacing - (float) barWidth * 0.5f);
        meters[i]->setBounds (left, 0, barWidth, barHeight);
    }
}

void SimpleMeter::paint (juce::Graphics& g)
{
    if (meters.empty())
        return;

    // Must match the spacing in resized. Each label is one spacing wide and centred on its bar, so
    // neighbouring labels meet without overlapping.
    const auto spacing = (float) getWidth() / (float) (meters.size() + 1);
    const auto labelWidth = juce::roundToInt (spacing);
    g.setColour (labelColour);
    g.setFont (labelFont);

    for (const auto& meter : meters)
    {
        const auto top = (float) meter->getBottom() + labelGap;
        const auto height = juce::roundToInt ((float) getHeight() - top);
        const auto centre = meter->getX() + meter->getWidth() / 2;
        const auto left = juce::roundToInt ((float) centre - spacing / 2.0f);
        g.drawText (meter->channelName, juce::Rectangle<int> (left, juce::roundToInt (top), labelWidth, height),
                    juce::Justification::centredBottom, true);
    }
}
} // namespace tsy::gui
