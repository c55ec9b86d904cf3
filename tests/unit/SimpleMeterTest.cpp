#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "toolkit/SimpleMeter.h"

#include <chrono>

using namespace widget_testing;

namespace
{
const juce::Colour background (0xff000000), bar (0xff00ff00), peakMarker (0xffff0000), label (0xffffffff);

// A stereo meter 90 by 118, so that each bar is 100 pixels high.
struct MeterFixture : ::testing::Test
{
    MeterFixture()
    {
        meter.backgroundColour = background;
        meter.barColour = bar;
        meter.peakColour = peakMarker;
        meter.labelColour = label;
        meter.setChannelLayout (juce::AudioChannelSet::stereo());
        meter.setSize (90, 118);
        meter.levelSource = [this] { return levels; };
    }

    void tick (std::vector<float> newLevels)
    {
        levels = std::move (newLevels);
        meter.timerCallback();
    }

    // The colour of each pixel row of a bar, top to bottom, at its centre.
    std::vector<juce::Colour> column (size_t channel)
    {
        const auto image = paintToImage (*meter.meters[channel]);
        std::vector<juce::Colour> result;
        for (int y = 0; y < image.getHeight(); ++y)
            result.push_back (image.getPixelAt (4, y));
        return result;
    }

    tsy::gui::SimpleMeter meter;
    std::vector<float> levels;
};

int firstRowOf (const std::vector<juce::Colour>& rows, juce::Colour colour)
{
    const auto it = std::find (rows.begin(), rows.end(), colour);
    return it == rows.end() ? -1 : (int) (it - rows.begin());
}
} // namespace

TEST_F (MeterFixture, BarsAreCentredAtEqualDistancesWithTheirNamesUnderThem)
{
    ASSERT_EQ (meter.meters.size(), 2u);
    EXPECT_EQ (meter.meters[0]->getBounds(), juce::Rectangle<int> (26, 0, 8, 100));
    EXPECT_EQ (meter.meters[1]->getBounds(), juce::Rectangle<int> (56, 0, 8, 100));
    EXPECT_EQ (meter.meters[0]->channelName, "L");
    EXPECT_EQ (meter.meters[1]->channelName, "R");
    EXPECT_TRUE (meter.meters[0]->isOpaque());

    // Each name is drawn in a 30-pixel column centred under its bar.
    const auto image = paintToImage (meter);
    const auto labels = image.getClippedImage ({ 0, 100, 90, 18 });
    EXPECT_TRUE (hasPixelNear (labels.getClippedImage ({ 15, 0, 30, 18 }), label, 40));
    EXPECT_TRUE (hasPixelNear (labels.getClippedImage ({ 45, 0, 30, 18 }), label, 40));
    EXPECT_FALSE (hasPixelNear (labels.getClippedImage ({ 0, 0, 15, 18 }), label, 200));
    EXPECT_FALSE (hasPixelNear (labels.getClippedImage ({ 75, 0, 15, 18 }), label, 200));
}

TEST_F (MeterFixture, BarHeightIsLinearInDecibelsDownToMinus100)
{
    struct Case
    {
        float level;
        int firstBarRow; // -1: no bar at all
        juce::Colour firstColour;
    };
    // A level is its own peak here, so its top 2 rows show the marker; above
    // 0 dB the marker lies outside the bar.
    for (const auto& c : { Case { 1.0f, 0, peakMarker }, Case { 2.0f, 0, bar }, Case { 0.01f, 40, peakMarker },
                           Case { 0.1f, 20, peakMarker }, Case { 0.0f, -1, background }, Case { -0.5f, -1, background } })
    {
        SCOPED_TRACE (c.level);
        meter.setChannelLayout (juce::AudioChannelSet::mono());
        meter.resized();
        tick ({ c.level });
        const auto rows = column (0);
        const auto firstDrawn = std::find_if (rows.begin(), rows.end(), [] (auto colour) { return colour != background; });
        EXPECT_EQ (firstDrawn == rows.end() ? -1 : (int) (firstDrawn - rows.begin()), c.firstBarRow);
        if (c.firstBarRow >= 0)
        {
            EXPECT_EQ (rows[(size_t) c.firstBarRow], c.firstColour);
            EXPECT_EQ (rows[(size_t) c.firstBarRow + 2], bar);
        }
        EXPECT_EQ (rows.back(), c.firstBarRow < 0 ? background : bar);
    }
}

TEST_F (MeterFixture, PeakMarkerHoldsThenFollowsTheLevelDown)
{
    // A hold far longer than the checks between two ticks take, however busy
    // the machine; its end is reached by dating the peak back past it.
    meter.peakHoldSeconds = 60.0f;
    tick ({ 0.1f, 0.1f });
    EXPECT_EQ (meter.meters[0]->peak, 0.1f);
    EXPECT_EQ (firstRowOf (column (0), peakMarker), 20);

    tick ({ 0.0f, 0.01f });
    EXPECT_EQ (meter.meters[0]->peak, 0.1f);
    auto rows = column (0);
    EXPECT_EQ (firstRowOf (rows, bar), -1);
    EXPECT_EQ (firstRowOf (rows, peakMarker), 20);
    EXPECT_EQ (rows[22], background);

    meter.meters[0]->peakTime -= std::chrono::seconds (61);
    tick ({ 0.01f, 0.01f });
    EXPECT_EQ (meter.meters[0]->peak, 0.01f);
    tick ({ 0.001f, 0.001f });
    EXPECT_EQ (meter.meters[0]->peak, 0.001f);

    // A rise to the marker restarts the hold.
    tick ({ 0.5f, 0.5f });
    tick ({ 0.1f, 0.1f });
    EXPECT_EQ (meter.meters[0]->peak, 0.5f);
}

TEST_F (MeterFixture, BarsBeyondTheLevelsAndTicksWithoutSourceChangeNothing)
{
    tick ({ 0.5f, 0.5f });
    tick ({ 0.1f });
    EXPECT_EQ (meter.meters[0]->peak, 0.5f);
    EXPECT_EQ (meter.meters[1]->peak, 0.5f);
    const auto rows = column (1);
    EXPECT_EQ (std::count (rows.begin(), rows.end(), background), (long) rows.size());

    meter.levelSource = nullptr;
    meter.timerCallback();
    EXPECT_EQ (meter.levels, std::vector<float> { 0.1f });
}

TEST (SimpleMeter, WithoutLayoutItHasNoBarsAndPaintsNothing)
{
    tsy::gui::SimpleMeter meter;
    meter.labelColour = label;
    meter.setSize (90, 118);
    EXPECT_EQ (meter.getNumChildComponents(), 0);
    const auto image = paintToImage (meter);
    EXPECT_FALSE (hasPixelNear (image, label, 200));
}
