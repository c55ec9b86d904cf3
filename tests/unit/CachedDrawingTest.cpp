// The drawings kept in images (the still room, the path, the curves) and the
// repaints limited to what changed must show what a fresh, uncached draw of
// the same state shows, after each kind of change that can make them stale.
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "core/TravulonProcessor.h"
#include "editor/EffectFactory.h"
#include "editor/MappingEditor.h"
#include "scene/AutomatedScene.h"
#include "scene/PathScene.h"
#include "toolkit/PellamLook.h"
#include "toolkit/SimpleMeter.h"

#include <functional>

using namespace scene_testing;

namespace
{
// Stands in for a window's repaint manager: keeps the component's drawing in
// an image as JUCE's image cache does (only what is invalidated is drawn
// again) and records every invalidated area.
struct RecordingImageCache : juce::CachedComponentImage
{
    explicit RecordingImageCache (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override
    {
        if (image.getWidth() != component.getWidth() || image.getHeight() != component.getHeight())
        {
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
            invalid = component.getLocalBounds();
        }
        if (! invalid.isEmpty())
        {
            juce::Graphics ig (image);
            ig.reduceClipRegion (invalid);
            for (const auto& r : invalid)
                image.clear (r);
            component.paintEntireComponent (ig, true);
            invalid.clear();
        }
        g.drawImageAt (image, 0, 0);
    }

    bool invalidateAll() override
    {
        invalid = component.getLocalBounds();
        invalidated.add (component.getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        invalid.add (area.getIntersection (component.getLocalBounds()));
        invalidated.add (area.getIntersection (component.getLocalBounds()));
        return true;
    }

    void releaseResources() override {}

    juce::Component& component;
    juce::Image image;
    juce::RectangleList<int> invalid, invalidated;
};

// How many pixels of two drawings differ by more than the tolerance, which
// allows for the rounding of blending a layer's image instead of drawing
// straight onto what lies under it.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 6)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Premultiplied: a faint pixel's colour channels are as faint as it is.
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            const auto far = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > tolerance; };
            if (far (p.getAlpha(), q.getAlpha()) || far (p.getRed(), q.getRed()) || far (p.getGreen(), q.getGreen())
                || far (p.getBlue(), q.getBlue()))
                ++count;
        }
    return count;
}

juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false);
}

// A path scene on a stand-in engine in a perspective view of 400 by 300,
// drawn through a recording image cache as a window would draw it.
struct SceneRig
{
    explicit SceneRig (bool pathScene)
    {
        juce::ValueTree path ("path");
        for (const auto& p : { Vec { -0.6f, -0.5f, 0.2f }, Vec { 0.5f, -0.4f, 0.6f }, Vec { 0.4f, 0.7f, 0.3f }, Vec { -0.5f, 0.5f, 0.8f } })
            path.appendChild (juce::ValueTree ("point", { { "x", p.x }, { "y", p.y }, { "z", p.z } }), nullptr);
        path.setProperty ("close", true, nullptr);
        scene.loadPath (path, nullptr);
        engine.position = { 0.2f, -0.3f, 0.4f };

        view.orbit = 19.0;
        view.tilt = 63.0;
        view.zoom = 0.35;
        window.setSize (460, 300);
        view.setSize (400, 300);
        window.addAndMakeVisible (view);
        view.setScene (pathScene ? static_cast<tsy::Scene*> (&scene) : &automated);
        cache = new RecordingImageCache (view);
        view.setCachedComponentImage (cache);
        view.refresh (true);
    }

    using Vec = juce::Vector3D<float>;
    FakeEngine engine;
    trv::PathScene scene { engine };
    trv::AutomatedScene automated { engine };
    juce::LookAndFeel_V4 otherLook;
    juce::Component window; // paints the view from its image cache
    tsy::SceneEditor view;
    RecordingImageCache* cache = nullptr; // owned by the view
};

struct Change
{
    const char* name;
    std::function<void (SceneRig&)> apply;
};

