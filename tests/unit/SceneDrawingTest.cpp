/*
 * Checks how the scenes are drawn, first through the label helpers alone, then by painting into an
 * off-screen image and reading single pixels. FakeEngine supplies the source position and the pan
 * box, and makeTopView fixes a 400 px square view, so pixelOf can tell where a room point lands.
 * The pixel tests either compare images whose source positions differ or look for one exact
 * colour.
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "scene/AutomatedScene.h"
#include "scene/PathScene.h"
#include "scene/SceneDrawing.h"

using namespace scene_testing;

TEST (SceneDrawing, SideLabelsFollowTheOrbitAngle)
{
    // The rows sit on both sides of the switch: 24.9 degrees still reads Left and Right, while
    // 25.0 and -25.0 already count as turned, with Front and Rear swapped by the sign.
    const struct
    {
        float orbit;
        const char* left;
        const char* right;
    } cases[] = { { 0.0f, "Left", "Right" }, { 24.9f, "Left", "Right" }, { -24.9f, "Left", "Right" },
                  { 25.0f, "Front", "Rear" }, { 90.0f, "Front", "Rear" }, { -25.0f, "Rear", "Front" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.orbit);
        const auto labels = trv::getSideLabels (c.orbit);
        EXPECT_EQ (labels.left, c.left);
        EXPECT_EQ (labels.right, c.right);
    }

    juce::Component view;
    view.setBounds (0, 0, 600, 401);
    const auto boxes = trv::getSideLabelBoxes (view);
    // The box is centred on the view's height: (401 - 43) / 2 = 179, a whole number thanks to the
    // odd height.
    EXPECT_EQ (boxes.first, juce::Rectangle<float> (65, 179, 100, 43));
    EXPECT_EQ (boxes.second.getRight(), 570.0f); // 30 px from the right edge
    EXPECT_EQ (boxes.second.getY(), 179.0f);
}

TEST (SceneDrawing, LevelPlaneAndGuideLinesShowOnlyInsideThePanBox)
{
    FakeEngine engine;
    engine.panBox = 0.5f;
    trv::PathScene scene (engine);
    tsy::SceneEditor view;
    makeTopView (view);

    const auto background = [&] (juce::Vector3D<float> source)
    {
        engine.position = source;
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        scene.paintBackground (view, g);
        return image;
    };
    const auto at = [] (const juce::Image& image, float x, float y)
    {
        const auto p = pixelOf (x, y).toInt();
        return image.getPixelAt (p.x, p.y);
    };

    // With a pan box of 0.5, the second source sits exactly on the top, which no longer counts as
    // below it, and the third leaves the box in y (0.7) and in height (0.6).
    const auto low = background ({ 0.1f, 0.2f, 0.1f });
    const auto atTop = background ({ 0.1f, 0.2f, 0.5f });
    const auto outside = background ({ 0.1f, 0.7f, 0.6f });

    // The level plane covers the pan box's floor only below its top.
    EXPECT_NE (at (low, -0.25f, -0.25f), at (atTop, -0.25f, -0.25f));
    EXPECT_EQ (at (atTop, -0.25f, -0.25f), at (outside, -0.25f, -0.25f));
    // The guide line along x goes once the source leaves the box in y;
    // the one along y stays.
    EXPECT_NE (at (atTop, 0.3f, 0.2f), at (outside, 0.3f, 0.2f));
    EXPECT_EQ (at (atTop, 0.1f, -0.3f), at (outside, 0.1f, -0.3f));
    // Compares a spot on the line at x = 0.1 with one beside it; the equality above would also
    // hold if neither image had the line.
    EXPECT_NE (at (atTop, 0.1f, -0.3f), at (atTop, 0.2f, -0.3f));
}

TEST (SceneDrawing, BothScenesPaintThroughTheView)
{
    FakeEngine engine;
    engine.position = { 0.6f, -0.6f, 0.9f }; // outside the pan box: two rings and a tether
    trv::PathScene pathScene (engine);
    trv::AutomatedScene automatedScene (engine);
    tsy::SceneEditor view;
    makeTopView (view);
    view.setVisible (true);
    view.orbit = 30.0;
    view.refresh (false);

    juce::ValueTree path ("path");
    for (const auto& [x, y] : { std::pair (-0.5, -0.5), std::pair (0.5, -0.5), std::pair (0.0, 0.5) })
        path.appendChild (juce::ValueTree ("point", { { "x", x }, { "y", y } }), nullptr);

    for (tsy::Scene* scene : { (tsy::Scene*) &pathScene, (tsy::Scene*) &automatedScene })
    {
        // Each pass loads its own copy, so nothing done to the loaded tree can alter the input of
        // the next pass.
        pathScene.loadPath (path.createCopy(), &engine.undoManager);
        view.setScene (scene);
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        // The thick source ring sits at the published position.
        const auto ring = tsy::projectToScreen (view, engine.position) + juce::Point<float> (10.0f, 0.0f);
        EXPECT_EQ (image.getPixelAt ((int) ring.x, (int) ring.y), juce::Colour (0xff17a19a));
    }
}
