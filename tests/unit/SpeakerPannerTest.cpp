#include <gtest/gtest.h>

#include "dsp/SpeakerPanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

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

TEST (SpeakerPanner, QuarterSineStaysWithinTwoUlpsOfTheLibrary)
{
    for (int i = 0; i <= 100000; ++i)
    {
        const float u = (float) i / 100000.0f;
        ASSERT_NEAR (tsy::dsp::quarterSine (u), std::sin (1.5707964f * u), 2.5e-7f) << u;
    }
    // A source on a speaker gives it the whole signal, and the others none.
    EXPECT_EQ (tsy::dsp::quarterSine (1.0f), 1.0f);
    EXPECT_EQ (tsy::dsp::quarterSine (0.0f), 0.0f);
    // Outside the quarter turn it is the library's own.
    for (const float u : { -0.5f, 1.5f, 3.0f })
        EXPECT_EQ (tsy::dsp::quarterSine (u), std::sin (1.5707964f * u)) << u;
    EXPECT_TRUE (std::isnan (tsy::dsp::quarterSine (std::numeric_limits<float>::quiet_NaN())));
}

namespace
{
// A source wandering through and beyond the room at changing heights, with
// stretches on one speaker row, then exact speaker places, the edges, below
// the floor, above the top, beyond the box and not a number.
std::vector<std::array<float, 3>> wanderingPath()
{
    std::vector<std::array<float, 3>> path;
    for (int j = 0; j < 200; ++j)
    {
        const auto t = (float) j * 0.037f;
        path.push_back ({ 1.05f * std::sin (1.7f * t), 1.05f * std::cos (1.1f * t), 0.5f + 0.55f * std::sin (0.6f * t) });
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& p : std::vector<std::array<float, 3>> {
             { 0, 1, 0 }, { -1, 1, 0 }, { 1, -1, 1 }, { 0, 0, 0 }, { 0.5f, 1, 0 }, { 0.5f, 1, 0 }, { -0.5f, 0, 0 }, { 0.5f, 0.68f, 1 },
             { 0, 0, 0.5f }, { 0.3f, 1, 0.25f }, { 2, 3, -0.5f }, { -0.2f, 0.9f, -0.4f }, { nan, 0.2f, 0.3f }, { 0.1f, nan, nan },
             { -1, -1, 1 }, { 0.3f, 0.3f, 2.5f } })
        path.push_back (p);
    return path;
}

// Splits the path into runs of at most length positions, as a moving source
// is panned, and hands each run's start and coordinates to run.
template <typename Run>
void forEachRun (const std::vector<std::array<float, 3>>& path, size_t length, Run run)
{
    for (size_t start = 0; start < path.size(); start += length)
    {
        const auto n = std::min (length, path.size() - start);
        std::vector<float> xs, ys, zs;
        for (size_t j = start; j < start + n; ++j)
        {
            xs.push_back (path[j][0]);
            ys.push_back (path[j][1]);
            zs.push_back (path[j][2]);
        }
        run (start, xs, ys, zs);
    }
}

// Pans the path in runs of at most length positions and hands check each
// position's index, its gains and whether it ends a run.
template <typename Check>
void panInRuns (LayeredPanner& panner, const std::vector<std::array<float, 3>>& path, size_t length, Check check)
{
    std::vector<std::vector<float>> table (panner.getGains().size(), std::vector<float> (LayeredPanner::maximumRun));
    std::vector<float*> rows;
    for (auto& row : table)
        rows.push_back (row.data());
    forEachRun (path, length, [&] (size_t start, std::vector<float>& xs, std::vector<float>& ys, std::vector<float>& zs)
    {
        const auto n = xs.size();
        panner.computeGains (xs.data(), ys.data(), zs.data(), (int) n, rows.data());
        for (size_t j = 0; j < n; ++j)
        {
            std::vector<float> column;
            for (const auto& row : table)
                column.push_back (row[j]);
            check (start + j, column, j + 1 == n);
        }
    });
}
} // namespace

