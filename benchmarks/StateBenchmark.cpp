// Cost of replacing an instance's effect chain and path, in milliseconds:
//   PresetLoad            picking a preset with a 32-effect chain and a
//                         1024-point zig-zag path in the preset list
//   UndoPath / RedoPath   undoing and redoing the path part of that load
//   UndoChain / RedoChain the same for its chain part
//   RepeatedSectionsLoad  a preset that holds its chain and path section
//                         three times over (about 170 KB)
// Presets are written into a temporary home folder, never the user's.
#include <benchmark/benchmark.h>

#include "core/TravulonProcessor.h"
#include "services/ApplicationFolders.h"

#include <cstdlib>
#include <functional>

namespace
{
juce::ValueTree zigZagPath (double lift)
{
    juce::ValueTree path ("path", { { "close", true } });
    const int points = trv::PathGeometry::maxPoints;
    for (int i = 0; i < points; ++i)
        path.appendChild (juce::ValueTree ("point", { { "x", -1.0 + 2.0 * i / points }, { "y", i % 2 == 0 ? 0.9 : -0.9 }, { "z", lift } }),
                          nullptr);
    return path;
}

juce::ValueTree fullChain (int firstKind)
{
    static const char* const kinds[] = { "Delay", "Gain", "eq", "Filter", "LFE" };
    juce::ValueTree chain ("Renderer");
    for (int i = 0; i < trv::EffectRenderer::maxEffects; ++i)
        chain.appendChild (juce::ValueTree ("Effect", { { "Type", kinds[(firstKind + i) % 5] } }), nullptr);
    return chain;
}

struct Instance
{
    trv::TravulonProcessor processor;

    // Writes a preset with the given number of chain and path sections and
    // returns its id in the rescanned preset list.
    int writePreset (const juce::String& name, int sections)
    {
        auto preset = processor.parameters.copyState();
        preset.setProperty ("preset_name", name, nullptr);
        for (int s = 0; s < sections; ++s)
        {
            juce::ValueTree config ("TRAVULON_CONFIG");
            config.appendChild (fullChain (s), nullptr);
            config.appendChild (zigZagPath (0.25 * (s + 1)), nullptr);
            preset.appendChild (config, nullptr);
        }
        preset.createXml()->writeTo (tsy::getDocumentsFolder (trv::getProductInfo(), "Presets").getChildFile (name + ".trvpreset"));
        auto& presets = processor.engine.presetManager;
        presets.updatePresetLists (juce::dontSendNotification);
        return presets.getFirstUserPresetIndex() + presets.getUserPresetCount() - 1;
    }
};

void PresetLoad (benchmark::State& state, int sections)
{
    Instance instance;
    const int id = instance.writePreset (sections > 1 ? "Repeated" : "Long", sections);
    for (auto _ : state)
        instance.processor.engine.presetManager.loadPreset (id);
}

// After a load, undoes the given number of its parts, then times one undo or
// redo of the next part, putting it back untimed between runs.
void UndoRedo (benchmark::State& state, int partsUndoneFirst, bool redo)
{
    Instance instance;
    instance.processor.engine.presetManager.loadPreset (instance.writePreset ("Long", 1));
    auto& undoManager = instance.processor.undoManager;
    for (int i = 0; i < partsUndoneFirst; ++i)
        undoManager.undo();
    if (redo)
        undoManager.undo();

    const auto timed = [&] { redo ? undoManager.redo() : undoManager.undo(); };
    const auto reverse = [&] { redo ? undoManager.undo() : undoManager.redo(); };
    for (auto _ : state)
    {
        timed();
        state.PauseTiming();
        reverse();
        state.ResumeTiming();
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("travulon-bench-" + juce::Uuid().toString());
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;

        // The path is loaded after the chain, so it is the first part undone.
        benchmark::RegisterBenchmark ("PresetLoad", PresetLoad, 1)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("UndoPath", UndoRedo, 0, false)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("RedoPath", UndoRedo, 0, true)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("UndoChain", UndoRedo, 1, false)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("RedoChain", UndoRedo, 1, true)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("RepeatedSectionsLoad", PresetLoad, 3)->Unit (benchmark::kMillisecond);
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return 0;
}
