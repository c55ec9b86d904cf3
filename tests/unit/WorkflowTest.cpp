// Whole workflows on the real processor with its editor open, as a user and a
// host drive them: after every step, what the open views show, what a save
// holds and what is heard must agree.

#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "editor/MainPanel.h"
#include "editor/TravulonEditor.h"
#include "scene/PathDragger.h"
#include "services/ApplicationFolders.h"
#include "services/ProductInfo.h"

#include <cmath>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 1024;
// Enough blocks for every ramp and smoother of a fresh instance to settle.
constexpr int settleBlocks = 24;

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                             std::optional<juce::Point<float>> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downPosition.value_or (position);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, position != down);
}

const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Renders blocks of the same input (ten periods of a sine per block, so that
// every block is alike) and returns the last one.
juce::AudioBuffer<float> render (trv::TravulonProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                     blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 10.0 * i / blockSize));
        processor.processBlock (buffer, midi);
    }
    return buffer;
}

juce::MemoryBlock save (trv::TravulonProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::ValueTree configOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName ("TRAVULON_CONFIG") : juce::ValueTree();
}

// The chain and the path of a save, as text.
juce::String savedParts (trv::TravulonProcessor& processor)
{
    const auto config = configOf (save (processor));
    return config.getChildWithName ("Renderer").toXmlString() + config.getChildWithName ("path").toXmlString();
}

juce::String describe (const std::vector<trv::CurvePoint>& points)
{
    juce::StringArray parts;
    for (const auto& p : points)
        parts.add (juce::String (p.x, 4) + "," + juce::String (p.y, 4) + (p.edge ? ",edge" : ""));
    return parts.joinIntoString (" ");
}

juce::ValueTree makeChain (std::initializer_list<const char*> types)
{
    juce::ValueTree chain ("Renderer");
    int modulator = 2;
    for (auto* type : types)
        chain.appendChild (juce::ValueTree ("Effect", { { "Type", type }, { "Modulator", modulator++ } }), nullptr);
    return chain;
}

juce::ValueTree makePath (std::initializer_list<juce::Point<double>> points)
{
    juce::ValueTree path ("path", { { "close", true } });
    for (const auto& p : points)
        path.appendChild (juce::ValueTree ("point", { { "x", p.x }, { "y", p.y }, { "z", 0.2 } }), nullptr);
    return path;
}

// A preset file: parameters (a "scale" of its own), and optionally a chain and a path.
void writePreset (const juce::File& file, const juce::String& name, std::optional<juce::ValueTree> chain,
                  std::optional<juce::ValueTree> path)
{
    juce::ValueTree preset ("TRAVULON_PARAMS", { { "preset_name", name } });
    preset.appendChild (juce::ValueTree ("PARAM", { { "id", "scale" }, { "value", 40.0 } }), nullptr);
    if (chain || path)
    {
        juce::ValueTree config ("TRAVULON_CONFIG");
        if (chain)
            config.appendChild (*chain, nullptr);
        if (path)
            config.appendChild (*path, nullptr);
        preset.appendChild (config, nullptr);
    }
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (preset.createXml()->writeTo (file));
}

