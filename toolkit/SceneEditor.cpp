/*
 * Shows a Scene through an orbiting and tilting camera and repaints as little of it as it can. The
 * camera is held in the values orbit, tilt and zoom; refresh takes them over into plain floats,
 * updates the transforms, lets the scene lay out its components and compares the scene's new frame
 * state with the last one. paint then clears the dirty mark and lets the scene draw. Mouse presses
 * and drags reach the scene unless they are camera gestures. CachedLayer keeps a painted layer as
 * an image until its key, scale or size changes.
 */
#include "toolkit/SceneEditor.h"

#include <cmath>
#include <cstring>

namespace tsy
{
namespace
{
constexpr float degreesToRadians = juce::MathConstants<float>::pi / 180.0f;

bool isFiniteSceneArea (juce::Rectangle<float> area)
{
    // The far edges are tested too, because a finite position plus a finite size can still
    // overflow to infinity.
    return std::isfinite (area.getX()) && std::isfinite (area.getY()) && std::isfinite (area.getRight())
           && std::isfinite (area.getBottom());
}
bool isFiniteScenePart (const Scene::FrameState::Part& part)
{
    return isFiniteSceneArea ({ part.line.getStart(), part.line.getEnd() }) && std::isfinite (part.reach);
}

juce::Rectangle<float> scenePartBox (const Scene::FrameState::Part& part)
{
    // An undrawn part gives an empty box, which a union ignores, so a part that appears or
    // vanishes contributes just its one visible box.
    if (! part.isDrawn())
        return {};
    return juce::Rectangle<float> (part.line.getStart(), part.line.getEnd()).expanded (part.reach);
}

// Where a part's ink lies across the band lo..hi of the main axis (x, or y
// for a steep sweep): its range on the other axis, empty where it has none.
juce::Range<float> scenePartAcrossBand (const Scene::FrameState::Part& part, bool steep, float lo, float hi)
{
    if (! part.isDrawn())
        return {};
    auto a = part.line.getStart(), b = part.line.getEnd();
    if (steep)
    {
        // With x and y swapped, the rest can treat a steep line like a flat one.
        a = { a.y, a.x };
        b = { b.y, b.x };
    }
    // The ink reaches past the line on every side: into the band from beyond it, too.
    lo -= part.reach;
    hi += part.reach;
    float t0 = 0.0f, t1 = 1.0f;
    const auto dx = b.x - a.x;
    // A line with almost no extent along the main axis would divide by nearly zero below. It lies
    // in the band as a whole or not at all, so t0 and t1 keep covering all of it.
    if (std::abs (dx) < 1.0e-6f)
    {
        if (a.x < lo || a.x > hi)
            return {};
    }
    else
    {
        // Clips the line to the widened band; the two crossings come in either order, depending on
        // its direction. A line from (0, 0) to (100, 50) with a reach of 2 and the band 20..40
        // gives lo 18 and hi 42, so t runs from 0.18 to 0.42, y from 9 to 21, and the result is
        // 7..23.
        const auto ta = (lo - a.x) / dx, tb = (hi - a.x) / dx;
        t0 = juce::jmax (0.0f, juce::jmin (ta, tb));
        t1 = juce::jmin (1.0f, juce::jmax (ta, tb));
        if (t0 > t1)
            return {};
    }
    const auto y0 = a.y + (b.y - a.y) * t0, y1 = a.y + (b.y - a.y) * t1;
    return { juce::jmin (y0, y1) - part.reach, juce::jmax (y0, y1) + part.reach };
}

// Adds what a part swept over from its shown to its new place. The box around
// a long slanted line is mostly pixels the line does not touch, so the sweep
// is cut into bands of whole pixels along its main axis, each repainting only
// the stretch across it that the old and the new line cover. The bands do not
// overlap, which keeps the repainted region a short list of rectangles.
void addSweptArea (juce::RectangleList<float>& changed, const Scene::FrameState::Part& shown,
                   const Scene::FrameState::Part& now)
{
    // The comparison is exact, as even a tiny movement can change the antialiased edge pixels.
    if (shown.line == now.line && juce::exactlyEqual (shown.reach, now.reach))
        return;

    const auto bounds = scenePartBox (shown).getUnion (scenePartBox (now));
    if (bounds.isEmpty())
        return;

    constexpr float bandSlant = 64.0f;
    const bool steep = bounds.getHeight() > bounds.getWidth();
    const auto first = (int) std::floor (steep ? bounds.getY() : bounds.getX());
    const auto last = (int) std::ceil (steep ? bounds.getBottom() : bounds.getRight());
    // One band for every 64 pixels, or part of them, on the shorter side: a box of 300 by 200
    // gives ceil (200 / 64) = 4 bands, each 75 pixels wide.
    const auto bands = juce::jmax (1, (int) std::ceil ((steep ? bounds.getWidth() : bounds.getHeight()) / bandSlant));
    for (int i = 0; i < bands; ++i)
    {
        // A band's end and the next one's start come from the same integer expression, so rounding
        // leaves neither gap nor overlap: 200 pixels in 3 bands split at 66 and 133.
        const auto lo = first + (last - first) * i / bands, hi = first + (last - first) * (i + 1) / bands;
        if (hi <= lo)
            continue;
        auto across = scenePartAcrossBand (shown, steep, (float) lo, (float) hi);
        const auto other = scenePartAcrossBand (now, steep, (float) lo, (float) hi);
        // An empty range sits at 0, and a union with it would stretch the repainted area all the
        // way to that edge.
        across = across.isEmpty() ? other : other.isEmpty() ? across : across.getUnionWith (other);
        if (across.isEmpty())
            continue;
        const auto from = std::floor (across.getStart()), to = std::ceil (across.getEnd());
        changed.add (steep ? juce::Rectangle<float> (from, (float) lo, to - from, (float) (hi - lo))
                           : juce::Rectangle<float> ((float) lo, from, (float) (hi - lo), to - from));
    }
}
} // namespace

// Words carry no type or separator, so keys are comparable only if their values are added in the
// same order.
CachedLayer::Key& CachedLayer::Key::add (juce::uint32 value)
{
    words.push_back (value);
    return *this;
}

CachedLayer::Key& CachedLayer::Key::add (float value)
{
    // Storing the bit pattern makes an unchanged NaN give the same word again, while 0.0f and
    // -0.0f give different ones.
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return add (bits);
}

CachedLayer::Key& CachedLayer::Key::add (const juce::Matrix3D<float>& matrix)
{
    for (const auto value : matrix.mat)
        add (value);
    return *this;
}

CachedLayer::Key& CachedLayer::Key::add (const juce::AffineTransform& t)
{
    for (const auto value : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        add (value);
    return *this;
}

// Draws the layer from its image, repainting the image first if it is out of date. paintLayer
// works in unscaled coordinates: at a scale of 2, a layer of 300 by 200 becomes an image of 600 by
// 400 and is drawn back at half size. Whatever else the painting depends on must be in the key, or
// the old image stays on screen.
void CachedLayer::draw (juce::Graphics& g, juce::Rectangle<int> size, const Key& key,
                        const std::function<void (juce::Graphics&)>& paintLayer)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = juce::roundToInt ((float) size.getWidth() * scale);
    const auto h = juce::roundToInt ((float) size.getHeight() * scale);
    if (w <= 0 || h <= 0)
        return;

    if (image.isNull() || ! (key == paintedKey) || ! juce::exactlyEqual (scale, paintedScale)
        || image.getWidth() != w || image.getHeight() != h)
    {
        // A new, cleared image makes sure that nothing of the previous painting shows through
        // transparent places.
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintLayer (layer);
        paintedKey = key;
        paintedScale = scale;
        ++paintCount;
    }

    if (juce::exactlyEqual (scale, 1.0f))
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void CachedLayer::clear()
{
    // A null image forces the next draw to repaint, whatever its key.
    image = {};
    paintedKey = {};
}

SceneEditor::SceneEditor()
{
    zoom = (double) 0.3f;

    setFallbackColour (*this, backgroundColourId, juce::Colours::black);
    setFallbackColour (*this, sceneColour1Id, juce::Colours::silver.withAlpha ((juce::uint8) 0x99));
    setFallbackColour (*this, sceneColour2Id, juce::Colours::black);
    setFallbackColour (*this, sceneColour3Id, juce::Colours::darkslategrey);
    setFallbackColour (*this, sceneColour4Id, juce::Colours::silver);
    setFallbackColour (*this, sceneColour5Id, juce::Colours::silver);
    setFallbackColour (*this, sceneColour6Id, juce::Colours::darkgreen.withAlpha ((juce::uint8) 0x99));
    setFallbackColour (*this, sceneColour7Id, juce::Colours::darkgreen);

    // No listener is added to zoom here; refresh notices a new zoom by comparing it with
    // appliedZoom.
    orbit.addListener (this);
    tilt.addListener (this);
}

SceneEditor::~SceneEditor()
{
    orbit.removeListener (this);
    tilt.removeListener (this);
    // The scene is detached before the components go, so that its callbacks cannot create new ones
    // during the deletion.
    if (auto* current = scene.get())
        current->removeListener (this);
    scene = nullptr;
    deleteSceneComponents();
}

void SceneEditor::deleteSceneComponents()
{
    // Moved out first: a component's destructor must not find itself still listed.
    auto doomed = std::move (sceneComponents);
    sceneComponents.clear();
    doomed.clear();
}

// Replaces the scene and the components made for it. Null is allowed and leaves an empty view.
// Setting the current scene again rebuilds its components, with the listener removed first and
// added back at the end.
void SceneEditor::setScene (Scene* newScene)
{
    if (auto* old = scene.get())
        old->removeListener (this);

    scene = newScene;
    deleteSceneComponents();

    if (auto* current = scene.get())
    {
        current->createComponents (*this);
        if (! current->hasListener (this))
            current->addListener (this);
    }

    // The images show the old scene, and a key of the new scene could happen to match theirs.
    backgroundLayer.clear();
    foregroundLayer.clear();
    markDirty();
    repaint();
}

void SceneEditor::rebuildViewMatrix (float orbitDegrees, float tiltDegrees)
{
    // Room heights 0..1 are centred and flipped (0.5 - z), the room is turned
    // about its vertical axis by the orbit and then tilted about the view's
    // horizontal axis. Orthographic: the fourth row stays zero.
    const float theta = orbitDegrees * degreesToRadians;
    const float phi = tiltDegrees * degreesToRadians;
    const float ct = std::cos (theta), st = std::sin (theta);
    const float cp = std::cos (phi), sp = std::sin (phi);

    // Each group of four holds what x, y, z and the constant 1 add to the result. With both angles
    // at 0 a point becomes (x, y, 0.5 - z), a plan seen from above. At a tilt of 90 it becomes (x,
    // z - 0.5, y), a side view with height running upwards.
    auto* m = viewMatrix.mat;
    m[0] = ct;       m[1] = st * cp;  m[2] = st * sp;   m[3] = 0.0f;
    m[4] = -st;      m[5] = ct * cp;  m[6] = ct * sp;   m[7] = 0.0f;
    m[8] = 0.0f;     m[9] = sp;       m[10] = -cp;      m[11] = 0.0f;
    m[12] = 0.0f;    m[13] = -0.5f * sp; m[14] = 0.5f * cp; m[15] = 0.0f;
}

// Takes over camera changes first, then decides between repainting everything, the swept areas or
// nothing. The order matters: the scene's layout and frame state are asked for only after the
// matrix has been rebuilt.
void SceneEditor::refresh (bool force)
{
    if (force)
        markDirty();

    bool anglesChanged = false;
    const auto takeOver = [&anglesChanged] (const juce::Value& value, float& applied)
    {
        const auto v = (float) (double) value.getValue();
        if (! juce::approximatelyEqual (v, applied))
        {
            applied = v;
            anglesChanged = true;
        }
    };
    takeOver (orbit, appliedOrbit);
    takeOver (tilt, appliedTilt);

    if (anglesChanged)
    {
        rebuildViewMatrix (appliedOrbit, appliedTilt);
        markDirty();
        if (auto* current = scene.get())
            current->layoutComponents (*this);
    }

    const auto newZoom = (float) (double) zoom.getValue();
    if (! juce::approximatelyEqual (newZoom, appliedZoom))
    {
        // Stored before the call, because resized calls refresh again. That nested call must find
        // the zoom unchanged, or the two would call each other without end.
        appliedZoom = newZoom;
        resized();
    }

    // Only what changed since the last refresh is repainted: everything after
    // a change of camera, size, scene or what stays put; the boxes that the
    // moving parts swept over when only the source moved; nothing while
    // nothing moves.
    auto* current = scene.get();
    const auto frame = current != nullptr ? current->getFrameState (*this) : Scene::FrameState {};
    // Coordinates that are not finite cannot be turned into pixel areas, so they lead to a full
    // repaint. The shown frame is tested as well, which means the first good frame after a bad one
    // also repaints everything.
    bool finite = isFiniteSceneArea (frame.plainPart) && isFiniteSceneArea (shownFrame.plainPart);
    for (size_t i = 0; i < frame.sweptParts.size(); ++i)
        finite = finite && isFiniteScenePart (frame.sweptParts[i]) && isFiniteScenePart (shownFrame.sweptParts[i]);

    if (isDirty() || frame.still != shownFrame.still || ! finite)
    {
        repaint();
    }
    else if (frame.moving != shownFrame.moving)
    {
        juce::RectangleList<float> changed;
        for (size_t i = 0; i < frame.sweptParts.size(); ++i)
            addSweptArea (changed, shownFrame.sweptParts[i], frame.sweptParts[i]);
        // The plain part counts only when it appears or disappears. One of the two areas is then
        // empty, so the union is simply the other one.
        if (frame.plainPart.isEmpty() != shownFrame.plainPart.isEmpty())
            changed.add (frame.plainPart.getUnion (shownFrame.plainPart));
        for (const auto& area : changed)
            repaint (area.getSmallestIntegerContainer());
    }
    // Kept after a full repaint too, so that the next comparison starts from the newest state.
    shownFrame = frame;
}

void SceneEditor::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The shorter side sets the scale. In a view of 800 by 600 at zoom 0.3, s is 180 and the point
    // (1, 1) lands at (580, 120); the negative y scale makes larger values go up. The transform
    // must be ready before the scene lays out its components.
    const auto s = (float) juce::jmin (w, h) * (float) (double) zoom.getValue();
    screenTransform = juce::AffineTransform (s, 0.0f, (float) (w / 2), 0.0f, -s, (float) (h / 2));

    if (auto* current = scene.get())
        current->layoutComponents (*this);

    refresh (true);
}

void SceneEditor::colourChanged()
{
    markDirty();
    repaint();
}

void SceneEditor::lookAndFeelChanged()
{
    markDirty();
    repaint();
}

// A juce::Value calls its listeners later from the message loop, so a refresh in between may
// already have applied the new angle. Forcing the refresh repaints in either case.
void SceneEditor::valueChanged (juce::Value&)
{
    rebuildViewMatrix (appliedOrbit, appliedTilt);
    refresh (true);
}

bool SceneEditor::isCameraGesture (const juce::MouseEvent& e)
{
    return e.mods.isAltDown() || e.mods.isRightButtonDown();
}

void SceneEditor::mouseMove (const juce::MouseEvent& e)
{
    if (viewMode == ViewMode::perspective || e.mods.isAltDown())
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (auto* current = scene.get())
        setMouseCursor (current->getMouseCursor());
    else
        setMouseCursor (juce::MouseCursor());
}

void SceneEditor::mouseDown (const juce::MouseEvent& e)
{
    // Remembered for scene presses as well, so that pressing Alt in the middle of a drag starts
    // the camera movement from a current position.
    lastMousePosition = e.position;
    if (isCameraGesture (e))
        return;
    if (auto* current = scene.get())
        current->mouseDown (*this, e);
}

void SceneEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (isCameraGesture (e))
    {
        const auto w = (float) juce::jmax (1, getWidth());
        const auto h = (float) juce::jmax (1, getHeight());
        // Dragging across the full width or height stands for 360 degrees before limiting. In a
        // view 400 pixels wide, 40 pixels to the right add 36 degrees of orbit; in one 300 high,
        // 30 pixels upwards add 36 degrees of tilt.
        orbit = (double) juce::jlimit (-90.0f, 90.0f, appliedOrbit + (e.position.x - lastMousePosition.x) / w * 360.0f);
        tilt = (double) juce::jlimit (0.0f, 90.0f, appliedTilt + (e.position.y - lastMousePosition.y) / h * -360.0f);

        // Only the first camera drag switches the mode, so the callback runs once per switch and
        // already finds the new mode set.
        if (viewMode != ViewMode::perspective)
        {
            viewMode = ViewMode::perspective;
            if (onViewModeChanged)
                onViewModeChanged (ViewMode::perspective);
        }
    }
    else if (auto* current = scene.get())
    {
        current->mouseDrag (*this, e);
    }

