#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "editor/EffectFactory.h"
#include "editor/MappingEditor.h"
#include "SceneTestSupport.h"

#include <cmath>

namespace
{
using Editor = trv::gui::ModMaximizeComponent;

juce::MouseEvent at (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return scene_testing::mouseEvent (c, pos, mods);
}

struct MappingEditorFixture : ::testing::Test
{
    MappingEditorFixture()
    {
        effectTree.setProperty ("Type", "eq", nullptr);
        model = (*trv::EffectFactory::getInstance()->findCreator ("eq")) (processor.engine.renderer, effectTree, nullptr);
        editor = std::make_unique<Editor> (*model, &processor.undoManager);
        editor->setSize (400, 226);
    }

    // The pixel of a normalised plot point in a curve view.
    static juce::Point<float> pixel (Editor::CurveComponent& view, double x, double y)
    {
        return { (float) (15 + (view.getWidth() - 30) * x), (float) (15 + (view.getHeight() - 25) * y) };
    }

    trv::TravulonProcessor processor;
    juce::ValueTree effectTree { "Effect" };
    std::unique_ptr<trv::ModulatedEffect> model;
    std::unique_ptr<Editor> editor;
};
} // namespace

TEST_F (MappingEditorFixture, LaysOutCurvesAndWidgetsIn226Pixels)
{
    ASSERT_EQ (editor->curves.size(), model->getNumModulations());
    ASSERT_GE (editor->curves.size(), 2u);
    EXPECT_EQ (editor->plotArea, juce::Rectangle<int> (5, 5, 390, 173));
    EXPECT_EQ (editor->curves[0]->getBounds(), juce::Rectangle<int> (5, 5, 390, 156));

    const juce::uint32 colours[] = { 0xff17a19a, 0xffb75757, 0xffb7ac57 };
    int right = 395;
    for (size_t i = editor->widgets.size(); i-- > 0;)
    {
        EXPECT_EQ (editor->widgets[i]->getBounds(), juce::Rectangle<int> (right - 90, 188, 85, 28));
        right -= 95;
        if (i < 3)
            EXPECT_EQ (editor->curves[i]->curveColour.getARGB(), colours[i]);
        EXPECT_EQ (editor->widgets[i]->name, model->getModulation (i).getName());
        EXPECT_TRUE (editor->widgets[i]->valueText().isNotEmpty());
    }

    // A view takes the mouse only within 2.5 point radii (7.8 px here) of its
    // curve, measured with a 1-px inset: the constant gain curve sits at y 155.
    auto& gainView = *editor->curves[0];
    ASSERT_TRUE (gainView.mapping.isConstant());
    ASSERT_DOUBLE_EQ (gainView.mapping.getCurveValue (0.5), 1.0);
    EXPECT_TRUE (gainView.hitTest (100, 155));
    EXPECT_TRUE (gainView.hitTest (100, 136));
    EXPECT_FALSE (gainView.hitTest (100, 135));

    editor->setName ("renamed");
    EXPECT_EQ (editor->curves[1]->getName(), "renamed");
    EXPECT_NE (editor->widgets[0]->getName(), "renamed");

    juce::Image image (juce::Image::ARGB, 400, 226, true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, false);
}

TEST_F (MappingEditorFixture, PointGesturesAreUndoableSteps)
{
    auto& view = *editor->curves[0];
    auto& curve = view.mapping;
    auto tree = curve.getTree();
    const auto before = tree.getNumChildren();
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // A press on an empty spot adds a point, with either button, and drags it.
    view.mouseDown (at (view, pixel (view, 0.3, 0.9), right));
    ASSERT_EQ (tree.getNumChildren(), before + 1);
    const auto added = view.draggedIndex;
    ASSERT_GE (added, 0);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Drag Mapping");

    // Dragging past the plot keeps the point on its edge.
    view.mouseDrag (at (view, { -50.0f, 1000.0f }));
    EXPECT_DOUBLE_EQ ((double) tree.getChild (added).getProperty ("x"), 0.0);
    EXPECT_DOUBLE_EQ ((double) tree.getChild (added).getProperty ("y"), 1.0);
    view.mouseUp (at (view, { -50.0f, 1000.0f }));
    EXPECT_EQ (view.draggedIndex, -1);

    // Double-click toggles the corner flag in its own step, then back.
    view.mouseDoubleClick (at (view, pixel (view, 0.0, 1.0)));
    EXPECT_TRUE ((bool) tree.getChild (added).getProperty ("edge"));
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Toggle edge");
    view.mouseDoubleClick (at (view, pixel (view, 0.0, 1.0)));
    EXPECT_FALSE ((bool) tree.getChild (added).getProperty ("edge"));

    // A right press on the point removes it; undo brings it back.
    view.mouseDown (at (view, pixel (view, 0.0, 1.0), right));
    EXPECT_EQ (tree.getNumChildren(), before);
    EXPECT_EQ (view.draggedIndex, -1);
    view.mouseDrag (at (view, pixel (view, 0.5, 0.5))); // nothing dragged: no change
    EXPECT_EQ (tree.getNumChildren(), before);
    processor.undoManager.undo();
    EXPECT_EQ (tree.getNumChildren(), before + 1);

    // The view follows undo and redo: it draws, and its press finds, exactly
    // the points of the tree.
    const auto pointsOfTree = [&tree] { return trv::MappingCurve::readPoints (tree).size(); };
    EXPECT_EQ (curve.getPoints().size(), pointsOfTree());
    while (processor.undoManager.canUndo())
        processor.undoManager.undo();
    EXPECT_EQ (tree.getNumChildren(), before);
    EXPECT_EQ (curve.getPoints().size(), pointsOfTree());
    processor.undoManager.redo();
    EXPECT_EQ (curve.getPoints().size(), pointsOfTree());
    EXPECT_NEAR (curve.getCurveValue (0.0), 1.0, 1e-9); // the redone point at (0, 1) shapes the curve again
}