// One plug-in instance as a host runs it: prepared, processing between the
// steps, with its editor open; presets in a temporary home folder.
struct Session
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor;

    Session()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        render (processor, 1);
        openEditor();
    }

    ~Session()
    {
        secondEditor.reset();
        editor.reset();
    }

    void openEditor()
    {
        editor.reset (processor.createEditorIfNeeded());
        testing_support::flushMessages();
    }

    static trv::gui::MainPanel& panelOf (juce::AudioProcessorEditor& e)
    {
        return *dynamic_cast<trv::gui::MainPanel*> (e.getChildComponent (0));
    }

    trv::gui::MainPanel& panel() { return panelOf (*editor); }
    trv::gui::EffectsPanel& effects() { return panel().effectsPanel; }
    trv::gui::PositionPanel& position() { return panel().animatePanel.positionPanel; }
    tsy::SceneEditor& sceneView() { return panel().scenePanel.sceneEditor; }
    juce::ValueTree chain() { return processor.engine.renderer.getTree(); }
    juce::ValueTree path() { return processor.engine.pathScene.getPathTree(); }
    juce::UndoManager& undo() { return processor.undoManager; }

    void setParameter (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

    // The library rescanned with presets written into the user folder.
    juce::File userPreset (const juce::String& name)
    {
        return tsy::getDocumentsFolder (trv::getProductInfo(), "Presets").getChildFile (name + ".trvpreset");
    }

    void rescanPresets() { processor.engine.presetManager.updatePresetLists (juce::sendNotification); }

    void clickNextPreset()
    {
        panel().headerBar.presetPanel.nextButton->triggerClick();
        testing_support::flushMessages();
    }

    // --- The effects panel, through its own components.
    void addEffect (int templateIndex)
    {
        auto& bar = effects().addEffectBar;
        bar.mouseUp (mouseEvent (bar, { 20, 20 }, {}));
        ASSERT_NE (effects().popup, nullptr);
        auto& button = *effects().popup->buttons[(size_t) templateIndex];
        button.mouseUp (mouseEvent (button, { 30, 30 }, {}));
        testing_support::flushMessages();
    }

    // Drags a row by a distance and drops it; onto the delete bar when asked.
    void dragRow (int index, float distance, bool ontoDeleteBar = false)
    {
        auto& row = *effects().rows[(size_t) index];
        const juce::Point<float> grab { 100, 20 };
        row.mouseDrag (mouseEvent (row, grab, leftButton, grab));
        row.mouseDrag (mouseEvent (row, grab.translated (0, distance), leftButton, grab));
        auto drop = grab;
        if (ontoDeleteBar)
        {
            auto& bar = effects().deleteBar;
            drop = row.getLocalPoint (&bar, bar.getLocalBounds().getCentre().toFloat());
        }
        row.mouseUp (mouseEvent (row, drop, {}, drop.translated (0, -distance)));
        testing_support::flushMessages();
    }

    void ctrlClickRow (int index)
    {
        auto& row = *effects().rows[(size_t) index];
        row.mouseUp (mouseEvent (row, { 100, 20 }, juce::ModifierKeys::commandModifier));
        testing_support::flushMessages();
    }

    void chooseModulator (int index, int modulatorId)
    {
        effects().rows[(size_t) index]->modulatorBox.setSelectedId (modulatorId, juce::sendNotificationSync);
        testing_support::flushMessages();
    }

    trv::gui::ModMaximizeComponent::CurveComponent& curveView (int row, size_t curve = 0)
    {
        auto& r = *effects().rows[(size_t) row];
        if (! r.isMaximized())
            r.maximizeButton.triggerClick();
        testing_support::flushMessages();
        return *r.maximizeComponent->curves[curve];
    }

    static juce::Point<float> pixel (juce::Component& view, double x, double y)
    {
        return { (float) (15 + (view.getWidth() - 30) * x), (float) (15 + (view.getHeight() - 25) * y) };
    }

    // --- The path, through the scene view and the path panel.
    void showPathMode()
    {
        position().pathButton.triggerClick();
        testing_support::flushMessages();
        sceneView().setSize (600, 600);
        sceneView().refresh (true);
    }

    trv::PathDragger& handle (int index)
    {
        return *dynamic_cast<trv::PathDragger*> (sceneView().sceneComponents.at ((size_t) index).get());
    }

    void selectPoint (int index)
    {
        auto& h = handle (index);
        h.mouseDown (mouseEvent (h, { 10, 10 }, leftButton));
        h.mouseUp (mouseEvent (h, { 10, 10 }, {}));
        testing_support::flushMessages();
    }

    // A slider gesture: the value set between the drag's start and end.
    void dragSlider (juce::Slider& slider, double value)
    {
        if (slider.onDragStart)
            slider.onDragStart();
        slider.setValue (value);
        if (slider.onDragEnd)
            slider.onDragEnd();
        testing_support::flushMessages();
    }
};

