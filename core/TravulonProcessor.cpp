#include "core/TravulonProcessor.h"

namespace trv
{
TravulonProcessor::TravulonProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::create7point1point4(), true))
{
}

void TravulonProcessor::prepareToPlay (double, int) {}

void TravulonProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

bool TravulonProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() != 1)
        return false;
    const auto in = layouts.inputBuses.getReference (0);
    return (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo())
        && ! layouts.outputBuses.isEmpty() && ! layouts.getMainOutputChannelSet().isDisabled();
}
} // namespace trv
