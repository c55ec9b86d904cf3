#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "editor/TravulonEditor.h"
#include "services/Logger.h"
#include "AllocationCounter.h"

#include <cmath>
#include <limits>

TEST (TravulonProcessor, DescribesItselfToTheHost)
{
    trv::TravulonProcessor p;
    EXPECT_EQ (p.getName(), "Travulon");
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "default");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 12);
}

TEST (TravulonEditor, OpensAtTheLastSizeAndRemembersResizes)
{
    trv::TravulonProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (dynamic_cast<trv::gui::TravulonEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 1600);
        EXPECT_EQ (editor->getHeight(), 1000);
        ASSERT_NE (editor->resizableCorner, nullptr);
        EXPECT_EQ (editor->resizableCorner->getBounds(), juce::Rectangle<int> (1560, 960, 40, 40));

        editor->setSize (2000, 1500);
        EXPECT_EQ (editor->resizableCorner->getBounds(), juce::Rectangle<int> (1960, 1460, 40, 40));
        EXPECT_EQ (p.lastWidth, 2000);
        EXPECT_EQ (p.lastHeight, 1500);

        juce::Component plain;
        EXPECT_EQ (editor->getControlParameterIndex (plain), -1);
        plain.getProperties().set ("paramID", 11);
        EXPECT_EQ (editor->getControlParameterIndex (plain), 11);
        p.editorBeingDeleted (editor.get());
    }

    p.lastWidth = 2000;
    p.lastHeight = 1200;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_EQ (editor->getBounds().getWidth(), 2000);
    EXPECT_EQ (editor->getBounds().getHeight(), 1200);
    p.editorBeingDeleted (editor.get());
}

namespace
{
// The lines a processor's log file gained since the capture began.
struct LogCapture
{
    explicit LogCapture (const trv::TravulonProcessor& p) : file (p.logger->getLogFile()), start (file.getSize()) {}

    juce::StringArray lines() const
    {
        juce::FileInputStream in (file);
        in.setPosition (start);
        juce::StringArray result;
        result.addLines (in.readEntireStreamAsString());
        result.removeEmptyStrings();
        return result;
    }

    juce::File file;
    juce::int64 start;
};

juce::AudioProcessor::BusesLayout layoutOf (std::vector<juce::AudioChannelSet> ins, std::vector<juce::AudioChannelSet> outs)
{
    juce::AudioProcessor::BusesLayout l;
    for (auto& s : ins)
        l.inputBuses.add (s);
    for (auto& s : outs)
        l.outputBuses.add (s);
    return l;
}

void setParameter (trv::TravulonProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float parameterValue (trv::TravulonProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}
} // namespace

TEST (TravulonProcessor, ExposesItsThirteenParametersInLayoutOrder)
{
    trv::TravulonProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 13);
    const char* ids[] = { "anim-mode", "scale", "pan-box", "center", "speed-limit", "left-right", "rear-front",
                          "bottom-top", "walk", "osc_type", "osc_speed", "input_gain", "output_gain" };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(), ids[i]) << i;
    EXPECT_EQ (p.parameters.state.getType().toString(), "TRAVULON_PARAMS");
    EXPECT_NE (p.inputGainParameter, nullptr);
}

TEST (TravulonProcessor, AcceptsMonoOrStereoInAndTheListedOutputs)
{
    trv::TravulonProcessor p;
    using S = juce::AudioChannelSet;
    const auto mono = S::mono(), stereo = S::stereo(), out714 = S::create7point1point4();
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const Case cases[] = {
        { "mono in, 7.1.4 out", layoutOf ({ mono }, { out714 }), true },
        { "stereo in, 7.1.4 out", layoutOf ({ stereo }, { out714 }), true },
        { "mono in, mono out", layoutOf ({ mono }, { mono }), true },
        { "second output bus ignored", layoutOf ({ mono }, { out714, S::quadraphonic() }), true },
        { "7.0 out", layoutOf ({ mono }, { S::create7point0() }), true },
        { "7.1 SDDS out", layoutOf ({ mono }, { S::create7point1SDDS() }), true },
        { "9.1.6 out", layoutOf ({ mono }, { S::create9point1point6() }), true },
        { "7.1 out", layoutOf ({ mono }, { S::create7point1() }), false },
        { "quadraphonic out", layoutOf ({ mono }, { S::quadraphonic() }), false },
        { "ambisonic out", layoutOf ({ mono }, { S::ambisonic (1) }), false },
        { "discrete out", layoutOf ({ mono }, { S::discreteChannels (4) }), false },
        { "disabled out", layoutOf ({ mono }, { S::disabled() }), false },
        { "no output bus", layoutOf ({ mono }, {}), false },
        { "three-channel in", layoutOf ({ S::createLCR() }, { out714 }), false },
        { "two input buses", layoutOf ({ mono, mono }, { out714 }), false },
        { "no input bus", layoutOf ({}, { out714 }), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.name;

    // All 31 accepted sets pass with either input.
    for (const auto& set : tsy::dsp::getAcceptedOutputLayouts())
        for (const auto& in : { mono, stereo })
            EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf ({ in }, { set }))) << set.getDescription();
    EXPECT_EQ (tsy::dsp::getAcceptedOutputLayouts().size(), 31u);
}