// The views of one open editor show the saved chain and path.
void expectEditorShows (trv::gui::MainPanel& panel, Session& s, const juce::ValueTree& savedChain, const juce::ValueTree& savedPath)
{
    const auto& rows = panel.effectsPanel.rows;
    ASSERT_EQ ((int) rows.size(), savedChain.getNumChildren());
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        SCOPED_TRACE ("row " + juce::String (i));
        const auto& row = *rows[(size_t) i];
        const auto saved = savedChain.getChild (i);
        EXPECT_EQ (row.effectTree, s.chain().getChild (i)); // on the live tree
        EXPECT_TRUE (row.effectTree.isEquivalentTo (saved));
        EXPECT_EQ (row.modulatorBox.getSelectedId(), (int) saved["Modulator"]);
        ASSERT_NE (row.model, nullptr);
        EXPECT_EQ (row.model->isBypassed(), (bool) saved["bypassed"]);
        if (row.maximizeComponent != nullptr)
            for (const auto& view : row.maximizeComponent->curves)
                EXPECT_EQ (describe (view->mapping.getPoints()),
                           describe (trv::MappingCurve::readPoints (saved.getChildWithProperty ("name", view->mapping.getName()))))
                    << view->mapping.getName();
    }

    auto& view = panel.scenePanel.sceneEditor;
    if (view.getScene() == &s.processor.engine.pathScene)
        EXPECT_EQ ((int) view.sceneComponents.size(), savedPath.getNumChildren());

    // The path panel's point sliders show the selected point, or 0.
    const auto selected = s.processor.engine.pathScene.selectedPoint;
    auto& pathPanel = panel.animatePanel.positionPanel.pathPanel;
    EXPECT_EQ (pathPanel.xSlider.slider.getValue(), selected.isValid() ? (double) selected["x"] : 0.0);
    EXPECT_EQ (pathPanel.ySlider.slider.getValue(), selected.isValid() ? (double) selected["y"] : 0.0);
}

// After a step: every open view shows what a save holds, the engine runs
// that, and a fresh instance restored from the save sounds the same.
void expectInStep (Session& s, const juce::String& step, bool listen = true)
{
    SCOPED_TRACE (step.toStdString());
    testing_support::flushMessages(); // modulator and bypass reach their models asynchronously
    const auto block = save (s.processor);
    const auto config = configOf (block);
    const auto savedChain = config.getChildWithName ("Renderer");
    const auto savedPath = config.getChildWithName ("path");
    ASSERT_TRUE (savedChain.isValid());
    ASSERT_TRUE (savedPath.isValid());

    for (auto* e : { s.editor.get(), s.secondEditor.get() })
        if (e != nullptr)
            expectEditorShows (Session::panelOf (*e), s, savedChain, savedPath);

    auto& geometry = s.processor.engine.pathScene.geometry;
    EXPECT_EQ ((int) geometry.points.size(), savedPath.getNumChildren());

    if (! listen)
        return;

    trv::TravulonProcessor fresh;
    fresh.prepareToPlay (sampleRate, blockSize);
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (savedParts (fresh), savedParts (s.processor));

    const auto heard = render (s.processor, settleBlocks);
    const auto expected = render (fresh, settleBlocks);
    float difference = 0.0f, level = 0.0f;
    for (int ch = 0; ch < heard.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            difference = juce::jmax (difference, std::abs (heard.getSample (ch, i) - expected.getSample (ch, i)));
            level = juce::jmax (level, std::abs (expected.getSample (ch, i)));
        }
    EXPECT_GT (level, 0.0f);
    EXPECT_LT (difference, 1.0e-5f) << "level " << level;

    // The running chain is the live tree's, effect for effect.
    const auto& running = s.processor.engine.renderer.getChain();
    ASSERT_EQ ((int) running.size(), s.chain().getNumChildren());
    for (int i = 0; i < (int) running.size(); ++i)
        EXPECT_EQ (running[(size_t) i]->getState(), s.chain().getChild (i)) << "effect " << i;
}
} // namespace

