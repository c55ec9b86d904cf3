#include "dsp/SpeakerPanner.h"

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

void LayeredPanner::prepare (const SpeakerLayout& outputs)
{
    lfeIndex = -1;
    buildLayer (lowerLayer, outputs, 0.0f);
    buildLayer (upperLayer, outputs, 1.0f);
    gains.resize (outputs.speakers.size(), 0.0f);
    setPosition (x, y, z, true);
}

void LayeredPanner::addLayer (const Yaxis<float>& layer, float weight)
{
    if (weight <= 0.0f || layer.activeSpeakers.empty())
        return;

    const auto seg = layer.findSegment (y);
    layer.rows[seg.lower].addGains (x, gains.data(), gains.size(), seg.lowerGain * weight);
    if (layer.activeSpeakers[seg.lower].channelIndex != layer.activeSpeakers[seg.upper].channelIndex && seg.upperGain > 0.0f)
        layer.rows[seg.upper].addGains (x, gains.data(), gains.size(), seg.upperGain * weight);
}

namespace
{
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
                    outside += u[j] >= 0.0f && u[j] <= 1.0f ? 0 : 1;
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

    // Where a position falls among sorted speaker positions, as findSegment
    // puts it, and the stretch of positions that fall the same way.
    struct PanSpan
    {
        enum Kind
        {
            beforeFirst,
            afterLast, // not-a-number falls here too
            between
        };
        Kind kind = beforeFirst;
        size_t lower = 0, upper = 0;
        float from = 0.0f, to = 0.0f;
        bool toIsLast = false;

        PanSpan (const std::vector<float>& positions, float pos) noexcept
        {
            const auto m = positions.size();
            if (pos <= positions.front())
                return;
            if (pos >= positions.back() || ! (pos == pos))
            {
                kind = afterLast;
                lower = upper = m - 1;
                return;
            }
            kind = between;
            upper = (size_t) (std::lower_bound (positions.begin(), positions.end(), pos) - positions.begin());
            lower = upper - 1;
            from = positions[lower];
            to = positions[upper];
            toIsLast = upper == m - 1;
        }

        bool holds (const std::vector<float>& positions, float pos) const noexcept
        {
            switch (kind)
            {
                case beforeFirst: return pos <= positions.front();
                case afterLast: return ! (pos <= positions.front()) && (pos >= positions.back() || ! (pos == pos));
                case between: break;
            }
            return pos > from && (toIsLast ? pos < to : pos <= to);
        }

        // The end of the stretch from start (exclusive), at most end.
        int extent (const std::vector<float>& positions, const float* pos, int start, int end) const noexcept
        {
            int j = start + 1;
            while (j < end && holds (positions, pos[j]))
                ++j;
            return j;
        }

        // The gains of the lower and upper speaker for positions start to end.
        void gains (std::uint8_t law, const float* pos, int start, int end, float* lowerGains, float* upperGains) const noexcept
        {
            if (kind != between)
            {
                std::fill (lowerGains + start, lowerGains + end, 1.0f);
                std::fill (upperGains + start, upperGains + end, 0.0f);
                return;
            }
            float rest[LayeredPanner::maximumRun], along[LayeredPanner::maximumRun];
            const float width = to - from;
            for (int j = start; j < end; ++j)
            {
                const float t = width > 0.0f ? (pos[j] - from) / width : 0.0f;
                rest[j] = 1.0f - t;
                along[j] = t;
            }
            // The position lies above from and at most at to, so t is in [0, 1].
            panLawOverRun (law, rest + start, lowerGains + start, end - start, true);
            panLawOverRun (law, along + start, upperGains + start, end - start, true);
        }
    };

    // out[j] += gains[j] * weights[j] * scale, in a loop that vectorises.
    void addToPanRow (float* const* table, size_t numGains, int ch, const float* __restrict gains,
                      const float* __restrict weights, float scale, int start, int end) noexcept
    {
        if ((size_t) ch >= numGains)
            return;
        float* __restrict out = table[ch];
        for (int j = start; j < end; ++j)
            out[j] += gains[j] * weights[j] * scale;
    }

    // Xaxis::addGains over positions start to end, weight j for position j
    // (a weight of 0 adds nothing, as a position it skips).
    void addRowRun (const Xaxis<float>& row, const float* xs, const float* weights, int start, int end, float* const* table,
                    size_t numGains) noexcept
    {
        const auto& active = row.activeSpeakers;
        if (active.empty())
            return;

        const float c = row.centreAmount;
        const bool weakCentre = c < 1.0f && row.centreIndex >= 0 && active.size() > 2;
        float lowerGains[LayeredPanner::maximumRun], upperGains[LayeredPanner::maximumRun];
        float spill[LayeredPanner::maximumRun];
        for (int a = start; a < end;)
        {
            const PanSpan span (row.positions, xs[a]);
            const int b = span.extent (row.positions, xs, a, end);
            span.gains (row.panLaw, xs, a, b, lowerGains, upperGains);
            const int lowerChannel = active[span.lower].channelIndex, upperChannel = active[span.upper].channelIndex;

            if (weakCentre)
            {
                const auto centre = (size_t) row.centreIndex;
                const float k = centreSpillFactor<float> (row.panLaw);
                addToPanRow (table, numGains, lowerChannel, lowerGains, weights, span.lower == centre ? c : 1.0f, a, b);
                addToPanRow (table, numGains, upperChannel, upperGains, weights, span.upper == centre ? c : 1.0f, a, b);
                // The centre's spill, taken from the upper side when both are the centre.
                const float* from = span.upper == centre ? upperGains : (span.lower == centre ? lowerGains : nullptr);
                for (int j = a; j < b; ++j)
                    spill[j] = from != nullptr ? (1.0f - c) * from[j] * k : 0.0f;
                addToPanRow (table, numGains, active.front().channelIndex, spill, weights, 1.0f, a, b);
                addToPanRow (table, numGains, active.back().channelIndex, spill, weights, 1.0f, a, b);
            }
            else
            {
                addToPanRow (table, numGains, lowerChannel, lowerGains, weights, 1.0f, a, b);
                if (upperChannel != lowerChannel)
                    addToPanRow (table, numGains, upperChannel, upperGains, weights, 1.0f, a, b);
            }
            a = b;
        }
    }
} // namespace

