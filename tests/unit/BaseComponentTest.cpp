/*
 * Checks small parts of the widget toolkit, each test on its own. Looks, callbacks and overlays
 * are swapped while the components live, and the checks then show what was copied at construction,
 * what is looked up later and what gets destroyed. Several objects refer to one another by pointer
 * or reference, so the order of declarations and the clearing calls at the end of tests matter.
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "WidgetTestSupport.h"
#include "toolkit/BaseComponent.h"
#include "toolkit/GenericComponent.h"
#include "toolkit/OverlayManager.h"

using namespace widget_testing;

namespace
{
void expectSizes (const tsy::Look::Sizes& s, std::array<int, 9> ints, std::array<float, 3> floats)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ ((std::array<int, 9> { s.gap, s.margin, s.controlHeight, s.controlWidth, s.separatorWidth, s.spare,
                                     s.sliderThickness, s.outlineThickness, s.scrollbarWidth }),
               ints);
    EXPECT_EQ ((std::array<float, 3> { s.textHeight, s.cornerSize, s.highlightAmount }), floats);
}

// Notes its own destruction and whether it was visible in its parent then.
struct Overlay : juce::Component
{
    explicit Overlay (std::vector<std::string>& eventLog, std::string overlayName) : log (eventLog), name (overlayName) {}
    ~Overlay() override { log.push_back (name + " deleted"); }
    std::vector<std::string>& log;
    std::string name;
};
} // namespace

TEST (BaseComponent, CopiesTheMetricsOfTheDefaultLookOnceWhenBuilt)
{
    juce::LookAndFeel_V4 plainLook;
    {
        // This look carries no sizes of its own, so the component falls back to built-in ones.
        const ScopedDefaultLook scoped (plainLook);
        tsy::BaseComponent component;
        expectSizes (component.sizes, { 5, 10, 25, 50, 2, 100, 25, 1, 8 }, { 16.0f, 1.0f, 0.2f });
    }

    WideLook wide;
    const ScopedDefaultLook scoped (wide);
    tsy::BaseComponent component;
    expectSizes (component.sizes, { 7, 12, 30, 60, 3, 90, 20, 2, 9 }, { 18.0f, 2.0f, 0.3f });

    tsy::Look base;
    component.setLookAndFeel (&base);
    expectSizes (component.sizes, { 7, 12, 30, 60, 3, 90, 20, 2, 9 }, { 18.0f, 2.0f, 0.3f });
    // base is declared after component and destroyed first, so the component has to let go of it
    // before the test ends.
    component.setLookAndFeel (nullptr);
}

TEST (GenericComponent, CallsOnlyTheFunctionsThatAreSet)
{
    tsy::gui::GenericComponent component;
    component.setSize (20, 10);
    const auto event = scene_testing::mouseEvent (component, { 3.0f, 4.0f });

    // Nothing set: every handler is a no-op.
    paintToImage (component);
    // Calling an empty std::function throws std::bad_function_call, so the component has to test
    // each one before it calls it.
    component.resized();
    component.mouseDown (event);
    component.mouseUp (event);
    component.mouseMove (event);
    component.mouseDrag (event);
    component.mouseEnter (event);
    component.mouseExit (event);

    std::vector<juce::Point<float>> drags;
    component.onMouseDrag = [&] (const juce::MouseEvent& e) { drags.push_back (e.position); };
    component.mouseDown (event);
    component.mouseMove (event);
    component.mouseDrag (event);
    EXPECT_EQ (drags, (std::vector<juce::Point<float>> { { 3.0f, 4.0f } }));

    int paints = 0, layouts = 0;
    component.onPaint = [&] (juce::Graphics&) { ++paints; };
    component.onResized = [&] { ++layouts; };
    paintToImage (component);
    // The width has to change, 20 to 30, because JUCE calls resized() only for a new size.
    component.setSize (30, 10);
    EXPECT_EQ (paints, 1);
    EXPECT_EQ (layouts, 1);
}

TEST (OverlayManager, NewOverlayCoversTheOwnerBeforeTheOldOneGoes)
{
    juce::Component owner;
    owner.setSize (300, 200);
    tsy::OverlayManager overlays (owner);
    std::vector<std::string> log;

    overlays.setContent (std::make_unique<Overlay> (log, "first"));
    auto* first = overlays.content.get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent(), &owner);

    auto second = std::make_unique<Overlay> (log, "second");
    auto* secondPtr = second.get();
    // When the first overlay goes, the second already covers the owner.
    struct Watch : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component&) override
        {
            // Runs from the base destructor of the first overlay, after its log entry is written.
            // A manager that added the second overlay only after deleting the first would leave
            // this false.
            secondShown = second->isVisible() && second->getParentComponent() == owner
                          && second->getBounds() == owner->getLocalBounds();
        }
        juce::Component* second = nullptr;
        juce::Component* owner = nullptr;
        bool secondShown = false;
    } watch;
    watch.second = secondPtr;
    watch.owner = &owner;
    first->addComponentListener (&watch);

    overlays.setContent (std::move (second));
    EXPECT_EQ (log, (std::vector<std::string> { "first deleted" }));
    EXPECT_TRUE (watch.secondShown);
    EXPECT_EQ (overlays.content.get(), secondPtr);
    EXPECT_EQ (owner.getNumChildComponents(), 1);

    // Needed before the test ends as well: log is declared after overlays and destroyed first, so
    // an overlay still held would write to a dead vector.
    overlays.setContent (nullptr);
    EXPECT_EQ (overlays.content, nullptr);
    EXPECT_EQ (owner.getNumChildComponents(), 0);
    EXPECT_EQ (log.back(), "second deleted");
}

TEST (ComponentHelpers, FallbackColourOnlyWhereTheLookHasNone)
{
    juce::Component parent, child;
    parent.addChildComponent (child);
    juce::LookAndFeel_V4 look;
    look.setColour (0x1234501, juce::Colours::red);
    parent.setLookAndFeel (&look);

    tsy::setFallbackColour (child, 0x1234501, juce::Colours::green);
    tsy::setFallbackColour (child, 0x1234502, juce::Colours::blue);

    // isColourSpecified looks only at the component's own colours, which win over the look's.
    // False here shows that green was not stored, so red still comes from the parent's look.
    EXPECT_FALSE (child.isColourSpecified (0x1234501));
    EXPECT_EQ (child.findColour (0x1234501), juce::Colours::red);
    EXPECT_TRUE (child.isColourSpecified (0x1234502));
    EXPECT_EQ (child.findColour (0x1234502), juce::Colours::blue);
    parent.setLookAndFeel (nullptr);
}

TEST (ComponentHelpers, ShowValueModeReadsTheComponentProperty)
{
    juce::Slider slider;
    EXPECT_EQ (tsy::getShowValueMode (slider), 0);
    // The property is read at each call, so a value set after the first call is seen.
    slider.getProperties().set ("knob_show_value", 2);
    EXPECT_EQ (tsy::getShowValueMode (slider), 2);
}