TEST (MappingEditorLabel, TextsByModulator)
{
    const juce::String degree = juce::String::charToString ((juce::juce_wchar) 0x00b0);
    struct Case
    {
        int modulator;
        float q;
        juce::String text;
    };
    const Case cases[] = { { 1, 0.3f, "Static" },         { 2, 0.5f, "0.87 r" },     { 3, 0.5f, "866 m" },
                           { 6, 0.2f, "30%F" },           { 7, 0.2f, "30%L" },       { 7, 0.9f, "40%R" },
                           { 8, 0.42f, "42 %" },          { 9, 0.25f, "90" + degree }, { 10, 1.0f, "90" + degree },
                           { 11, 0.5f, "171.50 m/s" },    { 12, 0.5f, "Invalid Modulator" } };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::modulatorText (c.modulator, c.q), c.text) << c.modulator;
}

TEST_F (MappingEditorFixture, ValueTextFollowsTheDraggedPointsPosition)
{
    auto& view = *editor->curves[0];
    auto& curve = view.mapping;
    const auto toText = model->getValueToStringFunc (0);
    ASSERT_TRUE (toText);
    const auto textAt = [&] (double x) { return toText (curve.getMappedValue (x)); };

    // A falling curve, so that looking it up at a point's y instead of its x
    // gives a clearly different value.
    view.mouseDown (at (view, pixel (view, 0.1, 0.9)));
    view.mouseUp (at (view, pixel (view, 0.1, 0.9)));
    view.mouseDown (at (view, pixel (view, 0.9, 0.1)));
    ASSERT_NE (view.draggedIndex, -1);
    EXPECT_EQ (editor->widgets[0]->valueText(), textAt (0.9));

    view.mouseDrag (at (view, pixel (view, 0.7, 0.2)));
    EXPECT_EQ (editor->widgets[0]->valueText(), textAt (0.7));
    EXPECT_NE (textAt (0.7), textAt (0.2));
    view.mouseUp (at (view, pixel (view, 0.7, 0.2)));

    // Pressing an existing point shows its value before the first drag step.
    view.mouseDown (at (view, pixel (view, 0.1, 0.9)));
    ASSERT_NE (view.draggedIndex, -1);
    EXPECT_EQ (editor->widgets[0]->valueText(), textAt (0.1));
    view.mouseUp (at (view, pixel (view, 0.1, 0.9)));

    // Idle, the text follows the live modulator value again.
    EXPECT_EQ (editor->widgets[0]->valueText(), textAt (editor->readLiveValue()));
}

TEST_F (MappingEditorFixture, DegenerateSizesStayFinite)
{
    // Curve views exactly 30 px wide and 25 px high have an empty plot: a
    // press there must not store NaN coordinates.
    editor->setSize (40, 25 + 17 + 43 + 10);
    auto& view = *editor->curves[0];
    ASSERT_EQ (view.getWidth(), 30);
    ASSERT_EQ (view.getHeight(), 25);
    auto tree = view.mapping.getTree();
    view.mouseDown (at (view, { 15.0f, 15.0f }));
    ASSERT_GE (view.draggedIndex, 0);
    EXPECT_TRUE (std::isfinite ((double) tree.getChild (view.draggedIndex).getProperty ("x")));
    EXPECT_TRUE (std::isfinite ((double) tree.getChild (view.draggedIndex).getProperty ("y")));
    view.mouseUp (at (view, { 15.0f, 15.0f }));

    // An editor smaller than its margins clamps every area at zero size.
    editor->setSize (6, 6);
    EXPECT_GE (editor->plotArea.getWidth(), 0);
    EXPECT_GE (editor->plotArea.getHeight(), 0);
    EXPECT_GE (editor->valueStrip.getWidth(), 0);
    EXPECT_GE (editor->valueStrip.getHeight(), 0);
}