TEST (TravulonProcessor, PreparationLogsTheAudioSetup)
{
    trv::TravulonProcessor p;
    LogCapture capture (p);
    p.prepareToPlay (48000.0, 512);

    const auto lines = capture.lines();
    ASSERT_EQ (lines.size(), 8);
    const char* expected[][2] = { { "Sample rate", "48000" },          { "Block size", "512" },
                                  { "Number input channels", "1" },    { "Input format", "Mono" },
                                  { "Number output channels", "12" },  { "Output format", "7.1.4 Surround" } };
    EXPECT_TRUE (lines[0].contains (tsy::Logger::makeBannerLine ("AUDIO"))) << lines[0];
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (lines[i + 1].endsWith (tsy::Logger::formatEntry (expected[i][0], { expected[i][1] }, ": "))) << lines[i + 1];
    EXPECT_TRUE (lines[7].endsWith (tsy::Logger::makeBannerLine ({}))) << lines[7];

    EXPECT_EQ (p.outputPeaks.size(), 12u);
    EXPECT_EQ (p.inputPeaks.size(), 1u);
    EXPECT_EQ (p.engine.getOutputSamples().size(), 12u);
    EXPECT_EQ (p.engine.getPositionBuffer().size(), 512u);
    EXPECT_EQ (p.spec.sampleRate, 48000.0);
}

TEST (TravulonProcessor, ProcessesAnyBlockSizeAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int prepared : { 1, 64, 512, 4096 })
        {
            trv::TravulonProcessor p;
            p.prepareToPlay (rate, prepared);
            juce::MidiBuffer midi;
            for (int n : { 0, 1, prepared, prepared * 2 + 3 }) // longer than prepared: split into pieces
            {
                juce::AudioBuffer<float> buffer (12, juce::jmax (1, n));
                buffer.clear();
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 12, n);
                view.setSample (0, 0, n > 0 ? 0.5f : 0.0f);
                p.processBlock (view, midi);
                for (int ch = 0; ch < 12; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (view.getSample (ch, i))) << rate << " " << prepared << " " << n;
            }
        }
}

TEST (TravulonProcessor, InvalidSampleSilencesTheBlockAndIsLoggedLater)
{
    trv::TravulonProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (12, 64);
    // Without effects (the delay would move the sample) the position reaches the guard unchanged.
    auto chain = p.engine.renderer.getTree();
    chain.removeAllChildren (nullptr);
    buffer.clear();
    p.processBlock (buffer, midi);

    LogCapture capture (p);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.25f);
    buffer.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());

    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 64), 0.0f) << ch;
    EXPECT_TRUE (capture.lines().isEmpty());

    p.flushAudioFaults();
    const auto lines = capture.lines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("FAULT!|Invalid sample found at channel 0 and sample #17!")) << lines[0];
}

TEST (TravulonProcessor, WalkOscillatorDrivesWalkOnThePath)
{
    struct Case
    {
        const char* name;
        int shape;
        float startWalk, expectedAfterOneBlock;
    };
    // 1 cycle per second at 44100 Hz in blocks of 441: the phase moves by 0.01 per block.
    const Case cases[] = {
        { "Stop keeps walk", 0, 0.4f, 0.4f },
        { "Orbit rises", 1, 0.2f, 0.21f },
        { "Ping Pong takes the rising half", 2, 0.3f, 0.32f },
        { "Smooth at the top falls", 3, 1.0f, (std::sin (0.26f * 6.2831855f) + 1.0f) * 0.5f },
        { "Smooth in the middle rises", 3, 0.5f, (std::sin (0.01f * 6.2831855f) + 1.0f) * 0.5f },
    };
    for (const auto& c : cases)
    {
        trv::TravulonProcessor p;
        p.prepareToPlay (44100.0, 441);
        setParameter (p, "anim-mode", 1.0f);
        setParameter (p, "osc_type", static_cast<float> (c.shape));
        setParameter (p, "osc_speed", 1.0f);
        setParameter (p, "walk", c.startWalk);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (12, 441);
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_NEAR (parameterValue (p, "walk"), c.expectedAfterOneBlock, 2e-4f) << c.name;
    }
}