TEST (Workflow, PresetFromThePresetBarThenChainAndCurveEdits)
{
    Session s;
    writePreset (s.userPreset ("Hall walk"), "Hall walk", makeChain ({ "Gain", "eq", "Delay" }),
                 makePath ({ { -0.5, 0.5 }, { 0.5, 0.5 }, { 0.0, -0.5 } }));
    s.rescanPresets();
    s.effects().rows[0]->setMaximized (true); // an editor open on the chain that the load replaces

    s.clickNextPreset(); // "Initialize"
    s.clickNextPreset(); // the user preset
    auto& presets = s.processor.engine.presetManager;
    EXPECT_EQ (presets.getCurrentPresetName(), "Hall walk");
    EXPECT_EQ (s.chain().getNumChildren(), 3);
    expectInStep (s, "preset loaded");

    s.addEffect (6); // Low Pass
    expectInStep (s, "low pass added");

    s.undo().beginNewTransaction();
    s.dragRow (0, 60.0f); // the gain behind the eq
    EXPECT_EQ (s.chain().getChild (1)["Type"].toString(), "Gain");
    expectInStep (s, "gain moved");

    s.ctrlClickRow (1);
    EXPECT_TRUE ((bool) s.chain().getChild (1)["bypassed"]);
    expectInStep (s, "gain bypassed");

    s.undo().beginNewTransaction();
    s.dragRow (2, 10.0f, true); // the delay onto the delete bar
    EXPECT_EQ (s.chain().getNumChildren(), 3);
    expectInStep (s, "delay deleted");

    auto& view = s.curveView (0);
    view.mouseDown (mouseEvent (view, Session::pixel (view, 0.4, 0.9), leftButton));
    view.mouseDrag (mouseEvent (view, Session::pixel (view, 0.5, 0.2), leftButton));
    view.mouseUp (mouseEvent (view, Session::pixel (view, 0.5, 0.2), {}));
    expectInStep (s, "curve point added and dragged");
}

TEST (Workflow, HostRestoreWithTheEditorOpenThenEditSaveAndRestoreIntoAFreshInstance)
{
    Session s;
    juce::MemoryBlock project;
    {
        trv::TravulonProcessor other;
        other.engine.renderer.loadEffects (makeChain ({ "Filter", "Gain" }));
        other.engine.pathScene.loadPath (makePath ({ { 0.2, 0.2 }, { -0.2, 0.6 } }), nullptr);
        project = save (other);
    }
    s.effects().rows[0]->setMaximized (true);
    s.showPathMode();
    s.selectPoint (1);

    s.processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_FALSE (s.undo().canUndo()); // a restored project starts a fresh history
    EXPECT_FALSE (s.processor.engine.pathScene.selectedPoint.isValid()); // its point went with the load
    expectInStep (s, "restored");

    s.showPathMode(); // the project was saved in Panner mode
    s.addEffect (1); // Gain
    s.chooseModulator (0, 7);
    s.selectPoint (0);
    s.dragSlider (s.position().pathPanel.xSlider.slider, -0.4);
    EXPECT_DOUBLE_EQ ((double) s.path().getChild (0)["x"], -0.4);
    expectInStep (s, "edited after the restore");

    // Saved, restored into a fresh instance with an editor, saved again: the same parts.
    const auto block = save (s.processor);
    trv::TravulonProcessor fresh;
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> freshEditor (fresh.createEditorIfNeeded());
    EXPECT_EQ (savedParts (fresh), savedParts (s.processor));
    EXPECT_EQ (Session::panelOf (*freshEditor).effectsPanel.rows.size(), 3u);
}