TEST (SpeakerPanner, BatchOfPositionsGetsTheGainsOfEachPositionSetAlone)
{
    const auto path = wanderingPath();
    using S = juce::AudioChannelSet;
    for (const auto& set : { S::create7point1point4(), S::create5point1(), S::stereo(), S::mono() })
        for (const float centre : { 1.0f, 0.3f })
            for (const float lfe : { 0.0f, 0.7f })
            {
                auto batch = pannerFor (set);
                auto single = pannerFor (set);
                for (auto* p : { &batch, &single })
                {
                    p->setCenter (centre);
                    p->setLfeGain (lfe);
                }

                // The longest runs, and shorter ones that end inside the path.
                for (const size_t length : { (size_t) LayeredPanner::maximumRun, (size_t) 37 })
                {
                    panInRuns (batch, path, length, [&] (size_t i, const std::vector<float>& gains, bool endsRun)
                    {
                        single.setPosition (path[i][0], path[i][1], path[i][2], false);
                        for (size_t ch = 0; ch < gains.size(); ++ch)
                            ASSERT_EQ (gains[ch], single.getGains()[ch])
                                << set.getDescription() << ", centre " << centre << ", run length " << length << ", position " << i
                                << ", channel " << ch;
                        // The panner is left where the batch ended.
                        if (endsRun)
                            EXPECT_EQ (batch.getGains(), single.getGains());
                    });
                    ASSERT_FALSE (HasFatalFailure());
                }
            }
}

TEST (SpeakerPanner, SpreadRunScalesEachSampleByItsGainsAndLeavesThePannerAtItsEnd)
{
    const auto path = wanderingPath();
    auto spread = pannerFor (juce::AudioChannelSet::create7point1point4());
    auto single = pannerFor (juce::AudioChannelSet::create7point1point4());
    for (auto* p : { &spread, &single })
    {
        p->setCenter (0.3f);
        p->setLfeGain (0.7f);
    }
    std::vector<float> in;
    for (size_t j = 0; j < path.size(); ++j)
        in.push_back (j % 3 == 0 ? 1.0f : -0.01f * (float) j);
    std::vector<std::vector<float>> outs (spread.getGains().size(), std::vector<float> (path.size()));
    std::vector<float*> outPointers;
    for (auto& out : outs)
        outPointers.push_back (out.data());

    // Runs shorter than the longest, so that several end inside the path.
    forEachRun (path, 37, [&] (size_t start, std::vector<float>& xs, std::vector<float>& ys, std::vector<float>& zs)
    {
        const auto n = xs.size();
        spread.spreadRun (in.data(), outPointers.data(), (int) start, xs.data(), ys.data(), zs.data(), (int) n);
        for (size_t j = start; j < start + n; ++j)
        {
            single.setPosition (path[j][0], path[j][1], path[j][2], false);
            for (size_t ch = 0; ch < outs.size(); ++ch)
                ASSERT_EQ (outs[ch][j], in[j] * single.getGains()[ch]) << "position " << j << ", channel " << ch;
        }
        EXPECT_EQ (spread.getGains(), single.getGains()) << "after the run from " << start;
    });
}

