#include <gtest/gtest.h>

#include "BinaryData.h"
#include "core/ParameterLayout.h"
#include "core/TravulonProcessor.h"
#include "dsp/DelayEffect.h"
#include "dsp/FilterEffect.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"
#include "dsp/ReverbEffect.h"
#include "dsp/ShelfEffect.h"
#include "editor/TravulonEditor.h"
#include "services/Logger.h"
#include "AllocationCounter.h"
#include "LogFileCapture.h"
#include "NonFiniteInjector.h"

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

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
using LogCapture = testing_support::LogFileCapture;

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

// Prepared, on the path, with the walk oscillator running a shape from a walk.
void startWalking (trv::TravulonProcessor& p, double rate, int blockSize, int shape, float speed, float walk)
{
    p.prepareToPlay (rate, blockSize);
    setParameter (p, "anim-mode", 1.0f);
    setParameter (p, "osc_type", static_cast<float> (shape));
    setParameter (p, "osc_speed", speed);
    setParameter (p, "walk", walk);
}

// Whether the renderer builds an effect of the kind Effect for the type text.
template <typename Effect>
bool builds (trv::EffectRenderer& renderer, const char* type)
{
    const auto effect = renderer.createEffect (juce::ValueTree ("Effect", { { "Type", type } }));
    return dynamic_cast<Effect*> (effect.get()) != nullptr;
}

// A mono signal on the first of the processor's twelve channels.
juce::AudioBuffer<float> makeInput (int numSamples, int seed, float amplitude)
{
    juce::AudioBuffer<float> buffer (12, numSamples);
    buffer.clear();
    juce::Random random (seed);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Hands the buffer to the processor in host blocks of the given size.
void processInBlocks (trv::TravulonProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (blockSize, buffer.getNumSamples() - start));
        p.processBlock (block, midi);
    }
}

// What a host hears of one parameter: its values (as 'v' events) and the
// begin ('b') and end ('e') of its change gestures. Like JUCE's VST3 wrapper
// while the host's transport is stopped, it sets a value it is told again
// when the parameter holds another one by then.
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (juce::AudioProcessorParameter& watched) : parameter (watched) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float value) override
    {
        if (i != parameter.getParameterIndex() || echoing)
            return;
        events.push_back ({ 'v', value });
        if (whileHearing)
            whileHearing();
        if (! juce::approximatelyEqual (parameter.getValue(), value))
        {
            const juce::ScopedValueSetter<bool> echo (echoing, true);
            parameter.setValueNotifyingHost (value);
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        if (i != parameter.getParameterIndex())
            return;
        events.push_back ({ 'b', 0.0f });
        if (whileBeginning)
            whileBeginning();
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i == parameter.getParameterIndex())
            events.push_back ({ 'e', 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessorParameter& parameter;
    bool echoing = false;
    std::vector<std::pair<char, float>> events;
    // Run while the host takes a gesture's start and while it hears a value,
    // as an audio block may.
    std::function<void()> whileBeginning, whileHearing;
};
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

namespace
{
// A log-file writer that notes the thread of every line it writes.
struct ThreadNotingLogger : tsy::Logger
{
    using tsy::Logger::Logger;

    void logMessage (const juce::String& message) override
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            lines.emplace_back (std::this_thread::get_id(), message);
        }
        tsy::Logger::logMessage (message);
    }

    std::mutex mutex;
    std::vector<std::pair<std::thread::id, juce::String>> lines;
};
} // namespace

