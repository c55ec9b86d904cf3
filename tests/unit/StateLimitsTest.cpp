#include <gtest/gtest.h>

#include "HostileInput.h"
#include "LogFileCapture.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "scene/PathGeometry.h"
#include "services/Logger.h"
#include "services/TreeLimits.h"

// Stored documents may hold structures of any size; loading, editing and
// saving them must stay quick and bounded in memory.

namespace
{
using testing_support::sanitizerSlowdown;
using testing_support::threadCpuSeconds;

// Collects the log lines written while it is JUCE's current logger.
struct LogLines : juce::Logger
{
    LogLines() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { text << message << "\n"; }
    juce::Logger* previous;
    juce::String text;
};

// Points alternating between opposite corners of the room: every segment
// crosses the whole room.
std::vector<trv::PathPoint> zigZag (int count)
{
    std::vector<trv::PathPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back (i % 2 == 0 ? trv::PathPoint { -1.0f, -1.0f, 0.0f } : trv::PathPoint { 1.0f, 1.0f, 1.0f });
    return points;
}

juce::ValueTree pathTree (int count)
{
    juce::ValueTree path ("path", { { "close", true } });
    for (const auto& p : zigZag (count))
        path.appendChild (juce::ValueTree ("point", { { "x", p.x }, { "y", p.y }, { "z", p.z } }), nullptr);
    return path;
}

juce::ValueTree mappingTree (const char* name, int points)
{
    juce::ValueTree mapping ("mapping", { { "name", name } });
    for (int i = 0; i < points; ++i)
        mapping.appendChild (juce::ValueTree ("point", { { "x", i / (double) points }, { "y", (i % 7) / 7.0 }, { "edge", i % 5 == 0 } }),
                             nullptr);
    return mapping;
}

// A chain of the given length whose first effects are the given number of
// reverbs and the rest cycle through the other kinds, each mapping with the
// given number of points.
juce::ValueTree chainTree (int effects, int reverbs, int pointsPerMapping)
{
    struct Kind
    {
        const char* type;
        std::vector<const char*> mappings;
    };
    const Kind reverb { "Reverb", { "Mix" } };
    const Kind others[] = { { "Delay", { "T" } }, { "Gain", { "Gain" } }, { "eq", { "Gain", "Freq", "Q" } },
                            { "Filter", { "Freq", "Res" } }, { "LFE", { "LFE" } } };
    juce::ValueTree chain ("Renderer");
    for (int i = 0; i < effects; ++i)
    {
        const auto& kind = i < reverbs ? reverb : others[i % 5];
        juce::ValueTree effect ("Effect", { { "Type", kind.type }, { "Modulator", 2 } });
        for (const auto* name : kind.mappings)
            effect.appendChild (mappingTree (name, pointsPerMapping), nullptr);
        chain.appendChild (effect, nullptr);
    }
    return chain;
}

// The processor's own state with the given chain and path, and its root
// filled up to the given number of attributes.
juce::MemoryBlock stateWith (trv::TravulonProcessor& p, const juce::ValueTree& chain, const juce::ValueTree& path, int attributes)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    auto tree = juce::ValueTree::fromXml (*xml);
    auto config = tree.getChildWithName ("TRAVULON_CONFIG");
    config.removeAllChildren (nullptr);
    config.appendChild (chain, nullptr);
    config.appendChild (path, nullptr);
    // Written as text: setting that many attributes one by one would take long.
    juce::MemoryOutputStream extra;
    for (int i = tree.getNumProperties(); i < attributes; ++i)
        extra << " a" << i << "=\"" << i << "\"";
    const auto text = tree.toXmlString().replaceFirstOccurrenceOf ("<TRAVULON_PARAMS", "<TRAVULON_PARAMS" + extra.toString());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

// The processor lives in a home of its own, so that other test programs'
// loggers, which delete the oldest files in the log folder, leave its file alone.
using LogCapture = testing_support::LogFileCapture;

// Loads the state, saves it and processes a few blocks; returns the CPU
// seconds this thread spent on it.
double loadSaveAndPlay (trv::TravulonProcessor& p, const juce::MemoryBlock& state, juce::MemoryBlock& saved)
{
    const auto start = threadCpuSeconds();
    p.setStateInformation (state.getData(), (int) state.getSize());
    p.getStateInformation (saved);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        p.processBlock (buffer, midi);
    }
    return threadCpuSeconds() - start;
}

int countOf (const juce::ValueTree& chain, const char* type)
{
    int count = 0;
    for (const auto& effect : chain)
        count += effect["Type"].toString() == type ? 1 : 0;
    return count;
}
} // namespace

// A release build spends a few tenths of a second of CPU on each of these;
// the bounds leave room for slow machines and stretch with the sanitizers.
// They count CPU time, which other programs on the machine do not inflate.
// Before the limits each case took from seconds to minutes.