const std::vector<Change>& sceneChanges()
{
    static const std::vector<Change> changes {
        { "camera turned", [] (SceneRig& r) { r.view.orbit = -40.0; r.view.tilt = 30.0; } },
        { "zoomed", [] (SceneRig& r) { r.view.zoom = 0.5; } },
        { "pan box scaled", [] (SceneRig& r) { r.engine.panBox = 0.4f; } },
        { "source moved", [] (SceneRig& r) { r.engine.position = { -0.7f, 0.6f, 0.9f }; } },
        { "source nudged", [] (SceneRig& r) { r.engine.position = { 0.23f, -0.28f, 0.43f }; } },
        { "source below the pan box top", [] (SceneRig& r) { r.engine.position = { 0.1f, 0.1f, 0.1f }; } },
        { "path point moved", [] (SceneRig& r) { r.scene.getPathTree().getChild (1).setProperty ("x", -0.9, nullptr); } },
        { "path point added", [] (SceneRig& r) { r.scene.insertPoint ({ 0.9f, 0.9f, 0.5f }, -1, nullptr); } },
        { "resized", [] (SceneRig& r) { r.view.setSize (460, 280); } },
        { "look changed",
          [] (SceneRig& r)
          {
              r.otherLook.setColour (tsy::SceneEditor::sceneColour4Id, juce::Colours::orange);
              r.otherLook.setColour (tsy::SceneEditor::sceneColour3Id, juce::Colours::navy);
              r.view.setLookAndFeel (&r.otherLook);
          } },
    };
    return changes;
}
} // namespace

TEST (CachedDrawing, SceneViewShowsWhatAFreshDrawShowsAfterEachChange)
{
    for (const bool pathScene : { true, false })
        for (const auto& change : sceneChanges())
        {
            SCOPED_TRACE (std::string (change.name) + (pathScene ? " (path scene)" : " (automated scene)"));
            SceneRig shown (pathScene);
            snapshot (shown.window); // the caches hold the state before the change
            change.apply (shown);
            shown.view.refresh (false);

            SceneRig fresh (pathScene);
            change.apply (fresh);
            fresh.view.refresh (true);

            EXPECT_EQ (differingPixels (snapshot (shown.window), snapshot (fresh.window)), 0);
            shown.view.setLookAndFeel (nullptr);
            fresh.view.setLookAndFeel (nullptr);
        }
}

TEST (CachedDrawing, SceneRefreshesRepaintOnlyWhatChanged)
{
    SceneRig rig (true);
    snapshot (rig.window);
    const auto viewArea = rig.view.getLocalBounds();

    rig.cache->invalidated.clear();
    rig.view.refresh (false);
    EXPECT_TRUE (rig.cache->invalidated.isEmpty()) << "nothing moved";

    // A small move repaints the markers' surroundings, not the whole room.
    rig.engine.position = { 0.25f, -0.3f, 0.4f };
    rig.view.refresh (false);
    const auto moved = rig.cache->invalidated.getBounds();
    EXPECT_FALSE (moved.isEmpty());
    EXPECT_LT (moved.getWidth() * moved.getHeight(), viewArea.getWidth() * viewArea.getHeight() / 2);
    EXPECT_TRUE (moved.contains (tsy::projectToScreen (rig.view, rig.engine.position).toInt()));

    // Stroking the path is the costly part: it is not done again for moves.
    const auto strokes = rig.view.foregroundLayer.getPaintCount();
    for (int frame = 0; frame < 5; ++frame)
    {
        rig.engine.position.x += 0.05f;
        rig.view.refresh (false);
        snapshot (rig.window);
    }
    EXPECT_EQ (rig.view.foregroundLayer.getPaintCount(), strokes);

    rig.cache->invalidated.clear();
    rig.view.orbit = 5.0;
    rig.view.refresh (false);
    EXPECT_EQ (rig.cache->invalidated.getBounds(), viewArea) << "the camera turned";
}

TEST (CachedDrawing, SceneStepsRepaintAlongTheMovingLinesNotTheirWholeBoxes)
{
    // A large view, where the level plane and the guide lines run long and slanted.
    SceneRig rig (true);
    rig.window.setSize (900, 700);
    rig.view.setSize (900, 700);
    rig.view.zoom = 0.5;
    rig.engine.position = { 0.3f, 0.0f, 0.3f };
    rig.view.refresh (true);
    snapshot (rig.window);

    // Steps of a walk round a circle, as a frame of the editor sees them.
    const auto viewArea = (double) rig.view.getWidth() * rig.view.getHeight();
    for (int frame = 1; frame <= 8; ++frame)
    {
        const auto angle = 0.02f * (float) frame;
        rig.engine.position = { 0.3f * std::cos (angle), 0.3f * std::sin (angle), 0.3f + 0.002f * (float) frame };
        rig.cache->invalidated.clear();
        rig.view.refresh (false);
        double repainted = 0.0;
        for (const auto& r : rig.cache->invalidated)
            repainted += (double) r.getWidth() * r.getHeight();
        EXPECT_LT (repainted, 0.2 * viewArea) << "frame " << frame;
        // Each rectangle of a repaint is work for every drawing clipped to it.
        EXPECT_LE (rig.cache->invalidated.getNumRectangles(), 30) << "frame " << frame;
        snapshot (rig.window);
    }
}