TEST (TravulonProcessor, FaultsFoundOnTheAudioThreadReachTheLogFromTheMessageThreadOnly)
{
    trv::TravulonProcessor p;
    auto* log = new ThreadNotingLogger (trv::getProductInfo(), "log");
    p.logger.reset (log);
    tsy::Logger::install (*log);
    p.prepareToPlay (48000.0, 64);
    log->lines.clear();

    // Blocks with faults in every place the audio thread finds them: the
    // input of a prepared block and of a host block longer than prepared, a
    // loud sample, and a value made inside the chain, in front of a filter.
    p.engine.renderer.registerEffect<testing_support::NonFiniteInjector>();
    p.engine.renderer.loadEffects (testing_support::chainOf ({ "NonFiniteInjector", "Filter filter=lowpass" }));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::thread audio ([&p, nan] {
        juce::MidiBuffer midi;
        for (const auto& [numSamples, at, value, inside] :
             { std::tuple { 64, 17, nan, false }, std::tuple { 200, 150, nan, false }, std::tuple { 64, 3, 100.0f, false },
               std::tuple { 64, 5, nan, true }, std::tuple { 64, 0, 0.0f, false }, std::tuple { 64, 0, 0.0f, false } })
        {
            juce::AudioBuffer<float> buffer (12, numSamples);
            buffer.clear();
            if (inside)
                testing_support::NonFiniteInjector::find (p.engine.renderer)->arm (value, at);
            else
                buffer.setSample (0, at, value);
            p.processBlock (buffer, midi);
        }
    });
    const auto audioThread = audio.get_id();
    audio.join();

    for (const auto& line : log->lines)
        EXPECT_NE (line.first, audioThread) << line.second;

    const auto before = log->lines.size();
    p.flushAudioFaults();
    ASSERT_EQ (log->lines.size(), before + 2);
    for (auto line = log->lines.begin() + (std::ptrdiff_t) before; line != log->lines.end(); ++line)
        EXPECT_EQ (line->first, std::this_thread::get_id()) << line->second;
    EXPECT_TRUE (log->lines[before].second.contains ("FAULT!|Input sample that is not finite replaced by silence at channel 0"))
        << log->lines[before].second;
    EXPECT_TRUE (log->lines[before + 1].second.contains ("FAULT!|Invalid sample found at channel 0")) << log->lines[before + 1].second;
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
        startWalking (p, 44100.0, 441, c.shape, 1.0f, c.startWalk);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (12, 441);
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_NEAR (parameterValue (p, "walk"), c.expectedAfterOneBlock, 2e-4f) << c.name;
    }
}

TEST (TravulonProcessor, HostHearsTheWalkWhileAShapeRunsAndTheWalkIsNeverSetBack)
{
    struct Case
    {
        const char* name;
        int shape;
    };
    // From 0.2 every shape rises for the blocks below.
    const Case cases[] = { { "Stop", 0 }, { "Orbit", 1 }, { "Ping Pong", 2 }, { "Smooth", 3 } };
    for (const auto& c : cases)
    {
        trv::TravulonProcessor p;
        startWalking (p, 44100.0, 441, c.shape, 1.0f, 0.2f);

        juce::AudioBuffer<float> buffer (12, 441);
        juce::MidiBuffer midi;
        std::vector<float> walked; // "walk" as each block leaves it
        const auto processOneBlock = [&] {
            buffer.clear();
            p.processBlock (buffer, midi);
            walked.push_back (parameterValue (p, "walk"));
        };

        HostListener host (*p.parameters.getParameter ("walk"));
        host.whileBeginning = processOneBlock;
        host.whileHearing = processOneBlock;
        p.addListener (&host);
        for (int tick = 0; tick < 4; ++tick)
        {
            processOneBlock();
            processOneBlock();
            p.engine.announceWalk(); // as the timer does between blocks
            EXPECT_EQ (parameterValue (p, "walk"), walked.back()) << c.name << ": set back at tick " << tick;
        }
        p.removeListener (&host);

        if (c.shape == 0)
        {
            EXPECT_TRUE (host.events.empty()) << c.name;
            EXPECT_EQ (walked, std::vector<float> (walked.size(), 0.2f)) << c.name;
            continue;
        }

        // The walk never steps back; it holds still for a block run while the
        // host hears its value.
        for (size_t i = 1; i < walked.size(); ++i)
            EXPECT_GE (walked[i], walked[i - 1]) << c.name << ": block " << i;
        EXPECT_GT (walked.back(), walked.front() + 0.05f) << c.name;

        // Each tick: a gesture around the value the walk had reached when the
        // host was told, the block run at the gesture's start included.
        ASSERT_EQ (host.events.size(), 12u) << c.name;
        for (size_t tick = 0; tick < 4; ++tick)
        {
            EXPECT_EQ (host.events[3 * tick].first, 'b') << c.name;
            EXPECT_EQ (host.events[3 * tick + 1].first, 'v') << c.name;
            EXPECT_EQ (host.events[3 * tick + 1].second, walked[4 * tick + 2]) << c.name << ": tick " << tick;
            EXPECT_EQ (host.events[3 * tick + 2].first, 'e') << c.name;
        }
    }
}

