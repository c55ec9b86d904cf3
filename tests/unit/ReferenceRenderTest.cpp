// The whole processor renders fixed inputs and parameter moves, and every
// output sample must stay within 1e-6 of a stored render: work done to make
// the sound path cheaper must not change what is heard. With
// TRAVULON_WRITE_REFERENCE=1 in the environment the renders are written
// (tests/data/reference-render/<case>.f32, little-endian float, channel after
// channel) instead of compared.
#include <gtest/gtest.h>

#include "core/ParameterLayout.h"
#include "core/TravulonProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{
constexpr double renderRate = 48000.0;

enum class Motion
{
    rest,        // parameters set once; the source glides to them and stays
    automation,  // X, Y and Z set by the host before every block
    walk,        // Path mode, the oscillator walks the default path
};

enum class Chain
{
    standard, // the chain a new instance starts with
    moving,   // a delay whose time follows the distance, a low shelf and a low-pass
};

struct RenderCase
{
    const char* name;
    juce::AudioChannelSet inputs;
    juce::AudioChannelSet outputs;
    Chain chain;
    Motion motion;
    int oscillator = 1;            // walk: 1 orbit, 2 ping pong, 3 smooth
    float speedLimit = 1.0f;       // normalised; 1 is no limit
    int preparedBlock = 256;
    int hostBlock = 256;           // may differ from the prepared size
    // Processed before the stored samples: longer than the standard chain's
    // delay (two room units at 100 m), so that the stored window is not silent.
    int warmUpSamples = 30720;
};

constexpr int storedSamples = 2048;

void PrintTo (const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

juce::File referenceFile (const char* name)
{
    return juce::File (TRAVULON_TEST_DATA_DIR).getChildFile ("reference-render").getChildFile (juce::String (name) + ".f32");
}

void setParameter (trv::TravulonProcessor& p, const char* id, float normalised)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

juce::ValueTree mappingTree (const char* name, std::initializer_list<std::pair<float, float>> points)
{
    juce::ValueTree mapping ("mapping");
    mapping.setProperty ("name", name, nullptr);
    for (const auto& [x, y] : points)
    {
        juce::ValueTree point ("point");
        point.setProperty ("x", x, nullptr);
        point.setProperty ("y", y, nullptr);
        point.setProperty ("edge", 0, nullptr);
        mapping.appendChild (point, nullptr);
    }
    return mapping;
}

juce::ValueTree effectTree (const char* type, int modulator, std::initializer_list<juce::ValueTree> mappings)
{
    juce::ValueTree effect ("Effect");
    effect.setProperty ("Type", type, nullptr);
    effect.setProperty ("Modulator", modulator, nullptr);
    for (const auto& m : mappings)
        effect.appendChild (m, nullptr);
    return effect;
}

void buildMovingChain (trv::TravulonProcessor& p)
{
    auto chain = p.engine.renderer.getTree();
    chain.removeAllChildren (nullptr);
    chain.appendChild (effectTree ("Delay", 2, { mappingTree ("T", { { 0.0f, 1.0f }, { 1.0f, 0.6f } }) }), nullptr);
    auto shelf = effectTree ("eq", 7, { mappingTree ("Freq", { { 0.0f, 0.8f }, { 1.0f, 0.5f } }),
                                         mappingTree ("Gain", { { 0.0f, 0.1f }, { 1.0f, 0.2f } }) });
    shelf.setProperty ("eq", "lowshelf", nullptr);
    chain.appendChild (shelf, nullptr);
    auto filter = effectTree ("Filter", 6, { mappingTree ("Freq", { { 0.0f, 0.3f }, { 1.0f, 0.05f } }),
                                              mappingTree ("Res", { { 0.0f, 0.9f }, { 1.0f, 0.7f } }) });
    filter.setProperty ("filter", "lowpass", nullptr);
    chain.appendChild (filter, nullptr);
}

// A fixed signal with tones and noise; a second input channel differs.
float inputSample (int channel, long long index)
{
    const auto t = (double) index / renderRate;
    const auto tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (channel == 0 ? 440.0 : 660.0) * t)
                      + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t);
    // A cheap deterministic hash as noise, the same on every platform.
    auto h = (unsigned) (index * 2654435761u + (unsigned) channel * 40503u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const auto noise = ((double) (h & 0xffff) / 65535.0 - 0.5) * 0.1;
    return (float) (tone + noise);
}

// The source's place before a block: fixed at rest, a host's automation curve otherwise.
void moveSource (trv::TravulonProcessor& p, const RenderCase& c, int block)
{
    if (c.motion != Motion::automation)
        return;
    const auto b = (float) block;
    setParameter (p, trv::ParamID::leftRight, 0.5f + 0.45f * std::sin (0.21f * b));
    setParameter (p, trv::ParamID::rearFront, 0.5f + 0.4f * std::cos (0.13f * b));
    setParameter (p, trv::ParamID::bottomTop, 0.5f + 0.5f * std::sin (0.07f * b));
}