TEST (CachedDrawing, MeterBarsRepaintOnlyWhenWhatTheyShowChanges)
{
    tsy::gui::SimpleMeter meter;
    meter.setChannelLayout (juce::AudioChannelSet::stereo());
    meter.setSize (90, 118);
    std::vector<float> levels { 0.5f, 0.0f };
    meter.levelSource = [&levels] { return levels; };
    auto* cache = new RecordingImageCache (*meter.meters[0]);
    meter.meters[0]->setCachedComponentImage (cache);

    struct Tick
    {
        float level;
        bool repaints;
    };
    // A steady level, a rise, a fall far below a pixel, a fall under the held marker.
    for (const auto& tick : { Tick { 0.5f, true }, Tick { 0.5f, false }, Tick { 0.8f, true }, Tick { 0.8f, false },
                              Tick { 0.8f * (1.0f - 1e-7f), false }, Tick { 0.5f, true } })
    {
        cache->invalidated.clear();
        levels[0] = tick.level;
        meter.timerCallback();
        EXPECT_EQ (! cache->invalidated.isEmpty(), tick.repaints) << tick.level;
    }
}

TEST (CachedDrawing, CurveEditorShowsWhatAFreshDrawShowsAfterEachChange)
{
    trv::TravulonProcessor processor;
    struct Rig
    {
        explicit Rig (trv::TravulonProcessor& p)
        {
            tree.setProperty ("Type", "eq", nullptr);
            model = (*trv::EffectFactory::getInstance()->findCreator ("eq")) (p.engine.renderer, tree, nullptr);
            editor = std::make_unique<trv::gui::ModMaximizeComponent> (*model, nullptr);
            editor->setSize (400, 226);
        }
        juce::ValueTree tree { "Effect" };
        std::unique_ptr<trv::ModulatedEffect> model;
        std::unique_ptr<trv::gui::ModMaximizeComponent> editor;
    };

    const std::function<void (trv::gui::ModMaximizeComponent&)> changes[] = {
        [] (auto& e) { e.curves[0]->mapping.addPoint ({ 0.5, 0.2 }, false, nullptr); },
        [] (auto& e) { e.curves[1]->setCurveColour (juce::Colours::orange); },
        [] (auto& e) { e.setSize (520, 240); },
        [] (auto& e) { e.curves[0]->mouseEnter (mouseEvent (*e.curves[0], { 10.0f, 10.0f })); },
    };
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        SCOPED_TRACE (i);
        Rig shown (processor), fresh (processor);
        snapshot (*shown.editor);
        changes[i] (*shown.editor);
        changes[i] (*fresh.editor);
        // The fresh editor's curves draw without their images.
        for (auto& curve : fresh.editor->curves)
            curve->setBufferedToImage (false);
        EXPECT_EQ (differingPixels (snapshot (*shown.editor), snapshot (*fresh.editor)), 0);
    }
}

TEST (CachedDrawing, WalkTrailShowsWhatEllipseFillsShow)
{
    using Look = tsy::gui::PellamWalkLook;
    const auto colour = juce::Colour (0xff17a19a);
    struct Case
    {
        float from, to, top, size;
    };
    // Rightwards and leftwards, on whole and fractional rows, two dot sizes.
    for (const auto& c : { Case { 10.0f, 73.4f, 0.0f, 20.0f }, Case { 90.3f, 20.8f, 3.6f, 20.0f }, Case { 5.7f, 7.1f, 1.25f, 13.5f } })
    {
        SCOPED_TRACE (c.from);
        for (const auto elapsed : { 0u, 200u })
        {
            Look::SliderTrailData trail;
            trail.lastPosition = c.from;
            juce::Image drawn (juce::Image::ARGB, 120, 30, true);
            {
                juce::Graphics g (drawn);
                Look::paintTrail (g, trail, colour, c.to, c.top, c.size, 1000);
                // A second paint later draws from the dot images made by the first.
                drawn.clear (drawn.getBounds());
                Look::paintTrail (g, trail, colour, c.to, c.top, c.size, 1000 + elapsed);
            }

            juce::Image expected (juce::Image::ARGB, 120, 30, true);
            {
                juce::Graphics g (expected);
                const auto life = 1.0f - (float) elapsed / (float) Look::trailLifeMs;
                g.setColour (colour.withAlpha (0.4f * std::pow (life, 1.8f)));
                const auto travel = c.to - c.from;
                const auto n = (int) std::ceil (std::abs (travel));
                for (int i = 0; i <= n; ++i)
                    g.fillEllipse (c.from + travel * (float) i / (float) n, c.top, c.size, c.size);
            }
            // Each dot is blended at an opacity of whole 1/255 steps, and a
            // faint trail stacks some twenty of them: their rounding adds up
            // to a few levels, far below what a fading trail shows.
            EXPECT_EQ (differingPixels (drawn, expected, 16), 0);
        }
    }
}
