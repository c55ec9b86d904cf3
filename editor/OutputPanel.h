#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

#include "toolkit/BaseComponent.h"
#include "toolkit/SimpleMeter.h"

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
// The bottom side panel: the input and output gain knobs with a level meter
// per direction, fed from the processor's per-channel peaks.
class OutputPanel : public tsy::BaseComponent
{
public:
    explicit OutputPanel (trv::TravulonProcessor& processor);
    ~OutputPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Each read takes the peak since the previous read and resets it to 0.
    std::vector<float> readInputPeaks();
    std::vector<float> readOutputPeaks();

    trv::TravulonProcessor& processor;
    tsy::gui::SimpleMeter inputMeter;
    tsy::gui::SimpleMeter outputMeter;
    juce::Slider inputGainSlider;
    juce::Slider outputGainSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputGainAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
} // namespace trv::gui
