/*
 * Builds a panel with an input and an output gain knob, each followed by or following its level
 * meter. The meters fetch levels through callbacks that drain the processor's peak stores, while
 * slider attachments tie the knobs to the "input_gain" and "output_gain" parameters. The channel
 * layouts are set in the constructor, and resized() derives the meter widths from them.
 */
#include "editor/OutputPanel.h"

#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"

namespace trv::gui
{
namespace
{
    constexpr int sideWidth = 150;
    constexpr int knobInset = 30;
    constexpr int meterTop = 33;
    constexpr int channelWidth = 24;
    constexpr int meterPadding = 15;

    // Reading is destructive, so a second reader of the same peaks would take maxima away from the
    // meter.
    std::vector<float> readPeaks (PeakLevels& peaks)
    {
        std::vector<float> levels (peaks.size());
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = peaks.readAndReset (i);
        return levels;
    }
} // namespace

OutputPanel::OutputPanel (trv::TravulonProcessor& p)
    : processor (p),
      inputGainSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      outputGainSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    // Capturing this is sound because the meters are members and cannot outlive the panel.
    inputMeter.levelSource = [this] { return readInputPeaks(); };
    outputMeter.levelSource = [this] { return readOutputPeaks(); };

    auto& look = processor.defaultLook->getLook();
    for (auto* meter : { &inputMeter, &outputMeter })
    {
        meter->barColour = paletteColour (processor, 9);
        meter->backgroundColour = paletteColour (processor, 3);
        meter->labelColour = paletteColour (processor, 21);
        meter->peakColour = paletteColour (processor, 21);
        meter->labelGap = 5.0f;
    }

    // The meters keep the layouts the processor had when the editor opened.
    inputMeter.setChannelLayout (processor.spec.inputs.channelSet);
    // Must be set before the panel is laid out, since resized() sizes a meter by its channel
    // count.
    outputMeter.setChannelLayout (processor.spec.outputs.channelSet);

    for (auto* meter : { &inputMeter, &outputMeter })
    {
        meter->labelFont = look.getLookFont (12.0f, {}, 0.02f);
        meter->barWidth = 8;
        addAndMakeVisible (*meter);
    }

    tsy::applyConfigToComponent (inputGainSlider, catalogueRow ("input_gain"));
    tsy::applyConfigToComponent (outputGainSlider, catalogueRow ("output_gain"));
    addAndMakeVisible (inputGainSlider);
    addAndMakeVisible (outputGainSlider);

    const auto fill = tsy::ColourPalette().get (9);
    inputGainSlider.setColour (juce::Slider::rotarySliderFillColourId, fill);
    outputGainSlider.setColour (juce::Slider::rotarySliderFillColourId, fill);

    inputGainSlider.getProperties().set ("paramID", hostParameterIndex (processor, "input_gain"));
    outputGainSlider.getProperties().set ("paramID", hostParameterIndex (processor, "output_gain"));

    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // Creating the attachment also gives the slider the parameter's range and current value, so
    // the sliders need no separate setup for these.
    inputGainAttachment = std::make_unique<Attachment> (processor.parameters, "input_gain", inputGainSlider);
    outputGainAttachment = std::make_unique<Attachment> (processor.parameters, "output_gain", outputGainSlider);
}

OutputPanel::~OutputPanel()
{
    // An attachment refers to its slider and has to go first. Resetting here keeps that true even
    // if the members are reordered.
    outputGainAttachment.reset();
    inputGainAttachment.reset();
}

std::vector<float> OutputPanel::readInputPeaks() { return readPeaks (processor.inputPeaks); }

std::vector<float> OutputPanel::readOutputPeaks() { return readPeaks (processor.outputPeaks); }

void OutputPanel::paint (juce::Graphics& g)
{
    const int m = sizes.margin;
    g.setColour (juce::Colour (0xff2d2d2b));
    g.fillRect (m, 0, getWidth() - 2 * m, 2);

    auto& look = processor.defaultLook->getLook();
    g.setColour (paletteColour (processor, 6));
    g.setFont (look.getLookFont (16.0f, {}, 0.02f));
    // The captions take 18 px directly below the knobs, inside the 30 px that knobInset leaves
    // free there.
    for (const auto& [slider, text] : { std::pair { &inputGainSlider, "In" }, std::pair { &outputGainSlider, "Out" } })
        g.drawText (text, slider->getX(), slider->getBottom(), slider->getWidth(), 18, juce::Justification::centred, false);
}

void OutputPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int knobHeight = std::max (h - 2 * knobInset, 0);

    // Width is handed out in the order input knob, input meter, output knob, output meter, each
    // taking at most what is left. With 600 px and stereo both ways that is 150, 63, 150 and 63. A
    // panel of 200 px has 50 left for the input meter and none for the output side.
    const int lw = std::min (w, sideWidth);
    inputGainSlider.setBounds (knobInset, knobInset, std::max (lw - 2 * knobInset, 0), knobHeight);

    // Leaves 33 px above the meter and 13 below; a height of 47 gives 1 px, and anything lower
    // gives 0.
    const int mh = h >= 47 ? h - 46 : 0;
    const int mw = std::min (w - lw, inputMeter.channelLayout.size() * channelWidth + meterPadding);
    inputMeter.setBounds (lw, meterTop, std::max (mw, 0), mh);

    const int rw = std::min (w - lw - mw, sideWidth);
    // The output side is anchored to the right edge, so spare width collects between the two
    // meters. In the 600 px case the knob starts at 480 and the meter at 387.
    outputGainSlider.setBounds (w - rw + knobInset, knobInset, std::max (rw - 2 * knobInset, 0), knobHeight);

    const int mw2 = std::min (w - lw - mw - rw, outputMeter.channelLayout.size() * channelWidth + meterPadding);
    outputMeter.setBounds (w - rw - mw2, meterTop, std::max (mw2, 0), mh);
}
} // namespace trv::gui