namespace
{
// The panning written out plainly: the layers crossfade by height, the rows
// of a layer by y and the speakers of a row by x, each between its two
// neighbours around the position with the sine law (the end one alone
// beyond an end, the last one for not a number); a weakened front centre
// gives the rest of its share, scaled by the square root of one half, to
// each end of its row.
std::vector<float> plainGains (const SpeakerLayout& layout, float x, float y, float z, float centre, float lfe)
{
    std::vector<float> gains (layout.speakers.size(), 0.0f);
    const auto sine = [] (float u) { return std::sin (1.5707964f * u); };
    const auto crossfade = [&] (const std::vector<float>& positions, float v)
    {
        std::vector<float> share (positions.size(), 0.0f);
        if (v <= positions.front())
            share.front() = 1.0f;
        else if (! (v < positions.back()))
            share.back() = 1.0f;
        else
        {
            size_t k = 1;
            while (positions[k] < v)
                ++k;
            const float t = (v - positions[k - 1]) / (positions[k] - positions[k - 1]);
            share[k - 1] = sine (1.0f - t);
            share[k] = sine (t);
        }
        return share;
    };
    // The distinct values of a field over speakers, sorted, each with the first speaker that has it.
    const auto distinct = [] (const std::vector<tsy::dsp::SpeakerInfo>& speakers, float tsy::dsp::SpeakerInfo::*field)
    {
        std::vector<std::pair<float, tsy::dsp::SpeakerInfo>> found;
        for (const auto& s : speakers)
            if (std::none_of (found.begin(), found.end(), [&] (const auto& f) { return juce::approximatelyEqual (f.first, s.*field); }))
                found.push_back ({ s.*field, s });
        std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        return found;
    };

    std::vector<tsy::dsp::SpeakerInfo> layers[2];
    for (const auto& s : layout.speakers)
    {
        if (s.isRegular && (s.z == 0.0f || s.z == 1.0f))
            layers[s.z == 0.0f ? 0 : 1].push_back (s);
        if (s.channelType == juce::AudioChannelSet::LFE)
            gains[(size_t) s.channelIndex] = lfe;
    }
    const float d = std::abs ((z == z ? z : 0.0f) - 1.0f);
    const float layerWeights[2] = { layers[1].empty() ? 1.0f : sine (d), layers[1].empty() ? 0.0f : sine (1.0f - d) };
    for (int l = 0; l < 2; ++l)
    {
        if (layers[l].empty() || ! (layerWeights[l] > 0.0f))
            continue;
        const auto rows = distinct (layers[l], &tsy::dsp::SpeakerInfo::y);
        std::vector<float> rowYs;
        for (const auto& r : rows)
            rowYs.push_back (r.first);
        const auto rowShares = crossfade (rowYs, y);
        for (size_t r = 0; r < rows.size(); ++r)
        {
            std::vector<tsy::dsp::SpeakerInfo> inRow;
            for (const auto& s : layers[l])
                if (juce::approximatelyEqual (s.y, rows[r].first))
                    inRow.push_back (s);
            const auto speakers = distinct (inRow, &tsy::dsp::SpeakerInfo::x);
            std::vector<float> xs;
            for (const auto& s : speakers)
                xs.push_back (s.first);
            auto shares = crossfade (xs, x);
            for (size_t i = 0; i < speakers.size(); ++i)
            {
                const auto& s = speakers[i].second;
                if (speakers.size() > 2 && s.x == 0.0f && s.y == 1.0f && centre < 1.0f)
                {
                    const float spill = (1.0f - centre) * shares[i] * 0.70710677f;
                    shares[i] *= centre;
                    shares.front() += spill;
                    shares.back() += spill;
                }
            }
            for (size_t i = 0; i < speakers.size(); ++i)
                gains[(size_t) speakers[i].second.channelIndex] += shares[i] * rowShares[r] * layerWeights[l];
        }
    }
    return gains;
}
} // namespace

TEST (SpeakerPanner, GainsFollowThePlainCrossfadesOnEveryLayout)
{
    const auto path = wanderingPath();
    using S = juce::AudioChannelSet;
    for (const auto& set : { S::create7point1point4(), S::create9point1point6(), S::create7point1point6(), S::create5point1point4(),
                             S::create7point1(), S::createLCR(), S::create6point1Music(), S::stereo(), S::mono() })
        for (const float centre : { 1.0f, 0.3f })
        {
            SpeakerLayout layout;
            tsy::dsp::buildSpeakerLayout (layout, set);
            LayeredPanner panner;
            panner.prepare (layout);
            panner.setCenter (centre);
            panner.setLfeGain (0.6f);

            panInRuns (panner, path, LayeredPanner::maximumRun, [&] (size_t i, const std::vector<float>& gains, bool)
            {
                const auto expected = plainGains (layout, path[i][0], path[i][1], path[i][2], centre, 0.6f);
                for (size_t ch = 0; ch < gains.size(); ++ch)
                    ASSERT_NEAR (gains[ch], expected[ch], 1e-6f)
                        << set.getDescription() << ", centre " << centre << ", position " << i << ", channel " << ch;
            });
            ASSERT_FALSE (HasFatalFailure());
        }
}
