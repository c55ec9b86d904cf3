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