TEST (TravulonProcessor, ReleaseTellsTheHostWhereTheLastBlocksLeftTheWalk)
{
    // The timer that tells the host stops with the release, which tells what
    // the blocks since its last tick did.
    trv::TravulonProcessor p;
    startWalking (p, 44100.0, 441, 1, 1.0f, 0.2f); // Orbit: the walk rises with the phase

    HostListener host (*p.parameters.getParameter ("walk"));
    p.addListener (&host);
    juce::AudioBuffer<float> buffer (12, 441);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    p.releaseResources();
    p.removeListener (&host);

    const auto walked = p.parameters.getParameter ("walk")->getValue();
    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].first, 'b');
    EXPECT_EQ (host.events[1].first, 'v');
    EXPECT_FLOAT_EQ (host.events[1].second, walked);
    EXPECT_EQ (host.events[2].first, 'e');
    EXPECT_GT (parameterValue (p, "walk"), 0.2f);
}

TEST (TravulonProcessor, WalkCoversTheSameDistanceHoweverLongTheHostTakesToHearIt)
{
    // One block is a millisecond of audio; the timer tells the host every 33
    // blocks, and a host that takes t ms to hear the value lets t blocks run
    // meanwhile (the audio thread does not wait for it).
    constexpr int blocksPerTick = 33, ticks = 30;
    const auto distanceWithHostTaking = [] (int hostBlocks) {
        trv::TravulonProcessor p;
        startWalking (p, 48000.0, 48, 1, 0.5f, 0.2f); // Orbit: the walk rises with the phase

        juce::AudioBuffer<float> buffer (12, 48);
        juce::MidiBuffer midi;
        const auto processBlocks = [&] (int count) {
            for (int i = 0; i < count; ++i)
            {
                buffer.clear();
                p.processBlock (buffer, midi);
            }
        };
        HostListener host (*p.parameters.getParameter ("walk"));
        host.whileHearing = [&] { processBlocks (hostBlocks); };
        p.addListener (&host);
        for (int tick = 0; tick < ticks; ++tick)
        {
            processBlocks (blocksPerTick - hostBlocks);
            p.engine.announceWalk();
        }
        p.removeListener (&host);
        processBlocks (1); // writes what the last telling held back
        return parameterValue (p, "walk") - 0.2f;
    };

    const float unhindered = distanceWithHostTaking (0);
    EXPECT_NEAR (unhindered, 0.5f * (blocksPerTick * ticks + 1) / 1000.0f, 1.0e-3f);
    for (const int hostMilliseconds : { 1, 5 })
        EXPECT_NEAR (distanceWithHostTaking (hostMilliseconds), unhindered, unhindered * 0.005f) << hostMilliseconds << " ms";
}

