/*
 * Feeds a constant signal through the whole processor and compares its output with the gains of a
 * separately prepared panner. With the effect chain emptied, each output sample is the input times
 * one gain, so the expected values can be computed from the engine's position records.
 */
#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "dsp/SpeakerPanner.h"

namespace
{
// Blocks of a constant input through a processor without effects, so that
// the panned signal is the input itself.
struct PanningFixture
{
    explicit PanningFixture (const juce::AudioChannelSet& inputs, const juce::AudioChannelSet& outputs)
    {
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (0) = inputs;
        layout.outputBuses.getReference (0) = outputs;
        // The layout must be accepted before prepareToPlay, which prepares for the buses then in
        // force.
        EXPECT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (48000.0, blockSize);
        auto chain = p.engine.renderer.getTree();
        chain.removeAllChildren (nullptr);
        // 200 blocks of 64 are 12800 samples, about 267 ms at 48 kHz.
        for (int i = 0; i < 200; ++i) // past the gain ramps
            process();
    }

    void process()
    {
        // Refilled for each block, as processing overwrites the buffer. The other channels hold
        // 0.9 so that input left standing there is noticed.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch == 0 ? input : 0.9f, blockSize);
        p.processBlock (buffer, midi);
    }

    static constexpr int blockSize = 64;
    static constexpr float input = 0.5f;
    trv::TravulonProcessor p;
    juce::AudioBuffer<float> buffer { 12, blockSize };
    juce::MidiBuffer midi;
};
} // namespace

TEST (AudioEnginePanning, MovingSourceIsPannedSampleBySample)
{
    PanningFixture f (juce::AudioChannelSet::mono(), juce::AudioChannelSet::create7point1point4());
    f.p.parameters.getParameter ("left-right")->setValueNotifyingHost (1.0f);
    f.p.parameters.getParameter ("bottom-top")->setValueNotifyingHost (0.6f);
    f.process();

    const auto& records = f.p.engine.getPositionBuffer();
    // If the first and last records were equal, one gain for the whole block would pass as well.
    ASSERT_NE (records.find (0)->point().x, records.find (f.blockSize - 1)->point().x) << "the source should be moving";

    // Each sample takes the gains of its own position record.
    tsy::dsp::LayeredPanner reference;
    // The reference takes over the outputs, centre amount and LFE gain of the engine's panner, so
    // only the position handling is compared.
    reference.prepare (f.p.spec.outputs);
    reference.setCenter (f.p.engine.panner.panner.getCentreAmount());
    reference.setLfeGain (f.p.engine.panner.panner.getLfeGain());
    const float h = f.p.parameters.getRawParameterValue ("pan-box")->load();
    const trv::RoomBox box { -h, h, h, -h, h, 0.0f };
    for (int j = 0; j < f.blockSize; ++j)
    {
        // The engine's records hold the point before it is limited to the box, so the limit is
        // applied here.
        const auto q = trv::constrainToBox (records.find ((std::size_t) j)->point(), box);
        reference.setPosition (q.x, q.y, q.z, false);
        for (int ch = 0; ch < 12; ++ch)
            ASSERT_FLOAT_EQ (f.buffer.getSample (ch, j), f.input * reference.getGains()[(std::size_t) ch]) << ch << " " << j;
    }
}

TEST (AudioEnginePanning, ChannelsWithoutASpeakerAreSilentWhileTheSourceMoves)
{
    // Stereo in, mono out: the buffer's second channel has no speaker.
    PanningFixture f (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono());
    f.p.parameters.getParameter ("left-right")->setValueNotifyingHost (1.0f);
    f.process();
    EXPECT_GT (f.buffer.getMagnitude (0, 0, f.blockSize), 0.0f);
    // These channels went in holding 0.9, so exact zeros show that they were cleared.
    for (int ch = 1; ch < 12; ++ch)
        EXPECT_EQ (f.buffer.getMagnitude (ch, 0, f.blockSize), 0.0f) << ch;
}