TEST (Workflow, EveryKindOfEditUndoesAndRedoesOnTheLiveTrees)
{
    Session s;
    writePreset (s.userPreset ("Loaded"), "Loaded", makeChain ({ "Gain", "eq" }),
                 makePath ({ { -0.6, -0.6 }, { 0.6, -0.6 }, { 0.6, 0.6 }, { -0.6, 0.6 } }));
    s.rescanPresets();
    s.showPathMode();

    struct Step
    {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        { "preset load", [&] { s.clickNextPreset(); s.clickNextPreset(); } },
        { "effect add", [&] { s.addEffect (0); } },
        { "effect move", [&] { s.undo().beginNewTransaction(); s.dragRow (2, -80.0f); } },
        { "effect delete", [&] { s.undo().beginNewTransaction(); s.dragRow (1, 10.0f, true); } },
        { "bypass", [&] { s.ctrlClickRow (0); } },
        { "modulator", [&] { s.undo().beginNewTransaction(); s.chooseModulator (1, 9); } },
        { "curve point add", [&] {
              auto& v = s.curveView (1);
              v.mouseDown (mouseEvent (v, Session::pixel (v, 0.3, 0.1), leftButton));
              v.mouseUp (mouseEvent (v, Session::pixel (v, 0.3, 0.1), {}));
          } },
        { "curve point drag", [&] {
              auto& v = s.curveView (1);
              v.mouseDown (mouseEvent (v, Session::pixel (v, 0.3, 0.1), leftButton));
              v.mouseDrag (mouseEvent (v, Session::pixel (v, 0.45, 0.6), leftButton));
              v.mouseUp (mouseEvent (v, Session::pixel (v, 0.45, 0.6), {}));
          } },
        { "curve point edge", [&] {
              auto& v = s.curveView (1);
              v.mouseDoubleClick (mouseEvent (v, Session::pixel (v, 0.45, 0.6), leftButton));
          } },
        { "curve point remove", [&] {
              auto& v = s.curveView (1);
              v.mouseDown (mouseEvent (v, Session::pixel (v, 0.45, 0.6), rightButton));
              v.mouseUp (mouseEvent (v, Session::pixel (v, 0.45, 0.6), {}));
          } },
        { "path point add", [&] {
              auto& view = s.sceneView();
              view.mouseDown (mouseEvent (view, { 300, 300 }, leftButton));
              view.mouseUp (mouseEvent (view, { 300, 300 }, {}));
              testing_support::flushMessages();
          } },
        { "path point move", [&] { s.selectPoint (1); s.dragSlider (s.position().pathPanel.ySlider.slider, 0.35); } },
        { "path point delete", [&] { s.undo().beginNewTransaction(); s.handle (2).deletePoint(); testing_support::flushMessages(); } },
    };

    // A step is one undo transaction, a preset load one per part it loads.
    std::vector<juce::String> before, after;
    std::vector<int> transactions;
    for (const auto& step : steps)
    {
        before.push_back (savedParts (s.processor));
        const auto history = s.undo().getUndoDescriptions().size();
        step.act();
        transactions.push_back (s.undo().getUndoDescriptions().size() - history);
        after.push_back (savedParts (s.processor));
        EXPECT_NE (after.back(), before.back()) << step.name;
        expectInStep (s, step.name);
    }
    EXPECT_EQ (transactions.front(), 2); // "Loading effect chain", "Loading path"

    // Undo returns exactly to the state before each step, with every view
    // still on the live trees; redo goes forward again.
    for (size_t i = std::size (steps); i-- > 0;)
    {
        for (int t = 0; t < transactions[i]; ++t)
            ASSERT_TRUE (s.undo().undo()) << steps[i].name;
        testing_support::flushMessages();
        EXPECT_EQ (savedParts (s.processor), before[i]) << "undo " << steps[i].name;
        expectInStep (s, juce::String ("undo ") + steps[i].name, i == 0);
    }
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        for (int t = 0; t < transactions[i]; ++t)
            ASSERT_TRUE (s.undo().redo()) << steps[i].name;
        testing_support::flushMessages();
        EXPECT_EQ (savedParts (s.processor), after[i]) << "redo " << steps[i].name;
        expectInStep (s, juce::String ("redo ") + steps[i].name, i + 1 == std::size (steps));
    }
}

TEST (Workflow, PannerModeAutomationWithAPointSelectedLeavesThePathAndTheHistoryAlone)
{
    Session s;
    s.showPathMode();
    s.selectPoint (2);
    ASSERT_TRUE (s.processor.engine.pathScene.selectedPoint.isValid());
    s.position().pannerButton.triggerClick();
    testing_support::flushMessages();
    ASSERT_FALSE (s.position().pathPanel.isVisible());

    const auto pathBefore = s.path().createCopy();

    // The host automates X, Y and Z while audio runs, and the user drags the
    // panner's X slider.
    for (int i = 1; i <= 8; ++i)
    {
        s.setParameter ("left-right", -1.0f + 0.2f * (float) i);
        s.setParameter ("rear-front", 0.9f - 0.2f * (float) i);
        s.setParameter ("bottom-top", 0.1f * (float) i);
        render (s.processor, 1);
        testing_support::flushMessages();
    }
    s.dragSlider (s.position().pannerPanel.xSlider.slider, 0.3);

    EXPECT_TRUE (s.path().isEquivalentTo (pathBefore));
    expectInStep (s, "automated");

    // Nor did any of it reach the undo history: no step back changes the path.
    for (int i = 0; i < 100 && s.undo().canUndo(); ++i)
    {
        s.undo().undo();
        ASSERT_TRUE (s.path().isEquivalentTo (pathBefore)) << "undo " << i;
    }
}

