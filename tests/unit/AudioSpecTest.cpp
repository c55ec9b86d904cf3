/*
 * Checks the speaker places derived from a channel set, the rules for a usable audio specification
 * and the list of accepted output layouts. The layout tests share one helper that builds a layout
 * and compares it with a table, channel by channel in the order of the set. The specification
 * tests then put such layouts together with a rate and a block size.
 */
#include <gtest/gtest.h>

#include "dsp/AudioSpec.h"

using tsy::dsp::AudioSpec;
using tsy::dsp::SpeakerInfo;
using tsy::dsp::SpeakerLayout;
using CT = juce::AudioChannelSet::ChannelType;

namespace
{
// Starts from an empty layout each time, so nothing of an earlier set can show through.
SpeakerLayout layoutOf (const juce::AudioChannelSet& set)
{
    SpeakerLayout layout;
    tsy::dsp::buildSpeakerLayout (layout, set);
    return layout;
}

struct Expected
{
    // An int and not the enum, because discrete channels are written as discreteChannel0 plus an
    // offset.
    int type;
    // x runs from -1 at the left to 1 at the right, y from -1 at the rear to 1 at the front, and z
    // is 1 for the top speakers.
    float x, y, z;
    // False in these tables only for the LFE, which has a place but does not count as a regular
    // speaker.
    bool regular;
};

void expectSpeakers (const juce::AudioChannelSet& set, std::initializer_list<Expected> expected)
{
    const auto layout = layoutOf (set);
    // The loop indexes the speakers by the table's length, so a different size must stop the
    // helper here.
    ASSERT_EQ (layout.speakers.size(), expected.size()) << set.getDescription();
    EXPECT_EQ (layout.channelSet, set);

    int index = 0;
    for (const auto& e : expected)
    {
        const auto& s = layout.speakers[(size_t) index];
        SCOPED_TRACE (set.getDescription() + " channel " + juce::String (index));
        EXPECT_EQ (s.channelType, e.type);
        EXPECT_FLOAT_EQ (s.x, e.x);
        EXPECT_FLOAT_EQ (s.y, e.y);
        EXPECT_FLOAT_EQ (s.z, e.z);
        EXPECT_EQ (s.isRegular, e.regular);
        // The index is the channel's place in the set and counts the LFE too: in 5.1 the left
        // surround has index 4.
        EXPECT_EQ (s.channelIndex, index);
        ++index;
    }
}
} // namespace

TEST (SpeakerLayout, MonoAndStereo)
{
    expectSpeakers (juce::AudioChannelSet::mono(), { { CT::centre, 0, 1, 0, true } });
    expectSpeakers (juce::AudioChannelSet::stereo(), { { CT::left, -1, 1, 0, true }, { CT::right, 1, 1, 0, true } });
}

TEST (SpeakerLayout, FivePointOneHasOneIrregularLfe)
{
    // The LFE shares the place 0, 1, 0 with the centre, so the two differ only in type and in the
    // regular flag.
    expectSpeakers (juce::AudioChannelSet::create5point1(),
                    { { CT::left, -1, 1, 0, true },
                      { CT::right, 1, 1, 0, true },
                      { CT::centre, 0, 1, 0, true },
                      { CT::LFE, 0, 1, 0, false },
                      { CT::leftSurround, -1, -1, 0, true },
                      { CT::rightSurround, 1, -1, 0, true } });
}

TEST (SpeakerLayout, SevenPointOnePointFour)
{
    // The rear surrounds come after the top speakers, at indices 10 and 11, because the order
    // follows the channel set and not the height.
    expectSpeakers (juce::AudioChannelSet::create7point1point4(),
                    { { CT::left, -1, 1, 0, true },
                      { CT::right, 1, 1, 0, true },
                      { CT::centre, 0, 1, 0, true },
                      { CT::LFE, 0, 1, 0, false },
                      { CT::leftSurroundSide, -1, 0, 0, true },
                      { CT::rightSurroundSide, 1, 0, 0, true },
                      { CT::topFrontLeft, -1, 1, 1, true },
                      { CT::topFrontRight, 1, 1, 1, true },
                      { CT::topRearLeft, -1, -1, 1, true },
                      { CT::topRearRight, 1, -1, 1, true },
                      { CT::leftSurroundRear, -1, -1, 0, true },
                      { CT::rightSurroundRear, 1, -1, 0, true } });
}

TEST (SpeakerLayout, NinePointOnePointSixBothForms)
{
    // The ITU form has the centre pair on the side line, the Atmos form a wide pair.
    expectSpeakers (juce::AudioChannelSet::create9point1point6ITU(),
                    { { CT::left, -1, 1, 0, true },
                      { CT::right, 1, 1, 0, true },
                      { CT::centre, 0, 1, 0, true },
                      { CT::LFE, 0, 1, 0, false },
                      { CT::leftSurround, -1, -1, 0, true },
                      { CT::rightSurround, 1, -1, 0, true },
                      { CT::leftCentre, -0.5f, 0, 0, true },
                      { CT::rightCentre, 0.5f, 0, 0, true },
                      { CT::leftSurroundSide, -1, 0, 0, true },
                      { CT::rightSurroundSide, 1, 0, 0, true },
                      { CT::topFrontLeft, -1, 1, 1, true },
                      { CT::topFrontRight, 1, 1, 1, true },
                      { CT::topRearLeft, -1, -1, 1, true },
                      { CT::topRearRight, 1, -1, 1, true },
                      { CT::topSideLeft, -1, 0, 1, true },
                      { CT::topSideRight, 1, 0, 1, true } });

    // Only the wide pair is of interest here, so the speaker is looked up by type instead of
    // listing all 16.
    const auto atmos = layoutOf (juce::AudioChannelSet::create9point1point6());
    ASSERT_EQ (atmos.speakers.size(), 16u);
    const auto wide = std::find_if (atmos.speakers.begin(), atmos.speakers.end(),
                                    [] (const SpeakerInfo& s) { return s.channelType == CT::wideLeft; });
    // Must come before the iterator is read, as the end iterator points to no speaker.
    ASSERT_NE (wide, atmos.speakers.end());
    EXPECT_FLOAT_EQ (wide->x, -1.0f);
    // The wide speaker stands on the left wall between the front corner at y = 1 and the side
    // speaker at y = 0.
    EXPECT_FLOAT_EQ (wide->y, 0.68f);
}

