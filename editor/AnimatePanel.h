#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "editor/PositionPanel.h"
#include "toolkit/BaseComponent.h"

namespace trv
{
class AudioEngine;
}

namespace trv::gui
{
class MainPanel;

// The four room settings: stage size and pan box ("Stage"), centre speaker
// use and speed limit ("Sound"), as knobs bound to their host parameters.
class WorldPanel : public tsy::BaseComponent
{
public:
    explicit WorldPanel (trv::AudioEngine& engine);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Show-value mode 1 shows title and value for a while after a change;
    // 2 always shows the title and keeps the text box read-only.
    void setupWorldKnob (juce::Slider& slider, const char* key, int mode);

    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Each attachment follows its knob, so it is destroyed before the knob.
    juce::Slider scaleKnob;
    std::unique_ptr<Attachment> scaleAttachment;
    juce::Slider panBoxKnob;
    std::unique_ptr<Attachment> panBoxAttachment;
    juce::Slider centerKnob;
    std::unique_ptr<Attachment> centerAttachment;
    juce::Slider speedLimitKnob;
    std::unique_ptr<Attachment> speedLimitAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorldPanel)
};

// The left side panel: the world panel on top, the position panel at the bottom.
class AnimatePanel : public tsy::BaseComponent
{
public:
    AnimatePanel (trv::AudioEngine& engine, MainPanel& mainPanel);
    ~AnimatePanel() override = default;

    void resized() override;

    trv::AudioEngine* engine;
    MainPanel* mainPanel;
    WorldPanel worldPanel;
    PositionPanel positionPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatePanel)
};
} // namespace trv::gui