TEST (TravulonProcessor, PreparedAgainPlaysAsAFreshOne)
{
    struct Transition
    {
        double fromRate;
        int fromBlock;
        double toRate;
        int toBlock;
    };
    const Transition transitions[] = {
        { 48000.0, 512, 96000.0, 4096 },
        { 96000.0, 128, 32000.0, 32 },
        { 32000.0, 1024, 44100.0, 256 },
        { 44100.0, 64, 192000.0, 2048 },
    };
    for (const auto& t : transitions)
    {
        const auto name = juce::String (t.fromRate) + "/" + juce::String (t.fromBlock) + " -> " + juce::String (t.toRate) + "/"
                          + juce::String (t.toBlock);
        trv::TravulonProcessor again, fresh;
        for (auto* p : { &again, &fresh })
            setParameter (*p, "scale", 1.0f); // the default delay's 2 room units are 5.8 ms

        again.prepareToPlay (t.fromRate, t.fromBlock);
        auto before = makeInput ((int) (0.1 * t.fromRate), 1, 0.25f);
        processInBlocks (again, before, t.fromBlock);

        again.prepareToPlay (t.toRate, t.toBlock);
        fresh.prepareToPlay (t.toRate, t.toBlock);
        for (auto* p : { &again, &fresh }) // silence while the fresh one's gains and position settle
        {
            auto silence = makeInput ((int) (0.4 * t.toRate), 2, 0.0f);
            processInBlocks (*p, silence, t.toBlock);
        }

        auto expected = makeInput ((int) (0.1 * t.toRate), 3, 0.25f);
        auto played = makeInput ((int) (0.1 * t.toRate), 3, 0.25f);
        processInBlocks (fresh, expected, t.toBlock);
        processInBlocks (again, played, t.toBlock);

        float largestDifference = 0.0f;
        for (int ch = 0; ch < 12; ++ch)
            for (int i = 0; i < played.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (played.getSample (ch, i))) << name;
                largestDifference = std::max (largestDifference, std::abs (played.getSample (ch, i) - expected.getSample (ch, i)));
            }
        EXPECT_LT (largestDifference, 1.0e-5f) << name;
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f) << name;
    }
}

TEST (TravulonProcessor, GuardJudgesTheHostsWholeBlockWhenItIsLongerThanPrepared)
{
    struct Case
    {
        const char* name;
        int at;
        float value;
        bool inside, silenced;
        const char* line; // followed by the place, or null for no report
    };
    // Prepared for 64 samples, the host hands over 200: pieces of 64, 64, 64 and 8.
    // A value from the host is silenced alone, at the input; one made inside
    // (in the first piece, where the chain's first block is) or a loud one
    // silences the whole block.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const char* input = "FAULT!|Input sample that is not finite replaced by silence at channel 0 and sample #";
    const Case cases[] = {
        { "not a number in the third piece", 150, nan, false, false, input },
        { "not a number in the first piece", 3, nan, false, false, input },
        { "not a number in the last piece", 197, nan, false, false, input },
        { "not a number made inside", 3, nan, true, true, "FAULT!|Invalid sample found at channel 0 and sample #" },
        { "loud sample in the second piece", 70, 100.0f, false, true, nullptr },
    };
    for (const auto& c : cases)
    {
        trv::TravulonProcessor p;
        p.prepareToPlay (48000.0, 64);
        // Without other effects (the delay would move the sample) it reaches the guard in place.
        p.engine.renderer.registerEffect<testing_support::NonFiniteInjector>();
        p.engine.renderer.loadEffects (testing_support::chainOf ({ "NonFiniteInjector" }));
        auto warmUp = makeInput (9600, 1, 0.0f); // past the input gain's ramp
        processInBlocks (p, warmUp, 64);

        LogCapture capture (p);
        for (int run = 0; run < 2; ++run) // the second bad block in a row is not logged again
        {
            juce::AudioBuffer<float> buffer (12, 200);
            buffer.clear();
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 200);
            if (c.inside)
                testing_support::NonFiniteInjector::find (p.engine.renderer)->arm (c.value, c.at);
            else
                buffer.setSample (0, c.at, c.value);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);

            for (int i = 0; i < 200; ++i)
            {
                float loudest = 0.0f;
                for (int ch = 0; ch < 12; ++ch)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << c.name;
                    loudest = std::max (loudest, std::abs (buffer.getSample (ch, i)));
                }
                ASSERT_EQ (loudest == 0.0f, c.silenced || i == c.at) << c.name << ", sample " << i;
            }
        }
        EXPECT_TRUE (capture.lines().isEmpty()) << c.name; // written by the message thread

        p.flushAudioFaults();
        const auto lines = capture.lines();
        ASSERT_EQ (lines.size(), c.line != nullptr ? 1 : 0) << c.name;
        if (c.line != nullptr)
            EXPECT_TRUE (lines[0].contains (c.line + juce::String (c.at) + "!")) << lines[0];
    }
}