void LayeredPanner::addLayerRun (const Yaxis<float>& layer, const float* xs, const float* ys, const float* weights, int n,
                                 float* const* table) const noexcept
{
    // A layer that no position reaches (a source at ear height and the top
    // layer) adds nothing: its gains would all be scaled by 0.
    if (layer.activeSpeakers.empty() || std::none_of (weights, weights + n, [] (float w) { return w > 0.0f; }))
        return;

    float lowerGains[maximumRun], upperGains[maximumRun], rowWeights[maximumRun];
    for (int a = 0; a < n;)
    {
        const PanSpan span (layer.positions, ys[a]);
        const int b = span.extent (layer.positions, ys, a, n);
        span.gains (layer.panLaw, ys, a, b, lowerGains, upperGains);

        // A weight of 0 stands for a position the layer skips.
        for (int j = a; j < b; ++j)
            rowWeights[j] = weights[j] > 0.0f ? lowerGains[j] * weights[j] : 0.0f;
        addRowRun (layer.rows[span.lower], xs, rowWeights, a, b, table, gains.size());

        if (layer.activeSpeakers[span.lower].channelIndex != layer.activeSpeakers[span.upper].channelIndex)
        {
            for (int j = a; j < b; ++j)
                rowWeights[j] = weights[j] > 0.0f && upperGains[j] > 0.0f ? upperGains[j] * weights[j] : 0.0f;
            addRowRun (layer.rows[span.upper], xs, rowWeights, a, b, table, gains.size());
        }
        a = b;
    }
}

void LayeredPanner::computeGains (const float* xs, const float* ys, const float* zs, int n, float* const* table) noexcept
{
    n = juce::jlimit (0, maximumRun, n);
    if (n == 0)
        return;

    for (size_t ch = 0; ch < gains.size(); ++ch)
        std::fill (table[ch], table[ch] + n, 0.0f);

    float lowerWeights[maximumRun], upperWeights[maximumRun];
    if (upperLayer.rows.empty())
    {
        std::fill (lowerWeights, lowerWeights + n, 1.0f);
        std::fill (upperWeights, upperWeights + n, 0.0f);
    }
    else
    {
        float d[maximumRun], rest[maximumRun];
        bool level = true; // a source that keeps its height needs the weights once
        for (int j = 0; j < n; ++j)
        {
            d[j] = std::abs ((zs[j] == zs[j] ? zs[j] : 0.0f) - 1.0f);
            rest[j] = 1.0f - d[j];
            level = level && d[j] == d[0];
        }
        const int count = level ? 1 : n;
        panLawOverRun (layerLaw, rest, upperWeights, count, false);
        panLawOverRun (layerLaw, d, lowerWeights, count, false);
        if (level)
        {
            std::fill (upperWeights + 1, upperWeights + n, upperWeights[0]);
            std::fill (lowerWeights + 1, lowerWeights + n, lowerWeights[0]);
        }
    }

    addLayerRun (lowerLayer, xs, ys, lowerWeights, n, table);
    addLayerRun (upperLayer, xs, ys, upperWeights, n, table);

    if (lfeIndex >= 0 && (size_t) lfeIndex < gains.size())
        std::fill (table[lfeIndex], table[lfeIndex] + n, lfeGain);

    setPosition (xs[n - 1], ys[n - 1], zs[n - 1], false);
}

void LayeredPanner::setPosition (float newX, float newY, float newZ, bool force)
{
    if (! force && newX == x && newY == y && newZ == z)
        return;

    x = newX;
    y = newY;
    z = newZ > 0.0f ? newZ : 0.0f; // NaN stores 0 too
    std::fill (gains.begin(), gains.end(), 0.0f);

    float wLower = 1.0f, wUpper = 0.0f;
    if (! upperLayer.rows.empty())
    {
        const float d = std::abs ((newZ == newZ ? newZ : 0.0f) - 1.0f);
        wUpper = panLawGain<float> (layerLaw, 1.0f - d);
        wLower = panLawGain<float> (layerLaw, d);
    }

    addLayer (lowerLayer, wLower);
    addLayer (upperLayer, wUpper);

    if (lfeIndex >= 0 && (size_t) lfeIndex < gains.size())
        gains[(size_t) lfeIndex] = lfeGain;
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
