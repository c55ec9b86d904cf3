#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace tsy::dsp
{
// One channel of a layout, placed in room coordinates: x from -1 (left) to 1
// (right), y from -1 (rear) to 1 (front), z from 0 (ear height) to 1 (top);
// speakers below ear height sit at z = -1.
struct SpeakerInfo
{
    std::int32_t channelType = 0; // juce::AudioChannelSet::ChannelType
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool isRegular = true; // false for the LFE channels, which take no part in positional panning
    std::int32_t channelIndex = 0; // index in the channel set and in the audio buffer

    bool operator== (const SpeakerInfo& other) const noexcept
    {
        return channelType == other.channelType && x == other.x && y == other.y && z == other.z
            && isRegular == other.isRegular && channelIndex == other.channelIndex;
    }
};

// The speakers of one bus, one entry per channel of the set, in channel order.
struct SpeakerLayout
{
    std::vector<SpeakerInfo> speakers;
    juce::AudioChannelSet channelSet;

    bool operator== (const SpeakerLayout& other) const noexcept
    {
        return speakers == other.speakers && channelSet == other.channelSet;
    }
};

// What every audio object is prepared with. The default value is the
// placeholder held before the first preparation: rate 1, block 1, no speakers.
struct AudioSpec
{
    AudioSpec() = default;

    // Rates of 1 Hz and below (0, negative) store 1.
    AudioSpec (double rate, int maximumBlockSize, SpeakerLayout inputLayout, SpeakerLayout outputLayout);

    // True once the spec describes a real stream: a rate above 1 and at least
    // one input and one output speaker. Effects are never prepared with less.
    bool isUsable() const noexcept;

    double sampleRate = 1.0;
    int blockSize = 1;
    SpeakerLayout inputs;
    SpeakerLayout outputs;
};

// Refills out from the channel set: one SpeakerInfo per channel, positions
// from a fixed table per channel type; unknown types (ambisonic, discrete)
// sit at the room centre.
void buildSpeakerLayout (SpeakerLayout& out, const juce::AudioChannelSet& set);

// The output channel sets the plug-in accepts, 31 of them, from mono to 9.1.6;
// 7.1.4 is the default output.
const std::vector<juce::AudioChannelSet>& getAcceptedOutputLayouts();
bool isAcceptedOutputLayout (const juce::AudioChannelSet& set);
} // namespace tsy::dsp
