#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

#include "core/PositionSource.h"
#include "dsp/AudioSpec.h"

namespace trv
{
// The audio side of the product: turns the position parameters or the drawn
// path into a smoothed source position per sample, runs the effect chain and
// spreads the result over the output speakers.
class AudioEngine
{
public:
    enum class PositionSource
    {
        panner = 0,
        path = 1
    };

    AudioEngine (juce::AudioProcessorValueTreeState& parameters, juce::UndoManager* undoManager);
    ~AudioEngine();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameters();

    // Brings every audio-side member to the prepared spec. Runs while no block
    // is processed.
    void prepare (const tsy::dsp::AudioSpec& preparedSpec);

    // The position stage of one block of n samples (n at most the prepared
    // block size): target, walk, smoothing into the position buffer, publication.
    void processPosition (int n) noexcept;

    // The effect chain, the output gain and the panning of one block; block
    // holds the mono work signal, buffer receives every output channel.
    void processAudio (juce::dsp::AudioBlock<float>& work, juce::AudioBuffer<float>& buffer) noexcept;

    // The last smoothed source position, for drawing.
    RoomPoint getSourcePosition() const noexcept;

    // Room units per second over the last block.
    float getBlockSpeed() const noexcept { return blockSpeed.load(); }

    const tsy::dsp::AudioSpec& getSpec() const noexcept { return spec; }
    const PositionBuffer& getPositionBuffer() const noexcept { return positionBuffer; }
    const std::vector<float>& getOutputSamples() const noexcept { return outputSamples; }
    PositionSmoother& getPositionSmoother() noexcept { return smoother; }

private:
    RoomPoint computeTarget (int n) noexcept;
    void runWalkOscillator (int n) noexcept;

    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager* undoManager;
    tsy::dsp::AudioSpec spec;
    std::atomic<float> sourceX { 0.0f }, sourceY { 0.0f }, sourceZ { 0.0f };
    PositionSmoother smoother;
    std::vector<float> outputSamples;
    PositionBuffer positionBuffer;
    std::atomic<float> blockSpeed { 0.0f };
    float walkPhase = 0.0f;
    juce::dsp::Gain<float> outputGain;

    juce::AudioParameterFloat* leftRight = nullptr;
    juce::AudioParameterFloat* rearFront = nullptr;
    juce::AudioParameterFloat* bottomTop = nullptr;
    juce::AudioParameterFloat* walk = nullptr;
    juce::AudioParameterChoice* oscType = nullptr;
    juce::AudioParameterFloat* oscSpeed = nullptr;
    juce::AudioParameterChoice* animMode = nullptr;
    juce::AudioParameterFloat* scale = nullptr;
    juce::AudioParameterFloat* panBox = nullptr;
    juce::AudioParameterFloat* center = nullptr;
    juce::AudioParameterFloat* speedLimit = nullptr;
    juce::AudioParameterFloat* outputGainParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
} // namespace trv