void setUpMotion (trv::TravulonProcessor& p, const RenderCase& c)
{
    setParameter (p, trv::ParamID::speedLimit, c.speedLimit);
    setParameter (p, trv::ParamID::center, 0.35f);
    switch (c.motion)
    {
        case Motion::rest:
            setParameter (p, trv::ParamID::leftRight, 0.8f);
            setParameter (p, trv::ParamID::rearFront, 0.3f);
            setParameter (p, trv::ParamID::bottomTop, 0.4f);
            break;
        case Motion::automation:
            moveSource (p, c, 0);
            break;
        case Motion::walk:
            setParameter (p, trv::ParamID::animMode, 1.0f);
            setParameter (p, trv::ParamID::oscType, (float) c.oscillator / 3.0f);
            setParameter (p, trv::ParamID::oscSpeed, 0.9f);
            break;
    }
}

// Renders the case and returns the stored window, channel after channel.
std::vector<float> render (const RenderCase& c)
{
    trv::TravulonProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = c.inputs;
    layout.outputBuses.getReference (0) = c.outputs;
    EXPECT_TRUE (p.setBusesLayout (layout)) << c.name;
    p.prepareToPlay (renderRate, c.preparedBlock);
    if (c.chain == Chain::moving)
        buildMovingChain (p);
    setUpMotion (p, c);

    const int inputs = c.inputs.size(), outputs = c.outputs.size();
    juce::AudioBuffer<float> buffer (juce::jmax (inputs, outputs), c.hostBlock);
    juce::MidiBuffer midi;
    std::vector<float> stored ((size_t) (outputs * storedSamples));

    long long position = 0;
    const int warmUpBlocks = (c.warmUpSamples + c.hostBlock - 1) / c.hostBlock;
    const int blocks = warmUpBlocks + (storedSamples + c.hostBlock - 1) / c.hostBlock;
    for (int block = 0; block < blocks; ++block)
    {
        moveSource (p, c, block);
        buffer.clear();
        for (int ch = 0; ch < inputs; ++ch)
            for (int i = 0; i < c.hostBlock; ++i)
                buffer.setSample (ch, i, inputSample (ch, position + i));
        p.processBlock (buffer, midi);

        const auto offset = (long long) (block - warmUpBlocks) * c.hostBlock;
        for (int i = 0; i < c.hostBlock; ++i)
            if (offset + i >= 0 && offset + i < storedSamples)
                for (int ch = 0; ch < outputs; ++ch)
                    stored[(size_t) (ch * storedSamples + offset + i)] = buffer.getSample (ch, i);
        position += c.hostBlock;
    }
    return stored;
}

using S = juce::AudioChannelSet;

const RenderCase renderCases[] = {
    { "rest-mono-714", S::mono(), S::create7point1point4(), Chain::standard, Motion::rest },
    { "rest-stereo-51", S::stereo(), S::create5point1(), Chain::standard, Motion::rest },
    { "rest-mono-stereo-moving-chain", S::mono(), S::stereo(), Chain::moving, Motion::rest },
    { "automation-mono-714", S::mono(), S::create7point1point4(), Chain::standard, Motion::automation },
    { "automation-mono-714-moving-chain", S::mono(), S::create7point1point4(), Chain::moving, Motion::automation, 1, 1.0f, 512, 300 },
    { "automation-stereo-51-long-blocks", S::stereo(), S::create5point1(), Chain::standard, Motion::automation, 1, 1.0f, 128, 1000 },
    { "walk-orbit-mono-714", S::mono(), S::create7point1point4(), Chain::standard, Motion::walk, 1 },
    { "walk-pingpong-mono-714", S::mono(), S::create7point1point4(), Chain::standard, Motion::walk, 2 },
    { "walk-smooth-mono-714", S::mono(), S::create7point1point4(), Chain::standard, Motion::walk, 3 },
    { "walk-orbit-speed-limit-mono-714", S::mono(), S::create7point1point4(), Chain::standard, Motion::walk, 1, 0.3f },
    { "walk-smooth-stereo-51-moving-chain", S::stereo(), S::create5point1(), Chain::moving, Motion::walk, 3, 1.0f, 512, 512 },
};
} // namespace

class ReferenceRender : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (ReferenceRender, EveryOutputSampleMatchesTheStoredRender)
{
    const auto& c = GetParam();
    const auto samples = render (c);
    const auto file = referenceFile (c.name);
    const auto loudest = std::abs (*std::max_element (samples.begin(), samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    ASSERT_GT (loudest, 1.0e-3f) << c.name << ": the stored window should hold sound";

    if (juce::SystemStats::getEnvironmentVariable ("TRAVULON_WRITE_REFERENCE", {}) == "1")
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (samples.data(), samples.size() * sizeof (float))) << file.getFullPathName();
        return;
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored)) << "no reference render " << file.getFullPathName();
    ASSERT_EQ (stored.getSize(), samples.size() * sizeof (float));
    const auto* expected = static_cast<const float*> (stored.getData());

    const int channels = (int) (samples.size() / storedSamples);
    int mismatches = 0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < storedSamples; ++i)
        {
            const auto k = (size_t) (ch * storedSamples + i);
            if (! (std::abs (samples[k] - expected[k]) <= 1.0e-6f) && ++mismatches <= 5)
                ADD_FAILURE() << c.name << ": channel " << ch << ", sample " << i << ": " << samples[k] << " against "
                              << expected[k];
        }
    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, ReferenceRender, ::testing::ValuesIn (renderCases),
                          [] (const auto& info) {
                              auto name = juce::String (info.param.name).replaceCharacter ('-', '_');
                              return name.toStdString();
                          });
