#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "editor/EffectFactory.h"
#include "editor/MappingEditor.h"
#include "SceneTestSupport.h"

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
