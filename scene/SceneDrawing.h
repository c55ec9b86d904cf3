#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "scene/RoomBox.h"
#include "scene/Scene.h"

namespace tsy
{
class SceneEditor;
}

namespace trv
{
// Drawing shared by the two scenes. Everything is projected orthographically
// with the view's matrix and screen transform, copied when a paint starts.

// Fills the top face of a box (at zMax) with the context's current fill and
// strokes its outline, 2 px, in the same fill.
void addProjectedQuad (juce::Graphics& g, const RoomBox& box, const juce::Matrix3D<float>& viewMatrix,
                       const juce::AffineTransform& screenTransform);

// Draws the twelve edges of a box as lines of the given thickness.
void drawProjectedBox (juce::Graphics& g, const RoomBox& box, const juce::Matrix3D<float>& viewMatrix,
                       const juce::AffineTransform& screenTransform, float thickness);

// The room layer: floor gradient, front marker, room edges, pan-box edges,
// the level plane at the source height (while the source is below the top of
// the pan box) and the guide lines through the source. What does not move
// with the source comes from the view's background layer image.
void paintRoom (tsy::SceneEditor& view, juce::Graphics& g, juce::Vector3D<float> source, float panBox);

// Where the parts that move with the source are drawn, part by part: the
// level plane and guide lines at the height of level, the tether and the
// rings around source, its place pulled into the pan box, and level.
void setMovingParts (tsy::Scene::FrameState& frame, const tsy::SceneEditor& view, juce::Vector3D<float> level,
                     juce::Vector3D<float> source, float panBox);

// The source markers: the source pulled into the pan box, tied to the floor
// centre, and the source itself.
void paintSourceMarkers (tsy::SceneEditor& view, juce::Graphics& g, juce::Vector3D<float> source, float panBox);

// The texts naming the room's sides on the left and the right of the view
// for an orbit angle in degrees.
struct SideLabels
{
    juce::String left, right;
};
SideLabels getSideLabels (float orbitDegrees);

// Where the side labels go: left box first, then right box.
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getSideLabelBoxes (const juce::Component& view);

// Draws the side labels for the view's orbit angle in the context's colour.
void paintSideLabels (tsy::SceneEditor& view, juce::Graphics& g);

// A path of view coordinates stroked 2 px through the screen transform.
void strokeViewPath (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& screenTransform);

// The same stroke kept in the view's foreground layer image, stroked anew only
// when the path's revision, the colour or the view's camera or size change.
void paintCachedPath (tsy::SceneEditor& view, juce::Graphics& g, const juce::Path& path, juce::uint32 pathRevision,
                      juce::Colour colour);
} // namespace trv