TEST (TravulonProcessor, ProcessingABlockAllocatesNothing)
{
    trv::TravulonProcessor p;
    p.prepareToPlay (48000.0, 256);
    setParameter (p, "anim-mode", 1.0f); // the walk issues parameter changes from the audio thread
    setParameter (p, "osc_type", 1.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (12, 256);
    const auto fill = [&buffer] {
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.03f * static_cast<float> (i)));
    };
    fill();
    p.processBlock (buffer, midi); // first block outside the count

    // Moving and removing effects leave commands for the audio thread to drain.
    auto chain = p.engine.renderer.getTree();
    chain.moveChild (0, 2, nullptr);
    chain.removeChild (1, nullptr);

    for (int block = 0; block < 4; ++block)
    {
        fill();
        testing_support::ScopedAllocationCounter allocations;
        p.processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0u) << block;
    }
    EXPECT_EQ (p.engine.renderer.getChain().size(), 2u);
}

TEST (TravulonProcessor, StartsWithTheDefaultChainAndPathAndLayoutDefaults)
{
    trv::TravulonProcessor p;
    const auto chain = p.engine.renderer.getTree();
    ASSERT_EQ (chain.getNumChildren(), 3);
    EXPECT_EQ (chain.getChild (0)["Type"].toString(), "Delay");
    EXPECT_EQ (chain.getChild (1)["Type"].toString(), "Gain");
    EXPECT_EQ (chain.getChild (2)["Type"].toString(), "eq");
    const auto& effects = p.engine.renderer.getChain();
    ASSERT_EQ (effects.size(), 3u);
    EXPECT_EQ (effects[0]->getName(), "Delay");
    EXPECT_EQ (effects[1]->getName(), "Gain");
    // The delay's "T" mapping is flat at its start value.
    auto& delayTime = effects[0]->getModulation (0);
    for (double m : { 0.0, 0.3, 1.0 })
        EXPECT_NEAR (delayTime.getCurveValue (m), 1.0, 1e-6) << m;

    const auto path = p.engine.pathScene.getPathTree();
    EXPECT_TRUE (static_cast<bool> (path["close"]));
    EXPECT_EQ (path.getNumChildren(), 5);

    // The preset's PARAM values are not applied.
    EXPECT_EQ (parameterValue (p, "anim-mode"), 0.0f);
    EXPECT_EQ (parameterValue (p, "center"), 50.0f);
    EXPECT_NEAR (parameterValue (p, "scale"), 100.0f, 1e-3f);
}

TEST (TravulonProcessor, PansTheFirstInputChannelOverEveryOutput)
{
    trv::TravulonProcessor p;
    p.prepareToPlay (48000.0, 128);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (12, 128);

    for (int block = 0; block < 3; ++block) // the source rests at the room centre
    {
        for (int ch = 0; ch < 12; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch == 0 ? 0.5f : 0.7f, 128);
        p.processBlock (buffer, midi);
    }

    const auto& gains = p.engine.panner.panner.getGains();
    ASSERT_EQ (gains.size(), 12u);
    int reference = 0; // a channel that carries signal
    for (int ch = 0; ch < 12; ++ch)
        if (gains[(size_t) ch] > gains[(size_t) reference])
            reference = ch;
    ASSERT_GT (buffer.getMagnitude (reference, 0, 128), 0.0f);

    for (int ch = 0; ch < 12; ++ch) // every channel is overwritten with its gain times the processed signal
        for (int j = 0; j < 128; ++j)
            ASSERT_NEAR (buffer.getSample (ch, j) * gains[(size_t) reference], buffer.getSample (reference, j) * gains[(size_t) ch], 1e-6f)
                << ch << " " << j;
}

TEST (TravulonProcessor, SecondChannelOfAStereoInputIsNotHeard)
{
    trv::TravulonProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 64);
    EXPECT_EQ (p.inputPeaks.size(), 2u);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (12, 64);
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 64);
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 64), 0.0f) << ch;
    EXPECT_EQ (p.inputPeaks.readAndReset (1), 0.5f); // measured, though not heard
}

TEST (AudioEngine, ModulatorValuesStayInsideThePositionBuffer)
{
    trv::TravulonProcessor p;
    for (int type : { 2, 6, 11 }) // before any preparation the buffer is empty
        EXPECT_EQ (p.engine.getModulatorValue (type, 0), 0.0f);

    p.prepareToPlay (44100.0, 32);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (12, 32);
    buffer.clear();
    p.processBlock (buffer, midi);
    EXPECT_NEAR (p.engine.getModulatorValue (6, 31), 0.5f, 1e-6f); // "Front to Rear" at the room centre
    EXPECT_EQ (p.engine.getModulatorValue (6, 32), 0.0f);
    EXPECT_EQ (p.engine.getModulatorValue (6, std::numeric_limits<std::size_t>::max()), 0.0f);
}
