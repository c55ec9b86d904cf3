#include <gtest/gtest.h>

#include "dsp/SpeakerPanner.h"

using tsy::dsp::LayeredPanner;
using tsy::dsp::SpeakerLayout;

namespace
{
LayeredPanner pannerFor (const juce::AudioChannelSet& set)
{
    SpeakerLayout layout;
    tsy::dsp::buildSpeakerLayout (layout, set);
    LayeredPanner panner;
    panner.prepare (layout);
    return panner;
}

// Expected gains by channel index; every channel not listed must be 0.
void expectGains (const LayeredPanner& panner, std::map<int, float> expected)
{
    const auto& gains = panner.getGains();
    for (size_t ch = 0; ch < gains.size(); ++ch)
    {
        const auto found = expected.find ((int) ch);
        EXPECT_NEAR (gains[ch], found == expected.end() ? 0.0f : found->second, 1e-6f) << "channel " << ch;
    }
}

std::vector<int> channelsOf (const tsy::dsp::PannerBase<float>& axis)
{
    std::vector<int> result;
    for (const auto& s : axis.activeSpeakers)
        result.push_back (s.channelIndex);
    return result;
}

// 7.1.4 channel indices: L R C LFE Lss Rss Tfl Tfr Trl Trr Lrs Rrs.
enum { L, R, C, LFE, Lss, Rss, Tfl, Tfr, Trl, Trr, Lrs, Rrs };
} // namespace

TEST (SpeakerPanner, SevenOneFourLayersAndRows)
{
    const auto panner = pannerFor (juce::AudioChannelSet::create7point1point4());
    EXPECT_EQ (panner.getLfeIndex(), LFE);

    const auto& ear = panner.getLowerLayer();
    ASSERT_EQ (ear.rows.size(), 3u);
    EXPECT_EQ (ear.positions, (std::vector<float> { -1.0f, 0.0f, 1.0f }));
    EXPECT_EQ (channelsOf (ear.rows[0]), (std::vector<int> { Lrs, Rrs }));
    EXPECT_EQ (channelsOf (ear.rows[1]), (std::vector<int> { Lss, Rss }));
    EXPECT_EQ (channelsOf (ear.rows[2]), (std::vector<int> { L, C, R }));
    EXPECT_EQ (ear.rows[2].centreIndex, 1);

    const auto& top = panner.getUpperLayer();
    ASSERT_EQ (top.rows.size(), 2u);
    EXPECT_EQ (channelsOf (top.rows[0]), (std::vector<int> { Trl, Trr }));
    EXPECT_EQ (channelsOf (top.rows[1]), (std::vector<int> { Tfl, Tfr }));
}

TEST (SpeakerPanner, SevenOneFourGainsAtReferencePositions)
{
    auto panner = pannerFor (juce::AudioChannelSet::create7point1point4());

    panner.setPosition (0, 1, 0, false);
    expectGains (panner, { { C, 1.0f } });

    panner.setCenter (0.5f);
    expectGains (panner, { { C, 0.5f }, { L, 0.35355338f }, { R, 0.35355338f } });
    panner.setCenter (1.0f);

    panner.setPosition (0, 0, 0, false);
    expectGains (panner, { { Lss, 0.70710677f }, { Rss, 0.70710677f } });

    panner.setPosition (0, 0, 1, false);
    expectGains (panner, { { Tfl, 0.5f }, { Tfr, 0.5f }, { Trl, 0.5f }, { Trr, 0.5f } });

    panner.setPosition (1, -1, 0, false);
    expectGains (panner, { { Rrs, 1.0f } });

    // The LFE channel takes its own gain wherever the source is.
    panner.setLfeGain (0.5f);
    expectGains (panner, { { Rrs, 1.0f }, { LFE, 0.5f } });
    panner.setPosition (0, 1, 0, false);
    expectGains (panner, { { C, 1.0f }, { LFE, 0.5f } });
}

TEST (SpeakerPanner, MonoStereoAndFlatLayouts)
{
    auto mono = pannerFor (juce::AudioChannelSet::mono());
    for (auto [x, y, z] : { std::tuple { 0.0f, 0.0f, 0.0f }, { -1.0f, -1.0f, 1.0f }, { 0.7f, 0.2f, 0.5f } })
    {
        mono.setPosition (x, y, z, false);
        expectGains (mono, { { 0, 1.0f } });
    }

    auto stereo = pannerFor (juce::AudioChannelSet::stereo());
    stereo.setCenter (0.5f); // a two-speaker row has no centre to weaken
    stereo.setPosition (0, 0, 0, false);
    expectGains (stereo, { { 0, 0.70710677f }, { 1, 0.70710677f } });
    stereo.setPosition (-1, 0, 0, false);
    expectGains (stereo, { { 0, 1.0f } });
    stereo.setPosition (0.5f, 0, 0, false);
    expectGains (stereo, { { 0, std::sin (1.5707964f * 0.25f) }, { 1, std::sin (1.5707964f * 0.75f) } });

    // Without top speakers the height changes nothing.
    auto flat = pannerFor (juce::AudioChannelSet::create5point1());
    EXPECT_EQ (flat.getLfeIndex(), 3);
    flat.setPosition (0.3f, -0.4f, 0.0f, false);
    const auto atEar = flat.getGains();
    flat.setPosition (0.3f, -0.4f, 1.0f, false);
    EXPECT_EQ (flat.getGains(), atEar);

    // Speakers below ear height belong to no layer.
    auto withBottom = pannerFor (juce::AudioChannelSet::channelSetWithChannels (
        { juce::AudioChannelSet::left, juce::AudioChannelSet::right, juce::AudioChannelSet::bottomFrontCentre }));
    withBottom.setPosition (0, 1, 0, false);
    expectGains (withBottom, { { 0, 0.70710677f }, { 1, 0.70710677f } });
}

TEST (SpeakerPanner, LfeNeverStandsInForTheCentre)
{
    // 6.1 (Music): L R LFE Ls Rs Lss Rss. The LFE sits at the front centre
    // position; if it joined the front row a centred source would vanish into it.
    auto panner = pannerFor (juce::AudioChannelSet::create6point1Music());
    EXPECT_EQ (channelsOf (panner.getLowerLayer().rows.back()), (std::vector<int> { 0, 1 }));
    panner.setPosition (0, 1, 0, false);
    expectGains (panner, { { 0, 0.70710677f }, { 1, 0.70710677f } });
}

TEST (SpeakerPanner, LfeLevelRequestedFromAnyThreadIsAppliedByTheAudioThread)
{
    trv::SpeakerPanner speakerPanner;
    SpeakerLayout layout;
    tsy::dsp::buildSpeakerLayout (layout, juce::AudioChannelSet::create5point1());
    speakerPanner.panner.prepare (layout);

    speakerPanner.requestLfeGain (0.25f);
    EXPECT_EQ (speakerPanner.panner.getGains()[3], 0.0f); // not before the audio thread applies it
    speakerPanner.applyRequestedLfeGain();
    EXPECT_EQ (speakerPanner.panner.getGains()[3], 0.25f);
}
