#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/AudioUtils.h"
#include "core/ParameterLayout.h"
#include "core/PositionSource.h"
#include "core/PresetManager.h"
#include "dsp/AudioSpec.h"
#include "dsp/EffectEngine.h"
#include "dsp/EffectRenderer.h"
#include "dsp/SpeakerPanner.h"
#include "scene/AutomatedScene.h"
#include "scene/PathScene.h"
#include "scene/SceneEngine.h"

namespace trv
{
// The audio side of the product: turns the position parameters or the drawn
// path into a smoothed source position per sample, runs the effect chain and
// spreads the result over the output speakers.
class AudioEngine : public EffectEngine, public SceneEngine
{
public:
    enum class PositionSource
    {
        panner = 0,
        path = 1
    };

    AudioEngine (juce::AudioProcessorValueTreeState& parameters, juce::UndoManager* undoManager);
    ~AudioEngine() override;

    static ParameterList createParameters();

    // Brings every audio-side member to the prepared spec. Runs while no block
    // is processed.
    void prepare (const tsy::dsp::AudioSpec& preparedSpec);

    // The position stage of one block of n samples (n at most the prepared
    // block size): target, walk, smoothing into the position buffer, publication.
    void processPosition (int n) noexcept;

    // The effect chain, the output gain and the panning of one block: work
    // holds the mono signal (the buffer's first channel), and every channel
    // of buffer receives its panned share.
    void processAudio (juce::dsp::AudioBlock<float>& work, juce::AudioBuffer<float>& buffer) noexcept;

    // Raises measure by every channel of buffer as the last processAudio left
    // it, with the same floating-point modes: the samples panned at their own
    // positions are read, while the peaks of the resting ones, each speaker's
    // gain times one signal, follow from that signal's.
    void measureOutput (const juce::AudioBuffer<float>& buffer, tsy::AudioUtils::BlockMeasure& measure) const noexcept;

    // Audio thread, between blocks: the effect chain, the output gain's ramp
    // and the panner's gains start afresh, so that a value that is not finite,
    // once in their memory, does not stay there. Settings and the source
    // position stay.
    void resetAudioState() noexcept;

    // Message thread (the processor's 30 Hz timer calls it while it is
    // prepared): when the walk oscillator has moved "walk" since the last
    // call, tells the host and the parameter's listeners its current value
    // inside a change gesture.
    void announceWalk();

    // The modulator's value at the last sample of the most recent block, for
    // displays on the message thread (lock-free reads of the position data).
    float getLiveModulatorValue (int modulator) const noexcept
    {
        const auto n = lastBlockSamples.load (std::memory_order_relaxed);
        return getModulatorValue (modulator, n > 0 ? static_cast<std::size_t> (n - 1) : 0);
    }

    // EffectEngine: 0 for an index outside the position buffer.
    float getModulatorValue (int modulator, std::size_t sampleIndex) const noexcept override;
    void setLfeGain (float gain) noexcept override { panner.requestLfeGain (gain); }

    // The processor's parameter state, which the editor's panels attach to.
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }

    // SceneEngine
    juce::UndoManager* getUndoManager() const override { return undoManager; }
    juce::Vector3D<float> getPublishedPosition() const override;
    float getPanBox() const override { return panBox->get(); }

    // Room units per second over the last block.
    float getBlockSpeed() const noexcept { return renderer.getSpeed(); }

    const tsy::dsp::AudioSpec& getSpec() const noexcept { return spec; }
    const PositionBuffer& getPositionBuffer() const noexcept { return positionBuffer; }
    const std::vector<float>& getOutputSamples() const noexcept { return outputSamples; }
    PositionSmoother& getPositionSmoother() noexcept { return smoother; }

    // The ways to the effect chain and the path that state and presets use.
    StateParts makeStateParts();

private:
    RoomPoint computeTarget (int n) noexcept;
    void runWalkOscillator (int n) noexcept;
    void pan (const juce::dsp::AudioBlock<float>& work, juce::AudioBuffer<float>& buffer) noexcept;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager* undoManager;
    tsy::dsp::AudioSpec spec;
    std::atomic<float> sourceX { 0.0f }, sourceY { 0.0f }, sourceZ { 0.0f };
    std::atomic<int> lastBlockSamples { 0 };
    PositionSmoother smoother;

public:
    SpeakerPanner panner;
    AutomatedScene automatedScene { *this };
    PathScene pathScene { *this };

private:
    std::vector<float> outputSamples;
    PositionBuffer positionBuffer;

public:
    EffectRenderer renderer;
    PresetManager presetManager;

private:
    float walkPhase = 0.0f;
    // Audio thread: the walk the oscillator has reached, the value it last
    // wrote, and whether the latest block reached further without writing.
    float walkReached = 0.0f, walkWritten = 0.0f;
    bool walkHeldBack = false;
    // Set by the audio thread when the walk oscillator moved the walk; the
    // message thread then tells the host, since that takes JUCE's listener locks.
    std::atomic<bool> walkMoved { false };
    // The handshake that keeps the oscillator from writing the walk while the
    // message thread tells the host its value: each side raises its flag
    // before it reads the other's.
    std::atomic<bool> walkBeingTold { false };
    std::atomic<bool> walkBeingWritten { false };
    // Cleared by the destructor: the walk's telling, which calls the host,
    // holds it to learn whether the host deleted the plug-in meanwhile.
    const std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::dsp::Gain<float> outputGain;

    juce::AudioParameterFloat* walk = nullptr;
    juce::AudioParameterChoice* oscType = nullptr;
    juce::AudioParameterFloat* oscSpeed = nullptr;
    juce::AudioParameterChoice* animMode = nullptr;
    juce::AudioParameterFloat* scale = nullptr;
    juce::AudioParameterFloat* panBox = nullptr;
    juce::AudioParameterFloat* center = nullptr;
    juce::AudioParameterFloat* speedLimit = nullptr;
    juce::AudioParameterFloat* outputGainParameter = nullptr;

    float lastCentre = -1.0f; // centre amount last given to the panner
    // The position record from which the current block's records all repeat
    // (the block's length when the source never came to rest).
    int restingFrom = 0;
    // What the last pan wrote: up to restFrom, samples at their own
    // positions; from there to end, each of the first speakers channels its
    // gain times the input, whose largest magnitude bits over that run are
    // restInput, and every other channel silence.
    struct PannedBlock
    {
        int restFrom = 0, end = 0;
        std::int32_t restInput = 0;
        std::size_t speakers = 0;
    } panned;
    // The resting position whose records fill the buffer from its start, and
    // how many records it fills (0 once any record may differ).
    RoomPoint restRecord;
    int restRecordsFilled = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
} // namespace trv
