#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

#include "core/AudioEngine.h"
#include "core/AudioUtils.h"
#include "core/MessageThreadTimer.h"
#include "core/ParameterState.h"
#include "core/PeakLevels.h"
#include "core/PluginState.h"
#include "toolkit/DefaultLook.h"
#include "dsp/AudioSpec.h"
#include "dsp/TestTone.h"
#include "services/Logger.h"
#include "toolkit/ProductLook.h"


namespace trv
{
// The plug-in's audio processor: owns the parameter state, the audio engine,
// the meters and the logger of one plug-in instance.
class TravulonProcessor : public juce::AudioProcessor
{
public:
    TravulonProcessor();
    ~TravulonProcessor() override;

    const juce::String getName() const override { return "Travulon"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Offline, no block is rendered before a restore handed to the message
    // thread is in place (the rendering thread applies it, if the message
    // thread has not yet) and every reverb's response is: an export holds the
    // restored project and its reverbs from the start, the same each time.
    // The switch from real time to offline starts the next block from silence,
    // as a preparation does: a host may begin an export without one.
    void setNonRealtime (bool isNonRealtime) noexcept override;
    // The next block starts from silence: every effect forgets what it has
    // heard (reverb tails, delay lines, filter states); the source keeps its
    // place. Any thread.
    void reset() override;

    double getTailLengthSeconds() const override { return 10.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Writes the queued reports of invalid samples to the log now (a timer
    // does it otherwise).
    void flushAudioFaults()
    {
        invalidInputs.flush();
        invalidSamples.flush();
    }

    // The highest sample rate the effects are built for: the impulse
    // responses are checked for rates up to it, and a delay line holds 10 s
    // at the prepared rate. A higher rate (up to infinity) is prepared as this
    // one, with a logged fault, so that a preparation's memory and time stay
    // bounded; the sound then runs at the host's rate with delay times and
    // frequencies scaled by the ratio. Lower rates, down to the 1 Hz that
    // AudioSpec stores for anything less or not a number, cost less than the
    // usual ones and are taken as they are.
    static constexpr double highestSampleRate = 384000.0;
    // The largest block the audio objects are prepared for: a host's longer
    // blocks are processed in pieces of this size, so nothing larger is needed.
    static constexpr int largestPreparedBlock = 8192;

    // For tests and diagnostics: the state that saves and restores go through.
    const PluginState& getPluginState() const noexcept { return pluginState; }
    // Message thread: held by the editor while it is open.
    PluginState::View openStateView() { return PluginState::View (pluginState); }

    // The look and the log with its system report are slow to set up and
    // need nothing else of the instance, so they come first.
    std::shared_ptr<tsy::DefaultLook<gui::Look>> defaultLook;
    std::unique_ptr<tsy::Logger> logger;
    juce::UndoManager undoManager;
    ParameterState parameters;
    AudioEngine engine;
    juce::dsp::Gain<float> inputGain;
    juce::AudioParameterFloat* inputGainParameter = nullptr;
    tsy::dsp::AudioSpec spec;
    tsy::TestToneSource testTone;
    PeakLevels inputPeaks;
    PeakLevels outputPeaks;
    // Written by the editor and by state restores; read by saves on any thread.
    std::atomic<int> lastWidth { 1600 };
    std::atomic<int> lastHeight { 1000 };
    // The user's settings file beside the product's data folder: the editor
    // and the version checker keep their settings there.
    juce::ApplicationProperties properties;

private:
    // One piece of at most the prepared block size: input gain and meters,
    // position, effect chain, output gain and panning.
    // offset: where the piece starts in the host's block.
    void processChunk (juce::AudioBuffer<float>& buffer, int offset);
    static std::unique_ptr<tsy::Logger> startLog();
    void loadDefaultPreset();
    StateParts makeStateParts();
    void logAudioSetup (double sampleRate, int blockSize) const;
    static void raisePeaks (PeakLevels& peaks, const float* magnitudes, int channels, const juce::AudioBuffer<float>& buffer);
    // Every audio object of the processor and its engine forgets what it has
    // heard; the block guard calls it when a block came out not finite.
    void resetAudioState() noexcept;
    // Offline only: applies the restores still pending, then waits until no
    // reverb works on a response.
    void waitForPendingWork();

    // Samples from the host that are not finite, replaced by silence at the input.
    tsy::AudioUtils::InvalidSampleLog invalidInputs { "Input sample that is not finite replaced by silence" };
    tsy::AudioUtils::InvalidSample inputFault; // of the current host block; audio thread only
    tsy::AudioUtils::InvalidSampleLog invalidSamples;
    // The instance's one timer: writes the parameters' changes into their
    // tree, writes the queued reports of invalid samples, destroys the effects
    // that blocks have taken out of the chain, has reverbs that got no thread
    // for their worker try again and tells the host where the walk oscillator
    // has moved the walk. It runs only from the preparation to the release,
    // when blocks can give it work, so that an instance that is not
    // processing has nothing queued on the message thread.
    MessageThreadTimer housekeeping { 30,
                                      [this]
                                      {
                                          parameters.writeChanges();
                                          flushAudioFaults();
                                          engine.renderer.destroyReleased();
                                          engine.renderer.retryStalledWork();
                                          // Last: the host may delete the plug-in while it hears of the walk.
                                          engine.announceWalk();
                                      } };
    // The host block's output as its pieces were written; audio thread only.
    tsy::AudioUtils::BlockMeasure outputMeasure;
    int preparedBlockSize = 0;
    bool pendingWorkWaitGivenUp = false; // audio thread only
    // Set by reset() and by the switch to offline; the next block takes it.
    std::atomic<bool> freshStartPending { false };
    // The mode of the latest setNonRealtime, to tell a switch from the same
    // mode said again (JUCE's VST3 wrapper says it with every block).
    std::atomic<bool> lastNonRealtime { false };
    PluginState pluginState { parameters, makeStateParts() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TravulonProcessor)
};
} // namespace trv
