/*
 * Drives the real editor panel with synthetic mouse events and dropped templates to fill the
 * effect chain, a path and a curve up to their limits, then tries one item more. Each test checks
 * that the extra item changes neither the model nor the view's own lists, and ends with a round
 * trip through a second processor. The fixture holds one processor and one panel built on it, so
 * what the mouse edits is the same state that gets saved.
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "editor/MainPanel.h"
#include "editor/MappingEditor.h"

// The editor refuses what a load would not keep, says why on the status line,
// and a save restores in a fresh instance exactly what the editor showed.
namespace
{
using scene_testing::mouseEvent;

struct EditorLimitsFixture : ::testing::Test
{
    // Starts from an empty chain, so counts begin at zero, and gives the panel a real size,
    // because the tests click positions computed from laid-out views. No undo manager is passed
    // and the history is cleared, so the setup leaves nothing to undo.
    EditorLimitsFixture()
    {
        chain().removeAllChildren (nullptr);
        panel.setSize (1600, 1000);
        processor.undoManager.clearUndoHistory();
    }

    juce::ValueTree chain() { return processor.engine.renderer.getTree(); }
    trv::gui::EffectsPanel& effects() { return panel.effectsPanel; }

    // A click without movement, as the mouse delivers it: the press goes to
    // the component and then to the desktop's global listeners (the effects
    // panel while its popup is open).
    void click (juce::Component& target, juce::Point<float> at)
    {
        // The press may delete the target, for instance when it closes the popup that holds it, so
        // the release is sent only if the component still exists.
        juce::Component::SafePointer<juce::Component> alive (&target);
        const auto press = mouseEvent (target, at);
        target.mouseDown (press);
        effects().mouseDown (press);
        if (alive != nullptr)
            target.mouseUp (mouseEvent (target, at, {}));
    }

    trv::gui::EffectsPopup& openPopup()
    {
        click (effects().addEffectBar, { 20.0f, 20.0f });
        return *effects().popup;
    }

    bool warns (const juce::String& reason) const { return panel.statusLabel.message == reason + "!"; }

    // The processor's state, restored into a fresh instance and saved again.
    juce::MemoryBlock saveAndRestoreFresh (std::unique_ptr<trv::TravulonProcessor>& fresh)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        fresh = std::make_unique<trv::TravulonProcessor>();
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        fresh->getStateInformation (again);
        // Equality is byte for byte: had loading dropped or altered anything that is saved, the
        // second save would differ. The fresh processor goes back to the caller through the
        // reference for closer checks.
        EXPECT_EQ (again, saved);
        return saved;
    }

    // Declaration order matters: home is set up before the processor is constructed and outlives
    // it, and the panel, built on the processor, is destroyed first.
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;
    trv::gui::MainPanel panel { processor };
};

// Keeps the chain's order and length, so comparing two results also catches moved, lost or added
// effects, but not changed settings.
juce::StringArray typesOf (const juce::ValueTree& chain)
{
    juce::StringArray types;
    for (const auto& effect : chain)
        types.add (effect["Type"].toString());
    return types;
}
} // namespace

TEST_F (EditorLimitsFixture, TheAddPopupRefusesTheEffectBeyondTheChainsLimit)
{
    const juce::String reason = "The chain holds at most " + juce::String (trv::EffectRenderer::maxEffects) + " effects";
    for (int i = 0; i < trv::EffectRenderer::maxEffects; ++i)
    {
        auto& popup = openPopup();
        auto& button = *popup.buttons[(size_t) i % popup.buttons.size()];
        ASSERT_TRUE (button.isEnabled()) << i;
        click (button, { 5.0f, 5.0f });
        ASSERT_EQ (chain().getNumChildren(), i + 1);
    }
    EXPECT_FALSE (warns (reason));

    // Full: every entry is shown disabled with the reason, and says it.
    auto& popup = openPopup();
    for (const auto& button : popup.buttons)
    {
        EXPECT_FALSE (button->isEnabled());
        EXPECT_EQ (button->getTooltip(), reason);
    }
    // Nothing inside this popup has been clicked yet: opening it on a full chain already sets the
    // message.
    EXPECT_TRUE (warns (reason)) << panel.statusLabel.message;
    click (*popup.buttons[0], { 5.0f, 5.0f });
    EXPECT_EQ (chain().getNumChildren(), trv::EffectRenderer::maxEffects);

    // A new effect dropped on the panel is refused the same way.
    panel.statusLabel.reset();
    // With the label reset, the warning checked below comes from this refusal and is no leftover
    // from the popup.
    effects().addEffectFromTemplate (juce::ValueTree ("Effect", { { "Type", "Gain" } }));
    EXPECT_EQ (chain().getNumChildren(), trv::EffectRenderer::maxEffects);
    EXPECT_TRUE (warns (reason));

    std::unique_ptr<trv::TravulonProcessor> fresh;
    saveAndRestoreFresh (fresh);
    EXPECT_EQ (effects().rows.size(), (size_t) trv::EffectRenderer::maxEffects);
    EXPECT_EQ (typesOf (fresh->engine.renderer.getTree()), typesOf (chain()));
}

TEST_F (EditorLimitsFixture, ADroppedReverbBeyondTheReverbLimitIsRefused)
{
    // Builds a new tree for each call, since copies of a ValueTree share one node and a node has
    // only one parent.
    const auto reverb = [] { return juce::ValueTree ("Effect", { { "Type", "Reverb" }, { "impulse", "Hall" } }); };
    for (int i = 0; i < trv::EffectRenderer::maxReverbs; ++i)
    {
        effects().addEffectFromTemplate (reverb());
        ASSERT_EQ (chain().getNumChildren(), i + 1);
    }

    const juce::String reason = "The chain holds at most " + juce::String (trv::EffectRenderer::maxReverbs) + " reverbs";
    effects().addEffectFromTemplate (reverb());
    EXPECT_EQ (chain().getNumChildren(), trv::EffectRenderer::maxReverbs);
    EXPECT_TRUE (warns (reason)) << panel.statusLabel.message;

    // Other kinds still come in through the popup.
    auto& popup = openPopup();
    ASSERT_TRUE (popup.buttons[0]->isEnabled());
    click (*popup.buttons[0], { 5.0f, 5.0f });
    EXPECT_EQ (chain().getNumChildren(), trv::EffectRenderer::maxReverbs + 1);

    std::unique_ptr<trv::TravulonProcessor> fresh;
    saveAndRestoreFresh (fresh);
    EXPECT_EQ (typesOf (fresh->engine.renderer.getTree()), typesOf (chain()));
}

TEST_F (EditorLimitsFixture, TheSceneRefusesThePathPointBeyondThePathsLimit)
{
    auto& mode = *processor.parameters.getParameter ("anim-mode");
    // setValueNotifyingHost takes a normalised value, so the plain 1 is converted first. After
    // this the view must show the path scene, or the clicks below would not reach it.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    auto& scene = processor.engine.pathScene;
    auto& view = panel.scenePanel.sceneEditor;
    ASSERT_EQ (view.getScene(), &scene);
    ASSERT_GT (view.getWidth(), 0);

    // One point short of the limit, all in a corner of the room.
    juce::ValueTree path ("path");
    for (int i = 0; i < trv::PathGeometry::maxPoints - 1; ++i)
        path.appendChild (juce::ValueTree ("point", { { "x", -0.9 + 0.0001 * i }, { "y", -0.9 }, { "z", 0.0 } }), nullptr);
    scene.loadPath (path, nullptr);

    const auto centre = view.getLocalBounds().getCentre().toFloat();
    view.mouseDown (mouseEvent (view, centre));
    view.mouseUp (mouseEvent (view, centre, {}));
    ASSERT_EQ (scene.getPathTree().getNumChildren(), trv::PathGeometry::maxPoints);
    // Taken after the last allowed point went in; the refused press must leave both the selection
    // and the number of handles as they are now.
    const auto selected = scene.selectedPoint;
    const auto handles = view.sceneComponents.size();

    const juce::String reason = "A path holds at most " + juce::String (trv::PathGeometry::maxPoints) + " points";
    // Shifted by 40 pixels so that the press aims at empty space and not at the handle of the
    // point just placed.
    view.mouseDown (mouseEvent (view, centre.translated (40.0f, 0.0f)));
    EXPECT_EQ (scene.getPathTree().getNumChildren(), trv::PathGeometry::maxPoints);
    EXPECT_EQ (view.sceneComponents.size(), handles);
    EXPECT_EQ (scene.selectedPoint, selected);
    EXPECT_TRUE (warns (reason)) << panel.statusLabel.message;

    // The model refuses it too, whoever asks.
    EXPECT_FALSE (scene.insertPoint ({ 0.5f, 0.5f, 0.0f }, -1, &processor.undoManager));
    EXPECT_EQ (scene.getPathTree().getNumChildren(), trv::PathGeometry::maxPoints);

    std::unique_ptr<trv::TravulonProcessor> fresh;
    saveAndRestoreFresh (fresh);
    EXPECT_TRUE (fresh->engine.pathScene.getPathTree().isEquivalentTo (scene.getPathTree()));
}

TEST_F (EditorLimitsFixture, TheCurveEditorRefusesThePointBeyondTheCurvesLimit)
{
    // A gain whose curve is one point short of the limit, its points on the left.
    juce::ValueTree gain ("Effect", { { "Type", "Gain" }, { "Modulator", 5 } });
    juce::ValueTree mapping ("mapping", { { "name", "Gain" }, { "value", 0.0 } });
    for (int i = 0; i < trv::MappingCurve::maxPoints - 1; ++i)
        mapping.appendChild (juce::ValueTree ("point", { { "x", 0.002 * i }, { "y", 0.5 }, { "edge", false } }), nullptr);
    gain.appendChild (mapping, nullptr);
    effects().addEffectFromTemplate (gain);
    ASSERT_EQ (effects().rows.size(), 1u);

    effects().rows[0]->setMaximized (true);
    auto* editor = effects().rows[0]->maximizeComponent.get();
    ASSERT_NE (editor, nullptr);
    auto& view = *editor->curves[0];
    ASSERT_GT (view.getWidth(), 0);
    // Maps fractions of the plot to pixels, with margins of 15 left, right and top and 10 at the
    // bottom. In a view 330 wide, x = 0.7 lands at 15 + 300 * 0.7 = 225.
    const auto pixel = [&view] (double x, double y) {
        return juce::Point<float> ((float) (15 + (view.getWidth() - 30) * x), (float) (15 + (view.getHeight() - 25) * y));
    };

    view.mouseDown (mouseEvent (view, pixel (0.7, 0.2)));
    view.mouseUp (mouseEvent (view, pixel (0.7, 0.2), {}));
    // The local handle still refers to the node inside the chain, so a point added through the
    // view shows up in this count.
    ASSERT_EQ (mapping.getNumChildren(), trv::MappingCurve::maxPoints);

    const juce::String reason = "A curve holds at most " + juce::String (trv::MappingCurve::maxPoints) + " points";
    view.mouseDown (mouseEvent (view, pixel (0.9, 0.8)));
    view.mouseUp (mouseEvent (view, pixel (0.9, 0.8), {}));
    EXPECT_EQ (mapping.getNumChildren(), trv::MappingCurve::maxPoints);
    // The refusal must hold in both places, the tree and the points the view's mapping keeps, or
    // the display and the saved curve would part.
    EXPECT_EQ (view.mapping.getPoints().size(), (size_t) trv::MappingCurve::maxPoints);
    EXPECT_TRUE (warns (reason)) << panel.statusLabel.message;

    std::unique_ptr<trv::TravulonProcessor> fresh;
    saveAndRestoreFresh (fresh);
    const auto restored = fresh->engine.renderer.getTree().getChild (0).getChildWithProperty ("name", "Gain");
    EXPECT_TRUE (restored.isEquivalentTo (mapping));
}
