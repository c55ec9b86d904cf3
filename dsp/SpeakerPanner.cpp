#include "dsp/SpeakerPanner.h"
#include "dsp/WideLoops.h"

#include <cstring>

namespace tsy::dsp
{
LayeredPanner::LayeredPanner() : lowerLayer (SpeakerLayout {}), upperLayer (SpeakerLayout {})
{
}

void LayeredPanner::buildLayer (Yaxis<float>& layer, const SpeakerLayout& outputs, float height)
{
    layer = Yaxis<float> (outputs);
    for (const auto& s : outputs.speakers)
    {
        if (s.isRegular && juce::approximatelyEqual (s.z, height))
        {
            const bool taken = std::any_of (layer.positions.begin(), layer.positions.end(),
                                            [&] (float p) { return juce::approximatelyEqual (p, s.y); });
            if (! taken)
            {
                layer.activeSpeakers.push_back (s);
                layer.update();
            }
        }
        else if (! s.isRegular && s.channelType == juce::AudioChannelSet::LFE)
        {
            lfeIndex = s.channelIndex;
        }
    }
    layer.setCenter (centreAmount);
}


int LayeredPanner::findOrAddCrossfade (const std::vector<float>& positions, bool alongY, std::uint8_t law, int centre)
{
    for (size_t f = 0; f < crossfades.size(); ++f)
    {
        const auto& fade = crossfades[f];
        if (fade.positions == positions && fade.alongY == alongY && fade.law == law && fade.centre == centre)
            return (int) f;
    }
    const size_t firstSlot = crossfades.empty() ? 0 : crossfades.back().firstSlot + crossfades.back().positions.size();
    crossfades.push_back ({ positions, alongY, law, centre, firstSlot });
    return (int) crossfades.size() - 1;
}

void LayeredPanner::prepare (const SpeakerLayout& outputs)
{
    lfeIndex = -1;
    buildLayer (lowerLayer, outputs, 0.0f);
    buildLayer (upperLayer, outputs, 1.0f);
    gains.resize (outputs.speakers.size(), 0.0f);

    crossfades.clear();
    shares.assign (gains.size(), {});
    for (size_t ch = 0; ch < gains.size(); ++ch)
        shares[ch].channel = (int) ch;
    const Yaxis<float>* layers[2] = { &lowerLayer, &upperLayer };
    for (int l = 0; l < 2; ++l)
    {
        layerCrossfade[l] = findOrAddCrossfade (layers[l]->positions, true, layers[l]->panLaw, -1);
        for (size_t r = 0; r < layers[l]->rows.size(); ++r)
        {
            // Only a row of more than two speakers has a centre to weaken.
            const auto& row = layers[l]->rows[r];
            const int centre = row.activeSpeakers.size() > 2 ? row.centreIndex : -1;
            const int fade = findOrAddCrossfade (row.positions, false, row.panLaw, centre);
            for (size_t slot = 0; slot < row.activeSpeakers.size(); ++slot)
            {
                const auto ch = row.activeSpeakers[slot].channelIndex;
                if (ch >= 0 && (size_t) ch < gains.size())
                    shares[(size_t) ch] = { ch, l, (int) r, fade, (int) slot };
            }
        }
    }
    // The last channel is written first, so that the first may be the input.
    std::reverse (shares.begin(), shares.end());
    const size_t slots = crossfades.back().firstSlot + crossfades.back().positions.size();
    slotGains.assign (slots * (size_t) maximumRun, 0.0f);
    crossfadeFresh.assign (crossfades.size(), 0);
    rowWeights.assign ((lowerLayer.rows.size() + upperLayer.rows.size()) * (size_t) maximumRun, 0.0f);
    rowWeightFresh.assign (lowerLayer.rows.size() + upperLayer.rows.size(), 0);

    setPosition (x, y, z, true);
}

namespace
{
    inline int panChooseIndex (bool c, int a, int b) noexcept
    {
        return b ^ ((a ^ b) & -(int) c);
    }