TEST (Workflow, EditorsClosedReopenedAndTwoAtOnceStayOnTheLiveModel)
{
    Session s;
    writePreset (s.userPreset ("Other"), "Other", makeChain ({ "eq", "Gain", "Filter" }),
                 makePath ({ { 0.1, 0.1 }, { 0.4, -0.3 }, { -0.3, 0.5 } }));
    s.rescanPresets();

    // Closed while a preset loads and the host restores; reopened in between.
    s.editor.reset();
    s.processor.engine.presetManager.loadPreset (s.processor.engine.presetManager.getFirstUserPresetIndex());
    render (s.processor, 2);
    s.openEditor();
    expectInStep (s, "reopened after a preset load", false);
    s.addEffect (1);
    s.editor.reset();
    ASSERT_TRUE (s.undo().undo()); // the add, with no editor open
    s.openEditor();
    expectInStep (s, "reopened after an undo");

    // A second editor on the same processor: both follow every edit, and a
    // point selected in the scene binds both path panels.
    s.secondEditor.reset (s.processor.createEditor());
    testing_support::flushMessages();
    s.showPathMode();
    s.ctrlClickRow (2);
    s.selectPoint (1);
    expectInStep (s, "two editors");
    auto& secondSliders = Session::panelOf (*s.secondEditor).animatePanel.positionPanel.pathPanel;
    s.dragSlider (secondSliders.xSlider.slider, 0.55);
    EXPECT_DOUBLE_EQ ((double) s.path().getChild (1)["x"], 0.55);
    expectInStep (s, "point moved in the second editor");

    // Closing one leaves the other working.
    s.secondEditor.reset();
    s.selectPoint (0);
    s.dragSlider (s.position().pathPanel.ySlider.slider, -0.15);
    EXPECT_DOUBLE_EQ ((double) s.path().getChild (0)["y"], -0.15);
    expectInStep (s, "second editor closed");
}

TEST (Workflow, APresetWithoutAChainOrPathLoadsAsAPreset)
{
    Session s;
    writePreset (s.userPreset ("Parameters only"), "Parameters only", std::nullopt, std::nullopt);
    s.rescanPresets();
    const auto partsBefore = savedParts (s.processor);

    struct FaultLog : juce::Logger
    {
        FaultLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~FaultLog() override { juce::Logger::setCurrentLogger (previous); }
        void logMessage (const juce::String& m) override { faults += m.contains ("FAULT") ? 1 : 0; }
        juce::Logger* previous;
        int faults = 0;
    } log;

    s.clickNextPreset();
    s.clickNextPreset();
    auto& presets = s.processor.engine.presetManager;
    EXPECT_EQ (presets.getCurrentPresetIndex(), presets.getFirstUserPresetIndex());
    EXPECT_FALSE (presets.isModified());
    EXPECT_EQ (s.panel().headerBar.presetPanel.presetNameLabel.getText(), "Parameters only");
    EXPECT_EQ (s.processor.parameters.getRawParameterValue ("scale")->load(), 40.0f);
    EXPECT_EQ (log.faults, 0);
    EXPECT_EQ (savedParts (s.processor), partsBefore); // the parts it lacks stay
    expectInStep (s, "parameters-only preset");
}

TEST (Workflow, RowModelsNeverActOnTheRunningEngine)
{
    Session s;
    s.processor.engine.renderer.loadEffects (makeChain ({ "LFE", "Gain" }));
    render (s.processor, 2);
    auto& panner = s.processor.engine.panner;
    const auto runningLfe = panner.panner.getLfeGain();
    ASSERT_GT (runningLfe, 0.0f);

    // An edit rebuilds the rows and so destroys their LFE models: the level
    // the next block's panning takes is still the running effect's.
    s.addEffect (1);
    panner.applyRequestedLfeGain();
    EXPECT_EQ (panner.panner.getLfeGain(), runningLfe);

    // A reverb row's model never waits for the audio lock (it holds no
    // convolution): the "audio thread" holds the lock until the row is built,
    // and gives up only after a hang bound, which a waiting row would need.
    std::atomic<bool> locked { false }, built { false }, gaveUp { false };
    std::thread audio ([&]
    {
        const juce::ScopedLock processing (s.processor.engine.renderer.getProcessLock());
        locked = true;
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! built.load() && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        gaveUp = ! built.load();
    });
    while (! locked.load())
        std::this_thread::yield();
    {
        trv::ModComponent row (s.processor.engine, juce::ValueTree ("Effect", { { "Type", "Reverb" } }), s.effects().guiProps);
        EXPECT_EQ (row.displayName, "Reverb");
    }
    built = true;
    audio.join();
    EXPECT_FALSE (gaveUp.load());
}