TEST (StateLimits, ZigZagPathsAcrossTheRoomBuildQuicklyWithinTheVertexBudget)
{
    for (const int count : { 3, 50, 200, trv::PathGeometry::maxPoints })
        for (const bool closed : { false, true })
        {
            trv::PathGeometry g;
            const auto start = threadCpuSeconds();
            g.setPath (zigZag (count), closed);
            EXPECT_LT (threadCpuSeconds() - start, 1.0 * sanitizerSlowdown) << count;
            EXPECT_LE (g.polyline.size(), (size_t) trv::PathGeometry::maxVertices) << count;

            // Every segment keeps its share and the path still starts where it did.
            ASSERT_EQ (g.segmentStarts.size(), (size_t) (closed ? count : count - 1));
            for (size_t i = 1; i < g.segmentStarts.size(); ++i)
                ASSERT_LT (g.segmentStarts[i - 1], g.segmentStarts[i]) << count << " segment " << i;
            EXPECT_TRUE (g.polyline.front().x == -1.0f && g.polyline.front().y == -1.0f && g.polyline.front().z == 0.0f);
        }

    // Beyond the point limit the rest is left out, and reported.
    trv::PathGeometry g;
    LogLines log;
    g.setPath (zigZag (5000), true);
    EXPECT_EQ (g.segmentStarts.size(), (size_t) trv::PathGeometry::maxPoints);
    EXPECT_TRUE (log.text.contains ("Path points beyond 1024 ignored: 3976")) << log.text;
}

TEST (StateLimits, AStateAtEveryLimitLoadsSavesAndPlaysQuickly)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto state = stateWith (p, chainTree (trv::EffectRenderer::maxEffects, trv::EffectRenderer::maxReverbs, trv::MappingCurve::maxPoints),
                                  pathTree (trv::PathGeometry::maxPoints), tsy::maxAttributesPerElement);

    LogCapture log (p);
    juce::MemoryBlock saved;
    EXPECT_LT (loadSaveAndPlay (p, state, saved), 5.0 * sanitizerSlowdown);

    // Nothing was left out.
    EXPECT_FALSE (log.text().contains ("FAULT")) << log.text();
    const auto chain = p.engine.renderer.getTree();
    EXPECT_EQ (chain.getNumChildren(), trv::EffectRenderer::maxEffects);
    EXPECT_EQ (countOf (chain, "Reverb"), trv::EffectRenderer::maxReverbs);
    EXPECT_EQ (chain.getChild (7).getChild (0).getNumChildren(), trv::MappingCurve::maxPoints);
    EXPECT_EQ (p.engine.pathScene.getPathTree().getNumChildren(), trv::PathGeometry::maxPoints);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), tsy::maxAttributesPerElement);
}

TEST (StateLimits, BeyondTheLimitsTheRestIsLeftOutWithAFault)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor p;
    p.prepareToPlay (48000.0, 256);
    // 100 effects, 12 of them reverbs; the first reverbs' mappings with 1000 points.
    auto chain = chainTree (100, 12, 0);
    for (int i = 0; i < 4; ++i)
        chain.getChild (i).getChild (0).copyPropertiesAndChildrenFrom (mappingTree ("Mix", 1000), nullptr);
    const auto state = stateWith (p, chain, pathTree (2000), 50000);

    LogCapture log (p);
    juce::MemoryBlock saved;
    EXPECT_LT (loadSaveAndPlay (p, state, saved), 5.0 * sanitizerSlowdown);

    const auto text = log.text();
    for (const auto* fault : { "Effects beyond 32 left out of the chain: 68", "Reverbs beyond 4 left out of the chain: 8",
                               "Mapping points beyond 128 left out: 872", "Path points beyond 1024 left out: 976",
                               "Attributes beyond 1024 per element ignored: 48976" })
        EXPECT_TRUE (text.contains (fault)) << fault << "\n" << text;

    // The first 32 effects less the reverbs beyond the first four.
    const auto loaded = p.engine.renderer.getTree();
    EXPECT_EQ (loaded.getNumChildren(), trv::EffectRenderer::maxEffects - 8);
    EXPECT_EQ ((int) p.engine.renderer.getChain().size(), loaded.getNumChildren());
    EXPECT_EQ (countOf (loaded, "Reverb"), trv::EffectRenderer::maxReverbs);
    EXPECT_EQ (loaded.getChild (0).getChild (0).getNumChildren(), trv::MappingCurve::maxPoints);
    EXPECT_EQ (p.engine.pathScene.getPathTree().getNumChildren(), trv::PathGeometry::maxPoints);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), tsy::maxAttributesPerElement);
}
