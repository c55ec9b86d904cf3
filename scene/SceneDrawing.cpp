/*
 * Projects room points to pixels with the view's matrix and screen transform and draws the room,
 * the source and a path from them. The still room and the path go through the view's two layer
 * images, each guarded by a key of the inputs its look depends on; the level plane, guide lines
 * and source markers are drawn directly on every paint. setMovingParts repeats the geometry and
 * the visibility conditions of those direct drawings so that the view knows which pixels to
 * repaint. A change to a position, condition or line width in paintRoom or paintSourceMarkers
 * therefore needs the same change there.
 */
#include "scene/SceneDrawing.h"

#include <cmath>

#include "core/PositionSource.h"
#include "scene/Scene.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/PellamLook.h"
#include "toolkit/SceneEditor.h"

namespace trv
{
namespace
{
using Vec = juce::Vector3D<float>;

juce::PathStrokeType strokeOf (float thickness)
{
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// Thicknesses and ring sizes are applied after this projection, so they are pixel sizes that do
// not grow or shrink with the camera.
juce::Point<float> toPixel (Vec p, const juce::Matrix3D<float>& m, const juce::AffineTransform& t) noexcept
{
    return tsy::projectToView (m, p).transformedBy (t);
}

// A closed outline through room points, filled with the current fill and then stroked 2 px.
void fillAndStrokeOutline (juce::Graphics& g, std::initializer_list<Vec> corners, const juce::Matrix3D<float>& m,
                           const juce::AffineTransform& t)
{
    juce::Path path;
    bool first = true;
    for (const auto& corner : corners)
    {
        const auto p = toPixel (corner, m, t);
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
    path.closeSubPath();
    // The stroke is centred on the outline, so the shape reaches 1 px beyond its projected
    // corners.
    g.fillPath (path);
    g.strokePath (path, strokeOf (2.0f));
}

void drawLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
{
    g.drawLine ({ a, b }, thickness);
}

void drawRing (juce::Graphics& g, juce::Point<float> centre, float thickness)
{
    // The radius is 10 px to the middle of the stroke: a ring 4 px thick covers radii 8 to 12,
    // which the reach in setMovingParts has to include.
    g.drawEllipse (centre.x - 10.0f, centre.y - 10.0f, 20.0f, 20.0f, thickness);
}
} // namespace

void addProjectedQuad (juce::Graphics& g, const RoomBox& b, const juce::Matrix3D<float>& m, const juce::AffineTransform& t)
{
    // The corners must follow one another around the face; in another order the outline would
    // cross itself.
    fillAndStrokeOutline (g, { { b.xMin, b.yMax, b.zMax }, { b.xMax, b.yMax, b.zMax },
                               { b.xMax, b.yMin, b.zMax }, { b.xMin, b.yMin, b.zMax } },
                          m, t);
}

void drawProjectedBox (juce::Graphics& g, const RoomBox& b, const juce::Matrix3D<float>& m,
                       const juce::AffineTransform& t, float thickness)
{
    // Bit 1 of the index picks x, bit 2 y and bit 4 z, so corner 5 (1 + 4) is xMax, yMax, zMin.
    // The loop below draws an edge only from the end whose bit is clear: 8 corners with 3 bits
    // give 24 ends, hence 12 edges, each drawn once.
    const auto corner = [&] (int i)
    {
        return toPixel ({ (i & 1) != 0 ? b.xMax : b.xMin, (i & 2) != 0 ? b.yMin : b.yMax, (i & 4) != 0 ? b.zMin : b.zMax },
                        m, t);
    };
    // Corners differ in one coordinate along each edge: one bit of their index.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((i & bit) == 0)
                drawLine (g, corner (i), corner (i | bit), thickness);
}

namespace
{
// The room as far as it does not move with the source: floor, front marker,
// room edges and pan-box edges.
void paintStillRoom (tsy::SceneEditor& view, juce::Graphics& g, float pb)
{
    const auto m = view.viewMatrix;
    const auto t = view.screenTransform;

    {
        juce::Graphics::ScopedSaveState state (g);
        // The gradient is fixed in pixels, from y = 500 up to y = 0, and does not turn with the
        // floor. The saved state confines it to this block.
        g.setGradientFill (juce::ColourGradient (view.findColour (tsy::SceneEditor::sceneColour3Id), 0.0f, 500.0f,
                                                 view.findColour (tsy::SceneEditor::sceneColour2Id), 0.0f, 0.0f, false));
        addProjectedQuad (g, { -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f }, m, t);
    }

    // The front wall's marker tells the listener's front from the back.
    g.setColour (view.findColour (tsy::SceneEditor::sceneColour1Id));
    // All four corners have y = 1, so the marker lies in the plane of the front wall. It is
    // painted before the room edges, which then stay visible on top of it.
    fillAndStrokeOutline (g, { { -0.85f, 1.0f, 0.2775f }, { 0.85f, 1.0f, 0.2775f },
                               { 0.85f, 1.0f, 0.85f }, { -0.85f, 1.0f, 0.85f } },
                          m, t);

    g.setColour (view.findColour (tsy::SceneEditor::sceneColour4Id));
    drawProjectedBox (g, { -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 0.0f }, m, t, 2.0f);

    g.setColour (view.findColour (tsy::SceneEditor::sceneColour5Id));
    drawProjectedBox (g, { -pb, pb, pb, -pb, pb, 0.0f }, m, t, 1.0f);
}

// Everything the still room's look depends on besides the pan box.
tsy::CachedLayer::Key sceneViewLayerKey (const tsy::SceneEditor& view)
{
    // Both layers start from this key, and each caller adds the inputs that only its own drawing
    // reads.
    tsy::CachedLayer::Key key;
    key.add (view.viewMatrix).add (view.screenTransform).add ((juce::uint32) view.getWidth()).add ((juce::uint32) view.getHeight());
    return key;
}
} // namespace

void paintRoom (tsy::SceneEditor& view, juce::Graphics& g, Vec s, float pb)
{
    const auto m = view.viewMatrix;
    const auto t = view.screenTransform;

    // The key has to hold everything paintStillRoom reads. A further colour or value used there
    // but not added here would leave an outdated image on screen after it changes.
    auto key = sceneViewLayerKey (view);
    key.add (pb);
    for (const auto id : { tsy::SceneEditor::sceneColour1Id, tsy::SceneEditor::sceneColour2Id, tsy::SceneEditor::sceneColour3Id,
                           tsy::SceneEditor::sceneColour4Id, tsy::SceneEditor::sceneColour5Id })
        key.add (view.findColour (id));
    view.backgroundLayer.draw (g, view.getLocalBounds(), key, [&view, pb] (juce::Graphics& layer) { paintStillRoom (view, layer, pb); });

    juce::Graphics::ScopedSaveState state (g);
    // A source level with the top of the pan box or above it gets no plane. setMovingParts tests
    // the same condition.
    if (s.z < pb)
    {
        g.setColour (view.findColour (tsy::SceneEditor::sceneColour6Id));
        addProjectedQuad (g, { -pb, pb, pb, -pb, s.z, 0.0f }, m, t);
    }

    g.setColour (view.findColour (tsy::SceneEditor::sceneColour7Id));
    // A guide line runs across the pan box only while its fixed coordinate lies strictly inside.
    // With pb = 0.5 and a source at x = 0.7, y = 0.2 the line along x is drawn and the line along
    // y is not; the height plays no part in this.
    if (-pb < s.y && s.y < pb)
        drawLine (g, toPixel ({ -pb, s.y, s.z }, m, t), toPixel ({ pb, s.y, s.z }, m, t), 1.0f);
    if (-pb < s.x && s.x < pb)
        drawLine (g, toPixel ({ s.x, -pb, s.z }, m, t), toPixel ({ s.x, pb, s.z }, m, t), 1.0f);
}

// Each part has a fixed slot, since the view compares old and new places slot by slot: 0 to 3
// plane outline, 4 and 5 guide lines, 6 tether, 7 to 9 rings; 10 and 11 stay untouched. Slots of
// hidden parts are skipped and not cleared, so frame must come in with those parts at reach 0.
void setMovingParts (tsy::Scene::FrameState& frame, const tsy::SceneEditor& view, Vec level, Vec source, float pb)
{
    const auto m = view.viewMatrix;
    const auto t = view.screenTransform;
    const auto pixel = [&m, &t] (Vec p) { return toPixel (p, m, t); };
    // Half the widest line and a pixel of antialiasing on each side, with room to spare.
    const auto line = [] (juce::Point<float> a, juce::Point<float> b) { return tsy::Scene::FrameState::Part { { a, b }, 3.0f }; };
    // A ring is a line of length zero. Its reach of 14 px is the radius of 10, half of the
    // thickest 4 px stroke and 2 px to spare.
    const auto ring = [] (juce::Point<float> c) { return tsy::Scene::FrameState::Part { { c, c }, 10.0f + 2.0f + 2.0f }; };

    auto* part = frame.sweptParts.begin();
    if (level.z < pb)
    {
        // The level plane: its outline moves, its inside stays one plain fill.
        const juce::Point<float> corners[] { pixel ({ -pb, pb, level.z }), pixel ({ pb, pb, level.z }),
                                             pixel ({ pb, -pb, level.z }), pixel ({ -pb, -pb, level.z }) };
        // The modulo joins the last corner to the first, closing the outline in slot 3.
        for (size_t i = 0; i < 4; ++i)
            part[i] = line (corners[i], corners[(i + 1) % 4]);
        // The bounding rectangle grows by the reach of the outline, so that the edge strokes are
        // covered when the plane appears or goes.
        frame.plainPart = juce::Rectangle<float>::findAreaContainingPoints (corners, 4).expanded (3.0f);
    }
    // The step is taken even when the plane is hidden; otherwise the guide lines would slide into
    // its slots.
    part += 4;
    if (-pb < level.y && level.y < pb)
        *part = line (pixel ({ -pb, level.y, level.z }), pixel ({ pb, level.y, level.z }));
    ++part;
    if (-pb < level.x && level.x < pb)
        *part = line (pixel ({ level.x, -pb, level.z }), pixel ({ level.x, pb, level.z }));
    ++part;

    // This must be the same box that paintSourceMarkers uses, or the tether and its ring would be
    // repainted in the wrong place.
    const auto inBox = constrainToBox ({ source.x, source.y, source.z }, { -pb, pb, pb, -pb, pb, 0.0f });
    const auto inBoxPixel = pixel ({ inBox.x, inBox.y, inBox.z });
    *part++ = line (pixel ({}), inBoxPixel);
    *part++ = ring (inBoxPixel);
    *part++ = ring (pixel (source));
    *part++ = ring (pixel (level));
    // Ten of the twelve slots are used up here; the check runs in debug builds only.
    jassert (part <= frame.sweptParts.end());
}

void paintSourceMarkers (tsy::SceneEditor& view, juce::Graphics& g, Vec s, float pb)
{
    const auto m = view.viewMatrix;
    const auto t = view.screenTransform;
    const tsy::ColourPalette palette;

    const auto inBox = constrainToBox ({ s.x, s.y, s.z }, { -pb, pb, pb, -pb, pb, 0.0f });
    const auto inBoxPixel = toPixel ({ inBox.x, inBox.y, inBox.z }, m, t);

    // The order sets what lies on top: tether, ring in the box, source ring. When both rings share
    // a centre, the source ring's 8 to 12 px cover the other's 9 to 11 px.
    g.setColour (palette.get (tsy::ColourPalette::secondaryText));
    drawLine (g, toPixel ({ 0.0f, 0.0f, 0.0f }, m, t), inBoxPixel, 2.0f);
    g.setColour (palette.get (tsy::ColourPalette::lightText));
    drawRing (g, inBoxPixel, 2.0f);
    g.setColour (palette.get (tsy::ColourPalette::teal));
    drawRing (g, toPixel (s, m, t), 4.0f);
}

void strokeViewPath (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& t)
{
    // The transform is applied to the path's points before stroking, so the line stays 2 px wide
    // at any zoom.
    g.strokePath (path, strokeOf (2.0f), t);
}

void paintCachedPath (tsy::SceneEditor& view, juce::Graphics& g, const juce::Path& path, juce::uint32 pathRevision,
                      juce::Colour colour)
{
    auto key = sceneViewLayerKey (view);
    // The revision stands for the path's content, which is not compared itself. Whoever edits the
    // path must pass a new revision, or the old stroke stays on screen.
    key.add (pathRevision).add (colour);
    view.foregroundLayer.draw (g, view.getLocalBounds(), key, [&view, &path, colour] (juce::Graphics& layer)
    {
        layer.setColour (colour);
        strokeViewPath (layer, path, view.screenTransform);
    });
}

SideLabels getSideLabels (float a)
{
    // Exactly 25 degrees either way already counts as a side view: 24 gives Left and Right, 25
    // gives Front and Rear, -25 gives Rear and Front.
    if (std::abs (a) < 25.0f)
        return { "Left", "Right" };
    if (a < 0.0f)
        return { "Rear", "Front" };
    return { "Front", "Rear" };
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getSideLabelBoxes (const juce::Component& view)
{
    const int y = view.getY() + (view.getHeight() - 43) / 2;
    return { juce::Rectangle<int> (view.getX() + 65, y, 100, 43).toFloat(),
             juce::Rectangle<int> (view.getWidth() - 130, y, 100, 43).toFloat() };
}

void paintSideLabels (tsy::SceneEditor& view, juce::Graphics& g)
{
    // Under another look and feel the labels keep the font the context already has.
    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&view.getLookAndFeel()))
        g.setFont (look->getLookFont (21.0f, {}, 0.02f));

    const auto labels = getSideLabels ((float) (double) view.orbit.getValue());
    const auto boxes = getSideLabelBoxes (view);
    g.drawText (labels.left, boxes.first, juce::Justification::topLeft, true);
    g.drawText (labels.right, boxes.second, juce::Justification::topRight, true);
}
} // namespace trv
