#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "scene/PathScene.h"
#include "services/ConfigCatalogue.h"
#include "toolkit/BaseComponent.h"
#include "toolkit/PellamLook.h"
#include "toolkit/ProductLook.h"

namespace tsy
{
class SceneEditor;
}

namespace trv
{
class AudioEngine;
enum class OscillatorMode;
}

namespace trv::gui
{
// A slider named and described by a catalogue row, with a label at each end
// of its axis.
class SliderComposite : public tsy::BaseComponent
{
public:
    enum ColourIds
    {
        labelColourId = 0x789a3b0
    };

    explicit SliderComposite (const tsy::Attribute& row);
    ~SliderComposite() override;

    // Binds the slider to the parameter whose id is the row's key, with the
    // state's undo manager; a missing parameter leaves it unbound.
    void attachToParameter (juce::AudioProcessorValueTreeState& state);

    void setLabels (const juce::String& left, const juce::String& right);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::Font font;
    juce::String leftLabel, rightLabel;
    tsy::Attribute attribute;
    juce::Slider slider;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (SliderComposite)
};

// The three position parameters.
class PannerPanel : public tsy::BaseComponent
{
public:
    explicit PannerPanel (juce::AudioProcessorValueTreeState& state);
    void resized() override;

    SliderComposite xSlider, ySlider, zSlider;

private:
    void setupPannerSlider (juce::AudioProcessorValueTreeState& state, SliderComposite& composite, bool bipolar);
};

// The selected path point's coordinates, the walk along the path and its
// automatic travel. The point sliders edit the selected point and nothing
// else: no parameter reaches them, so moving the source in Panner mode or by
// automation never moves a path point.
class PathPanel : public tsy::BaseComponent, private trv::PathScene::SelectionListener
{
public:
    enum ColourIds
    {
        headingColourId = 0x95cd3b0
    };

    explicit PathPanel (trv::AudioEngine& engine);
    ~PathPanel() override;

    // Binds the point sliders to the path point selected in the scene, or lets
    // them go when there is none.
    void selectedPointChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setupSlider (SliderComposite& composite, double minimum, bool bipolar);
    void setupOscButton (std::unique_ptr<juce::DrawableButton>& button, const tsy::Attribute& row, trv::OscillatorMode mode);

    trv::AudioEngine& engine;
    tsy::gui::PellamWalkLook walkLook;
    juce::Rectangle<int> walkLabelBounds, oscLabelBounds;
    trv::gui::FlatButtonLnF buttonLook;

public:
    SliderComposite xSlider, ySlider, zSlider, walkSlider, oscSpeedSlider;
    std::array<std::unique_ptr<juce::DrawableButton>, 4> oscButtons;

private:
    std::unique_ptr<juce::ParameterAttachment> oscTypeAttachment;

    JUCE_DECLARE_NON_COPYABLE (PathPanel)
};

// Chooses the source of the sound position ("anim-mode": Panner or Path),
// shows the matching panel and gives the scene view the matching scene.
class PositionPanel : public tsy::BaseComponent
{
public:
    PositionPanel (trv::AudioEngine& engine, tsy::SceneEditor& sceneView);
    ~PositionPanel() override;

    void modeChanged (float value);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    trv::AudioEngine& engine;
    tsy::SceneEditor& sceneView;

public:
    PannerPanel pannerPanel;
    PathPanel pathPanel;
    juce::TextButton pannerButton, pathButton;

private:
    std::unique_ptr<juce::ParameterAttachment> modeAttachment;

    JUCE_DECLARE_NON_COPYABLE (PositionPanel)
};
} // namespace trv::gui