TEST (TravulonProcessor, OutputMetersReadEachChannelsLoudestSampleHoweverTheSourceMoves)
{
    // The meters of a block the guard passes are measured where the block is
    // written: they must still be each channel's largest magnitude, for a
    // source at rest, moving, or coming to rest inside the block, in host
    // blocks as long as prepared and longer.
    struct Case
    {
        const char* name;
        float target;        // "leftRight" set before the block (0: where it rests)
        double smoothingTime; // 0 moves the source in one sample, then it rests
        int blockSize;
    };
    const Case cases[] = {
        { "at rest", 0.0f, 0.5, 64 },          { "at rest, long block", 0.0f, 0.5, 200 },
        { "moving", 0.9f, 0.5, 64 },           { "moving, long block", 0.9f, 0.5, 200 },
        { "coming to rest", -0.6f, 0.0, 64 },  { "coming to rest, long block", -0.6f, 0.0, 200 },
    };
    for (const auto& c : cases)
    {
        trv::TravulonProcessor p;
        p.prepareToPlay (48000.0, 64);
        auto warmUp = makeInput (9600, 1, 0.0f); // past the input gain's ramp
        processInBlocks (p, warmUp, 64);
        for (int ch = 0; ch < 12; ++ch)
            p.outputPeaks.readAndReset ((size_t) ch);

        p.engine.getPositionSmoother().setSmoothingTime (c.smoothingTime);
        setParameter (p, trv::ParamID::leftRight, c.target);
        auto buffer = makeInput (c.blockSize, 7, 0.8f);
        buffer.setSample (0, c.blockSize - 5, -0.95f); // loudest near the end, where a source has come to rest
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 12; ++ch)
            EXPECT_EQ (p.outputPeaks.readAndReset ((size_t) ch), buffer.getMagnitude (ch, 0, c.blockSize)) << c.name << ", channel " << ch;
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

TEST (AudioEngine, RegistersTheSixEffectKindsAndTheFourBuiltInImpulseResponses)
{
    trv::TravulonProcessor p;
    auto& renderer = p.engine.renderer;

    const std::pair<const char*, bool (*) (trv::EffectRenderer&, const char*)> kinds[] = {
        { "Delay", builds<trv::DelayEffect<float>> },   { "Gain", builds<trv::GainEffect<float>> },
        { "eq", builds<trv::ShelfEffect<float>> },      { "Filter", builds<trv::FilterEffect<float>> },
        { "Reverb", builds<trv::ReverbEffect<float>> }, { "LFE", builds<trv::LfeEffect<float>> },
    };
    for (const auto& [type, buildsItsKind] : kinds)
        EXPECT_TRUE (buildsItsKind (renderer, type)) << type;
    for (const char* unknown : { "", "EQ", "Compressor" })
        EXPECT_EQ (renderer.createEffect (juce::ValueTree ("Effect", { { "Type", unknown } })), nullptr) << unknown;

    struct Response
    {
        const char* name;
        const void* data;
        int size;
    };
    const Response responses[] = {
        { "Hall", BinaryData::CasaGrandeDomesArizona_wav, BinaryData::CasaGrandeDomesArizona_wavSize },
        { "Courtyard", BinaryData::HumanitiesCourtyardCalifornia_wav, BinaryData::HumanitiesCourtyardCalifornia_wavSize },
        { "Hallway", BinaryData::GraffitiHallwayUCSanDiegoCalifornia_wav, BinaryData::GraffitiHallwayUCSanDiegoCalifornia_wavSize },
        { "Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize },
    };
    const auto& registered = renderer.getImpulseResponses();
    ASSERT_EQ (registered.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (registered[i].name, responses[i].name) << i;
        EXPECT_EQ (registered[i].data, responses[i].data) << responses[i].name;
        EXPECT_EQ (registered[i].size, responses[i].size) << responses[i].name;
    }
}