    // The pan law over n weights; a vectorised sine where the law takes one
    // and every weight lies in [0, 1] (the caller knows, or has it checked),
    // else weight by weight.
    void panLawOverRun (std::uint8_t law, const float* u, float* out, int n, bool inUnitRange) noexcept
    {
        if (law == sineLaw || law == sineLinearLaw)
        {
            if (! inUnitRange)
            {
                int outside = 0;
                for (int j = 0; j < n; ++j)
                    outside += (u[j] >= 0.0f) & (u[j] <= 1.0f) ? 0 : 1;
                inUnitRange = outside == 0;
            }
            if (inUnitRange)
            {
                for (int j = 0; j < n; ++j)
                    out[j] = quarterSineInRange (u[j]);
                if (law == sineLinearLaw)
                    for (int j = 0; j < n; ++j)
                        out[j] = (out[j] + u[j]) / 2.0f;
                return;
            }
        }
        for (int j = 0; j < n; ++j)
            out[j] = panLawGain<float> (law, u[j]);
    }
} // namespace

void LayeredPanner::runCrossfade (const Crossfade& fade, const float* xs, const float* ys, int n) noexcept
{
    // The usual rows and layers of two to five speakers have loops unrolled
    // over their speakers, which vectorise over the positions.
    const float* pos = fade.alongY ? ys : xs;
    switch (fade.positions.size())
    {
        case 1: runCrossfadeOf<1> (fade, pos, n); break;
        case 2: runCrossfadeOf<2> (fade, pos, n); break;
        case 3: runCrossfadeOf<3> (fade, pos, n); break;
        case 4: runCrossfadeOf<4> (fade, pos, n); break;
        case 5: runCrossfadeOf<5> (fade, pos, n); break;
        default: runCrossfadeOf<0> (fade, pos, n); break;
    }
}

template <int speakerCount>
void LayeredPanner::runCrossfadeOf (const Crossfade& fade, const float* pos, int n) noexcept
{
    const int m = speakerCount > 0 ? speakerCount : (int) fade.positions.size();
    float ownPositions[speakerCount > 0 ? speakerCount : 1];
    const float* p = fade.positions.data();
    if constexpr (speakerCount > 0)
    {
        std::copy (p, p + speakerCount, ownPositions);
        p = ownPositions;
    }
    const float first = p[0], last = p[m - 1];

    // The speaker just past a position is the count of speakers before it
    // (the positions are sorted and distinct). Up to the first speaker the
    // position takes it alone, from the last one on (and for not-a-number)
    // the last one; between two, t runs from 0 at the lower to 1 at the
    // upper, so the law's argument stays in [0, 1].
    int lower[maximumRun], upper[maximumRun], atEnd[maximumRun];
    float rest[maximumRun], along[maximumRun];
    for (int j = 0; j < n; ++j)
    {
        const float v = pos[j];
        int count = 0;
        for (int i = 0; i < m; ++i)
            count += p[i] < v ? 1 : 0;
        float from = first, width = 0.0f;
        for (int i = 1; i < m; ++i)
        {
            from = chooseFloat (count == i, p[i - 1], from);
            width = chooseFloat (count == i, p[i] - p[i - 1], width);
        }
        const bool before = v <= first;
        const bool between = ! before & (v < last);
        const bool inside = between & (width > 0.0f);
        const float t = (chooseFloat (inside, v, from) - from) / chooseFloat (inside, width, 1.0f);
        const int end = panChooseIndex (before, 0, m - 1);
        lower[j] = panChooseIndex (between, count - 1, end);
        upper[j] = panChooseIndex (between, count, end);
        atEnd[j] = ! between;
        rest[j] = 1.0f - t;
        along[j] = t;
    }
    // A run whose positions all lie between the same two speakers, or all at
    // the same end, as the runs of a source that moves at any usual speed do.
    int mixed = 0;
    for (int j = 0; j < n; ++j)
        mixed += (lower[j] != lower[0]) | (upper[j] != upper[0]) | (atEnd[j] != atEnd[0]) ? 1 : 0;
    const bool sameSpeakers = n > 0 && mixed == 0;

    // Past an end the law's gains are not taken.
    float lowerGains[maximumRun], upperGains[maximumRun];
    if (! (sameSpeakers && atEnd[0] != 0))
    {
        panLawOverRun (fade.law, rest, lowerGains, n, true);
        panLawOverRun (fade.law, along, upperGains, n, true);
    }

    // Each speaker's share: its gain where it is the lower or the upper one.
    // A weakened centre hands the rest of its share to the two end speakers;
    // the spill comes from the upper side when both are the centre.
    float* const slots = slotGains.data() + fade.firstSlot * (size_t) maximumRun;
    const int centre = fade.centre;
    const float c = centreAmount;
    const float k = centreSpillFactor<float> (fade.law);
    const bool weakCentre = centre >= 0 && c < 1.0f;
    if (sameSpeakers)
    {
        // The choices made once for the run: the lower speaker takes its
        // gain, the upper one its own, the others nothing, each scaled as
        // below (where the terms left out are sums with 0).
        const int lo = lower[0], up = upper[0];
        const bool end = atEnd[0] != 0;
        const float lowerScale = weakCentre && lo == centre ? c : 1.0f;
        const float upperScale = weakCentre && up == centre ? c : 1.0f;
        for (int slot = 0; slot < m; ++slot)
        {
            float* const out = slots + (size_t) slot * (size_t) maximumRun;
            if (lo == slot)
            {
                if (end)
                    std::fill (out, out + n, lowerScale);
                else
                    for (int j = 0; j < n; ++j)
                        out[j] = lowerGains[j] * lowerScale;
            }
            else if (up == slot && ! end)
            {
                for (int j = 0; j < n; ++j)
                    out[j] = upperGains[j] * upperScale;
            }
            else
            {
                std::fill (out, out + n, 0.0f);
            }
        }
        const float* spilled = up == centre ? upperGains : lowerGains;
        if (weakCentre && (lo == centre || up == centre) && ! (end && up == centre))
            for (const int slot : { 0, m - 1 })
            {
                float* const out = slots + (size_t) slot * (size_t) maximumRun;
                for (int j = 0; j < n; ++j)
                    out[j] += (1.0f - c) * (end ? 1.0f : spilled[j]) * k;
            }
        return;
    }

    const auto share = [&] (auto weak)
    {
        for (int j = 0; j < n; ++j)
        {
            const int lo = lower[j], up = upper[j];
            const float gl = chooseFloat (atEnd[j] != 0, 1.0f, lowerGains[j]);
            const float gu = chooseFloat (atEnd[j] != 0, 0.0f, upperGains[j]);
            const float spill = weak ? (1.0f - c) * chooseFloat (up == centre, gu, chooseFloat (lo == centre, gl, 0.0f)) * k : 0.0f;
            for (int slot = 0; slot < m; ++slot)
            {
                float v = chooseFloat (lo == slot, gl, 0.0f);
                float u = chooseFloat ((up == slot) & (up != lo), gu, 0.0f);
                if constexpr (decltype (weak)::value)
                {
                    v = v * chooseFloat (lo == centre, c, 1.0f);
                    v += u * chooseFloat (up == centre, c, 1.0f);
                    v += slot == 0 ? spill : 0.0f;
                    v += slot == m - 1 ? spill : 0.0f;
                }
                else
                {
                    v += u;
                }
                slots[(size_t) slot * (size_t) maximumRun + (size_t) j] = v;
            }
        }
    };
    if (weakCentre)
        share (std::true_type {});
    else
        share (std::false_type {});
}

template <typename RowOf>
void LayeredPanner::fillGains (const float* xs, const float* ys, const float* zs, int n, const float* in, RowOf rowOf) noexcept
{
    // Each layer's weight; a weight of 0 or less stands for a layer that the
    // position does not reach.
    float weights[2][maximumRun];
    if (upperLayer.rows.empty())
    {
        std::fill (weights[0], weights[0] + n, 1.0f);
        std::fill (weights[1], weights[1] + n, 0.0f);
    }
    else
    {
        float d[maximumRun], rest[maximumRun];
        const auto distanceToTop = [] (float height) { return std::abs (chooseFloat (height == height, height, 0.0f) - 1.0f); };
        const float d0 = distanceToTop (zs[0]);
        int differs = 0; // a source that keeps its height needs the weights once
        for (int j = 0; j < n; ++j)
        {
            d[j] = distanceToTop (zs[j]);
            rest[j] = 1.0f - d[j];
            differs += d[j] != d0 ? 1 : 0;
        }
        const bool level = differs == 0;
        const int count = level ? 1 : n;
        panLawOverRun (layerLaw, rest, weights[1], count, false);
        panLawOverRun (layerLaw, d, weights[0], count, false);
        if (level)
        {
            std::fill (weights[1] + 1, weights[1] + n, weights[1][0]);
            std::fill (weights[0] + 1, weights[0] + n, weights[0][0]);
        }
    }

    // A layer that no position reaches (a source at ear height and the top
    // layer) adds nothing: its gains would all be scaled by 0.
    const Yaxis<float>* layers[2] = { &lowerLayer, &upperLayer };
    bool reached[2];
    for (int l = 0; l < 2; ++l)
    {
        int positive = 0;
        for (int j = 0; j < n; ++j)
        {
            const float w = weights[l][j];
            positive += w > 0.0f ? 1 : 0;
            weights[l][j] = chooseFloat (w > 0.0f, w, 0.0f);
        }
        reached[l] = ! layers[l]->activeSpeakers.empty() && positive > 0;
    }

    // Every crossfade that a reached row or layer pans along, once.
    std::fill (crossfadeFresh.begin(), crossfadeFresh.end(), 0);
    for (const auto& share : shares)
    {
        if (share.crossfade < 0 || ! reached[share.layer])
            continue;
        for (const int f : { layerCrossfade[share.layer], share.crossfade })
        {
            if (crossfadeFresh[(size_t) f] == 0)
                runCrossfade (crossfades[(size_t) f], xs, ys, n);
            crossfadeFresh[(size_t) f] = 1;
        }
    }

    // A speaker's gain: its share of its row's crossfade times the row's
    // weight, the row's share of the layer's crossfade times the layer's
    // weight, which the speakers of a row share. A channel without a speaker
    // in a reached layer takes its fixed gain (the LFE level, or 0). With an
    // input, each gain scales its sample, a gain of 0 too, so that a sample
    // that is not finite reaches every channel. The panner is left at the
    // last position, with its gains.
    std::fill (rowWeightFresh.begin(), rowWeightFresh.end(), 0);
    for (const auto& share : shares)
    {
        float* out = rowOf (share.channel);
        float& last = gains[(size_t) share.channel];
        if (share.crossfade < 0 || ! reached[share.layer])
        {
            const float g = share.channel == lfeIndex ? lfeGain : 0.0f;
            last = g;
            if (in == nullptr)
                std::fill (out, out + n, g);
            else
                for (int j = 0; j < n; ++j)
                    out[j] = in[j] * g;
            continue;
        }
        const auto& layerFade = crossfades[(size_t) layerCrossfade[share.layer]];
        const auto& rowFade = crossfades[(size_t) share.crossfade];
        const float* along = slotGains.data() + (rowFade.firstSlot + (size_t) share.slot) * (size_t) maximumRun;
        const size_t rowIndex = (share.layer == 0 ? 0 : lowerLayer.rows.size()) + (size_t) share.row;
        float* const rowWeight = rowWeights.data() + rowIndex * (size_t) maximumRun;
        if (rowWeightFresh[rowIndex] == 0)
        {
            const float* across = slotGains.data() + (layerFade.firstSlot + (size_t) share.row) * (size_t) maximumRun;
            const float* w = weights[share.layer];
            for (int j = 0; j < n; ++j)
                rowWeight[j] = across[j] * w[j];
            rowWeightFresh[rowIndex] = 1;
        }
        last = along[n - 1] * rowWeight[n - 1];
        if (in == nullptr)
            for (int j = 0; j < n; ++j)
                out[j] = along[j] * rowWeight[j];
        else
            for (int j = 0; j < n; ++j)
                out[j] = in[j] * (along[j] * rowWeight[j]);
    }
    x = xs[n - 1];
    y = ys[n - 1];
    z = zs[n - 1] > 0.0f ? zs[n - 1] : 0.0f; // NaN stores 0 too
}

TSY_WIDE_LOOPS void LayeredPanner::computeGains (const float* xs, const float* ys, const float* zs, int n,
                                                float* const* table) noexcept
{
    n = juce::jlimit (0, maximumRun, n);
    if (n == 0)
        return;

    fillGains (xs, ys, zs, n, nullptr, [table] (int ch) { return table[ch]; });
}

TSY_WIDE_LOOPS void LayeredPanner::spreadRun (const float* in, float* const* outs, int start, const float* xs,
                                              const float* ys, const float* zs, int n) noexcept
{
    n = juce::jlimit (0, maximumRun, n);
    if (n == 0)
        return;

    fillGains (xs, ys, zs, n, in + start, [outs, start] (int ch) { return outs[ch] + start; });
}

void LayeredPanner::setPosition (float newX, float newY, float newZ, bool force)
{
    if (! force && newX == x && newY == y && newZ == z)
        return;

    fillGains (&newX, &newY, &newZ, 1, nullptr, [this] (int ch) { return gains.data() + ch; });
}

void LayeredPanner::setCenter (float amount)
{
    centreAmount = amount;
    lowerLayer.setCenter (amount);
    upperLayer.setCenter (amount);
    setPosition (x, y, z, true);
}

void LayeredPanner::setLfeGain (float gain)
{
    if (juce::approximatelyEqual (gain, lfeGain))
        return;
    lfeGain = gain;
    setPosition (x, y, z, true);
}
} // namespace tsy::dsp

namespace trv
{
SpeakerPanner::SpeakerPanner()
{
    tsy::dsp::SpeakerLayout stereo;
    tsy::dsp::buildSpeakerLayout (stereo, juce::AudioChannelSet::stereo());
    panner.prepare (stereo);
}
} // namespace trv