    lastMousePosition = e.position;
}

// The release goes to the scene even after a camera gesture, so a scene must accept a mouseUp
// without a mouseDown before it.
void SceneEditor::mouseUp (const juce::MouseEvent& e)
{
    if (auto* current = scene.get())
        current->mouseUp (*this, e);
}

void SceneEditor::paint (juce::Graphics& g)
{
    // Cleared before drawing, so that a mark set while the scene paints survives until the next
    // refresh.
    reset();

    const auto background = findColour (backgroundColourId, false);
    if (background.getAlpha() != 0)
        g.fillAll (background);

    if (auto* current = scene.get())
    {
        current->paintBackground (*this, g);
        current->paintForeground (*this, g);
    }
}

void SceneEditor::paintOverChildren (juce::Graphics& g)
{
    if (auto* current = scene.get())
        current->paintOverChildren (*this, g);
}

void SceneEditor::sceneRebuilt (Scene&)
{
    // The old components must go first, because this empties the whole list, including any that
    // had just been created.
    deleteSceneComponents();
    if (auto* current = scene.get())
        current->createComponents (*this);
}

void SceneEditor::sceneChanged (Scene&)
{
    if (auto* current = scene.get())
        current->layoutComponents (*this);
}

void SceneEditor::sceneRepaint (Scene&)
{
    repaint();
}
} // namespace tsy
