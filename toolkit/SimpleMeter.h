#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/BaseComponent.h"

namespace tsy::gui
{
// One vertical level bar per channel of a layout, each with a held-peak
// marker and the channel's short name under it. Every 33 ms it asks its owner
// for the current linear levels, one per channel, and repaints the bars.
class SimpleMeter : public BaseComponent,
                    public juce::Timer
{
public:
    // The bar of one channel; opaque, so its frequent repaints stop at it.
    class Meter : public juce::Component
    {
    public:
        Meter (SimpleMeter& owner, size_t channelIndex, const juce::String& channelName);

        void paint (juce::Graphics& g) override;

        // What a paint of the bar shows, in 1/256 pixel (the finest step the
        // renderer draws): the top of the bar and of the peak marker (-1
        // without a marker). The bar repaints only when it changes.
        struct Shown
        {
            int barTop = -1, peakTop = -1;
            bool operator== (const Shown& other) const { return barTop == other.barTop && peakTop == other.peakTop; }
        };
        Shown getShown() const;

        SimpleMeter& owner;
        size_t channelIndex;
        juce::String channelName;
        float peak = 0.0f;
        std::chrono::steady_clock::time_point peakTime;
        Shown shown { -2, -2 }; // as last repainted; nothing yet
    };

    SimpleMeter();
    ~SimpleMeter() override;

    // Replaces every bar with one per channel of the layout; the next layout places them.
    void setChannelLayout (juce::AudioChannelSet layout);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<std::vector<float>()> levelSource;
    float peakHoldSeconds = 1.0f;
    int barWidth = 8;
    float labelHeight = 18.0f;
    float labelGap = 5.0f;
    juce::Colour barColour, backgroundColour, labelColour, peakColour;
    juce::Font labelFont { juce::FontOptions (14.0f) };
    std::vector<std::unique_ptr<Meter>> meters;
    std::vector<float> levels;
    juce::AudioChannelSet channelLayout;

private:
    JUCE_DECLARE_NON_COPYABLE (SimpleMeter)
};
} // namespace tsy::gui