TEST (SpeakerLayout, EdgeCases)
{
    // A set without channels gives an empty layout and no placeholder speaker.
    EXPECT_TRUE (layoutOf (juce::AudioChannelSet::disabled()).speakers.empty());

    // Channel types without a fixed place sit at the centre, regular.
    expectSpeakers (juce::AudioChannelSet::discreteChannels (2),
                    { { CT::discreteChannel0, 0, 0, 0, true }, { CT::discreteChannel0 + 1, 0, 0, 0, true } });

    // Rebuilding replaces what the layout held.
    auto layout = layoutOf (juce::AudioChannelSet::create7point1point4());
    // Goes from twelve speakers to two: entries left over from the first build would make the
    // comparison fail.
    tsy::dsp::buildSpeakerLayout (layout, juce::AudioChannelSet::stereo());
    EXPECT_EQ (layout, layoutOf (juce::AudioChannelSet::stereo()));
}

TEST (AudioSpec, SampleRateNeverBelowOneAndPlaceholderIsUnusable)
{
    // Rates below one are raised to one, so 0 and -5 both become 1, while 1 and 48000 are kept.
    // Code that divides by the rate therefore never meets zero.
    for (auto [given, stored] : { std::pair { 0.0, 1.0 }, { -5.0, 1.0 }, { 1.0, 1.0 }, { 48000.0, 48000.0 } })
        EXPECT_EQ (AudioSpec (given, 64, {}, {}).sampleRate, stored) << given;

    // A default specification already has a rate and a block size of one, so its missing speakers
    // are what makes it unusable.
    const AudioSpec placeholder;
    EXPECT_EQ (placeholder.sampleRate, 1.0);
    EXPECT_EQ (placeholder.blockSize, 1);
    EXPECT_FALSE (placeholder.isUsable());

    const AudioSpec real (48000.0, 256, layoutOf (juce::AudioChannelSet::mono()), layoutOf (juce::AudioChannelSet::stereo()));
    EXPECT_TRUE (real.isUsable());
    // Outputs alone are not enough: the same rate and block size become unusable without input
    // speakers.
    EXPECT_FALSE (AudioSpec (48000.0, 256, {}, layoutOf (juce::AudioChannelSet::stereo())).isUsable());

    AudioSpec copy;
    // Assigns over an existing specification, which must take both layouts along.
    copy = real;
    EXPECT_EQ (copy.outputs, real.outputs);
    EXPECT_EQ (copy.inputs.speakers.size(), 1u);
}

TEST (AcceptedOutputLayouts, ExactlyTheThirtyOneSets)
{
    // The order matters too, since the descriptions are compared position by position.
    const char* expected[] = {
        "Mono", "Stereo", "LCR", "LCRS", "5.0 Surround", "5.0.2 Surround", "5.0.4 Surround", "5.1 Surround",
        "5.1.2 Surround", "5.1.4 Surround", "6.0 Surround", "6.0 (Music) Surround", "6.1 Surround",
        "6.1 (Music) Surround", "7.0 Surround", "7.0 Surround SDDS", "7.0.2 Surround", "7.0.4 Surround",
        "7.0.6 Surround", "7.1 Surround SDDS", "7.1.2 Surround", "7.1.4 Surround", "7.1.6 Surround",
        "9.0.4 Surround (Atmos)", "9.0.4 Surround (ITU)", "9.0.6 Surround (Atmos)", "9.0.6 Surround (ITU)",
        "9.1.4 Surround (Atmos)", "9.1.4 Surround (ITU)", "9.1.6 Surround (Atmos)", "9.1.6 Surround (ITU)",
    };
    const auto& layouts = tsy::dsp::getAcceptedOutputLayouts();
    // Without equal sizes the loop could read past the end of the expected names.
    ASSERT_EQ (layouts.size(), std::size (expected));
    for (size_t i = 0; i < layouts.size(); ++i)
    {
        EXPECT_EQ (layouts[i].getDescription(), expected[i]);
        // Each accepted set must also yield speakers, as a specification without outputs could not
        // be used.
        EXPECT_FALSE (layoutOf (layouts[i]).speakers.empty());
        EXPECT_TRUE (tsy::dsp::isAcceptedOutputLayout (layouts[i]));
    }

    using S = juce::AudioChannelSet;
    // Plain 7.1 is refused although its SDDS form and 7.1.2 are accepted, so a matching channel
    // count is not enough.
    for (const auto& rejected : { S::create7point1(), S::createLRS(), S::quadraphonic(), S::pentagonal(), S::hexagonal(),
                                  S::octagonal(), S::ambisonic (1), S::discreteChannels (4), S::disabled() })
        EXPECT_FALSE (tsy::dsp::isAcceptedOutputLayout (rejected)) << rejected.getDescription();
}
