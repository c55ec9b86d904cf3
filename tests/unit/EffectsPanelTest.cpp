/*
 * Drives the effects panel with synthetic mouse events and checks its layout, its popup of effect
 * templates and the edits it makes to the effect chain. The chain is a ValueTree held by the
 * engine's renderer, and the panel's rows follow it at once, so a test edits the tree and then
 * reads the rows. Each test starts with a new processor and panel, one Gain effect in the chain
 * and an empty undo history. Presses go through click(), which also hands them to the panel, while
 * row drags are sent straight to the row.
 */
#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "editor/EffectsPanel.h"

#include <optional>

namespace
{
using Rect = juce::Rectangle<int>;

// Both positions are relative to `c`. When they differ the event is flagged as dragged, so a still
// click passes the same point twice.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                             juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1,
                             position != downPosition);
}

struct EffectsPanelFixture : ::testing::Test
{
    EffectsPanelFixture()
    {
        // These edits pass no undo manager, so they leave nothing to undo. The single Gain gives
        // later tests a known row 0 and makes an added effect child 1.
        chain().removeAllChildren (nullptr);
        chain().appendChild (juce::ValueTree ("Effect").setProperty ("Type", "Gain", nullptr), nullptr);
        panel = std::make_unique<trv::gui::EffectsPanel> (processor.engine);
        panel->setSize (400, 600);
        // Tests that call canUndo() or undo() rely on a history without anything left from the
        // setup.
        processor.undoManager.clearUndoHistory();
    }

    // A ValueTree is a reference-counted handle, so the returned copy still edits the renderer's
    // own tree.
    juce::ValueTree chain() { return processor.engine.renderer.getTree(); }

    // A press on `target` as JUCE delivers it: first to the component, then to
    // the desktop's global mouse listeners (the panel, while its popup is
    // open); then an optional move and the release on the component.
    void click (juce::Component& target, juce::Point<float> from, std::optional<juce::Point<float>> to = {})
    {
        const auto down = mouseEvent (target, from, from, juce::ModifierKeys::leftButtonModifier);
        // Either press handler may delete the target, as happens to a template button when its
        // popup closes. The safe pointer turns null then, and the move and release must be skipped
        // because `target` would dangle.
        juce::Component::SafePointer<juce::Component> alive (&target);
        target.mouseDown (down);
        panel->mouseDown (down);
        if (alive == nullptr)
            return;
        if (to)
            target.mouseDrag (mouseEvent (target, *to, from, juce::ModifierKeys::leftButtonModifier));
        target.mouseUp (mouseEvent (target, to.value_or (from), from, {}));
    }

    // The return type is void because ASSERT macros need it. A failed ASSERT leaves this helper
    // but not the test that called it.
    void openPopup()
    {
        click (panel->addEffectBar, { 20, 20 });
        ASSERT_NE (panel->popup, nullptr);
        ASSERT_TRUE (panel->popup->isVisible());
    }

    trv::gui::DraggableButton& templateButton (int index) { return *panel->popup->buttons[(size_t) index]; }

    // Members are destroyed in reverse order, so the panel, which was built on the processor's
    // engine, goes first. Keep the processor declared above it.
    trv::TravulonProcessor processor;
    std::unique_ptr<trv::gui::EffectsPanel> panel;
};

// A mapping as text: its name, constant and points ("x,y,edge" each).
juce::String describeMapping (const juce::ValueTree& mapping)
{
    // %g prints six significant digits without trailing zeros, so a value stored as the float
    // nearest 0.7 still reads "0.7".
    const auto number = [] (const juce::var& v) { return juce::String::formatted ("%g", (double) v); };
    juce::StringArray parts { mapping["name"].toString(), number (mapping["value"]) };
    for (const auto& point : mapping)
        parts.add (number (point["x"]) + "," + number (point["y"]) + "," + (point["edge"] ? "1" : "0"));
    return parts.joinIntoString (" ");
}
} // namespace

// The bars keep their places at the top and bottom while the viewport takes what is left, with
// gaps of 5 px. At height 600 the add bar ends at 61, the viewport runs from 66 to 534 and the
// delete bar from 539 to 582, which leaves 18 px below. At height 100 the viewport shrinks to zero
// height instead of going negative, and the delete bar is cut to 11 px, ending at 82 with the same
// 18 px below.
TEST_F (EffectsPanelFixture, BarsAndViewportLeaveRoomForEachOther)
{
    struct Case
    {
        int height;
        Rect addBar, viewport, deleteBar;
    };
    const Case cases[] = {
        { 600, { 5, 18, 390, 43 }, { 5, 66, 390, 468 }, { 5, 539, 390, 43 } },
        { 100, { 5, 18, 390, 43 }, { 5, 66, 390, 0 }, { 5, 71, 390, 11 } },
    };
    for (const auto& c : cases)
    {
        panel->setSize (400, c.height);
        EXPECT_EQ (panel->addEffectBar.getBounds(), c.addBar) << c.height;
        EXPECT_EQ (panel->viewport.getBounds(), c.viewport) << c.height;
        EXPECT_EQ (panel->deleteBar.getBounds(), c.deleteBar) << c.height;
    }

    EXPECT_EQ (panel->addEffectBar.getName(), "add_effect");
    EXPECT_EQ (panel->addEffectBar.getHelpText(), "Add effect to the chain.");
    EXPECT_EQ (panel->addEffectBar.text, "Add Effect");
    EXPECT_EQ (panel->addEffectBar.justification, juce::Justification (juce::Justification::left));
    EXPECT_EQ (panel->addEffectBar.colour, juce::Colour (0xff0b0c0b));

    EXPECT_EQ (panel->deleteBar.getName(), "delete_effect");
    EXPECT_EQ (panel->deleteBar.text, "Move Effect here to Delete");
    EXPECT_EQ (panel->deleteBar.justification, juce::Justification (juce::Justification::centred));
    EXPECT_EQ (panel->deleteBar.colour, juce::Colour (0xff190b0b));
    EXPECT_NE (panel->deleteBar.icon, nullptr);
}

TEST_F (EffectsPanelFixture, PopupOffersEightTemplatesInTwoRowsOverTheAddBar)
{
    EXPECT_EQ (panel->popup, nullptr);
    openPopup();
    auto& popup = *panel->popup;
    // The popup starts at the add bar's top left corner and has its width, so it covers the bar.
    EXPECT_EQ (popup.getBounds(), Rect (5, 18, 390, 200));

    const juce::StringArray labels { "Delay", "Gain", "High Shelf", "Low Shelf", "High Pass", "Band Pass", "Low Pass", "LFE gain" };
    // The loop indexes the buttons by label, so a wrong count has to stop the test here.
    ASSERT_EQ ((int) popup.buttons.size(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
    {
        auto& button = *popup.buttons[(size_t) i];
        EXPECT_EQ (button.getButtonText(), labels[i]);
        EXPECT_EQ (button.getName(), "drag_effect");
        EXPECT_TRUE (button.getTooltip().startsWith ("Drag to ")) << labels[i];
        EXPECT_GE (button.getWidth(), 80) << labels[i];
        EXPECT_GE (button.getHeight(), 80) << labels[i];
        // Four to a row, two rows.
        EXPECT_EQ (button.getY(), popup.buttons[(size_t) (i < 4 ? 0 : 4)]->getY()) << labels[i];
        // The first button of a row has no left neighbour; button 4 would otherwise be compared
        // with button 3 in the row above.
        if (i % 4 != 0)
            EXPECT_GT (button.getX(), popup.buttons[(size_t) i - 1]->getRight()) << labels[i];
    }
    EXPECT_GT (popup.buttons[4]->getY(), popup.buttons[0]->getBottom());
    EXPECT_LE (popup.buttons[7]->getBottom(), popup.getHeight());
}

// One undo must take away the effect together with its mappings and its row. That also brings the
// chain back to the single Gain, which the next pass needs for its count of two.
TEST_F (EffectsPanelFixture, EachTemplateAppendsItsEffectInOneUndoStep)
{
    struct Case
    {
        const char* type;
        const char* kind; // "eq" or "filter" property, when the effect has one
        int modulator;
        // The template's mappings, then those the chain's effect attaches for
        // the parameters the template leaves constant.
        juce::StringArray mappings;
    };
    // The order must match the popup's buttons, because the index of a case also picks the button
    // to click.
    const Case cases[] = {
        { "Delay", "", 3, { "T 0 0,1,1 1,1,1" } },
        { "Gain", "", 5, { "Gain 0 0,0,0 0.75,0.25,0 1,0.5,1" } },
        { "eq", "highshelf", 2, { "Freq 0.3 0,0.5,0 1,0.7,1", "Gain 1 0,0.4,0 1,0.8,1", "Q 0.5" } },
        { "eq", "lowshelf", 2, { "Freq 0.3 0,0.5,0 1,0.7,1", "Gain 1 0,0.4,0 1,0.8,1", "Q 0.5" } },
        { "Filter", "highpass", 4, { "Freq 0.5 0,0.5,0 1,0.8,1", "Res 0.5" } },
        { "Filter", "bandpass", 4, { "Freq 0.5 0,0.5,0 1,0.8,1", "Res 0.5" } },
        { "Filter", "lowpass", 4, { "Freq 0.5 0,0.5,0 1,0.8,1", "Res 0.5" } },
        { "LFE", "", 4, { "LFE 1 0,0,0 0.75,0.4,0 1,0.7,1" } },
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        openPopup();
        click (templateButton (i), { 40, 40 });
        EXPECT_EQ (panel->popup, nullptr) << c.type;

        ASSERT_EQ (chain().getNumChildren(), 2) << c.type;
        // This handle keeps the added tree alive after the undo has removed it from the chain.
        const auto added = chain().getChild (1);
        EXPECT_EQ (added["Type"].toString(), c.type);
        const juce::String kind (c.kind);
        // The property that holds the kind is called "eq" on an eq effect and "filter" on a Filter
        // effect.
        if (kind.isNotEmpty())
            EXPECT_EQ (added[juce::String (c.type) == "eq" ? "eq" : "filter"].toString(), kind);
        EXPECT_EQ ((int) added["Modulator"], c.modulator) << c.type;
        juce::StringArray mappings;
        for (const auto& mapping : added)
            mappings.add (describeMapping (mapping));
        // Comparing the joined text checks the number, order and content of the mappings at once,
        // and a failure prints both lists whole.
        EXPECT_EQ (mappings.joinIntoString (" | "), c.mappings.joinIntoString (" | ")) << c.type;

        ASSERT_EQ (panel->rows.size(), 2u) << c.type;
        EXPECT_EQ (panel->rows[1]->effectTree, added);

        EXPECT_EQ (processor.undoManager.getUndoDescription(), "Drop new effect");
        processor.undoManager.undo();
        EXPECT_EQ (chain().getNumChildren(), 1) << c.type;
        EXPECT_EQ (panel->rows.size(), 1u);
    }
}

// The popup closes on a press outside its buttons, while a template is added by a press and
// release without movement. The chain and the undo history must stay untouched throughout.
TEST_F (EffectsPanelFixture, PressOutsideTheButtonsClosesThePopupWithoutAdding)
{
    openPopup();

    // A press that lands on a template button and moves before the release
    // adds nothing, and the popup stays.
    auto& lowPass = templateButton (6);
    // The pointer moves 50 px down between press and release, which makes this a drag instead of a
    // click.
    click (lowPass, { 40, 40 }, juce::Point<float> { 40, 90 });
    ASSERT_NE (panel->popup, nullptr);
    EXPECT_EQ (chain().getNumChildren(), 1);

    // The popup's background between the buttons counts as outside.
    click (*panel->popup, { 2, 2 });
    EXPECT_EQ (panel->popup, nullptr);

    // So do the rows below it.
    openPopup();
    // The row is a different component from the popup, so the popup learns of this press through
    // the panel, which click() also calls.
    click (*panel->rows[0], { 20, 20 });
    EXPECT_EQ (panel->popup, nullptr);
    EXPECT_EQ (chain().getNumChildren(), 1);
    // Even an empty chain edit recorded as an undo step would show up here.
    EXPECT_FALSE (processor.undoManager.canUndo());

    // A press on the add bar that moves opens nothing.
    click (panel->addEffectBar, { 0, 0 }, juce::Point<float> { 30, 0 });
    EXPECT_EQ (panel->popup, nullptr);
}

// Rows are 44 px high and an open editor adds 226 px below its row. With row 1 of four open, row 2
// starts at 2 * 44 + 226 = 314 and the content is 4 * 44 + 226 = 402 px high. The container is at
// least as high as the viewport, so it stays at 468 px when the content is shorter or there are no
// rows.
TEST_F (EffectsPanelFixture, RowsAndOpenEditorsStackAndOverflowIntoAScrollBar)
{
    struct Case
    {
        // An openRow of -1 leaves every editor closed.
        int effects, openRow, panelHeight;
        int containerWidth, containerHeight;
        std::vector<int> rowTops;
        bool scrollBar;
    };
    const Case cases[] = {
        { 0, -1, 600, 390, 468, {}, false },
        { 4, -1, 600, 390, 468, { 0, 44, 88, 132 }, false },
        { 4, 1, 600, 390, 468, { 0, 44, 314, 358 }, false },
        // 402 px of rows and editor in a 268-px viewport: 9 px of scroll bar
        // and a gap of 2 are taken from the width.
        { 4, 1, 400, 379, 402, { 0, 44, 314, 358 }, true },
    };

    for (const auto& c : cases)
    {
        // Clearing the chain also drops the rows of the case before, along with any editor left
        // open.
        chain().removeAllChildren (nullptr);
        for (int i = 0; i < c.effects; ++i)
            chain().appendChild (juce::ValueTree ("Effect").setProperty ("Type", "Gain", nullptr), nullptr);
        panel->setSize (400, c.panelHeight);
        // The rows already match the new chain here, since the panel updates them as each child is
        // added.
        if (c.openRow >= 0)
            panel->rows[(size_t) c.openRow]->setMaximized (true);

        const auto trace = juce::String (c.effects) + " rows, open " + juce::String (c.openRow) + ", height "
                           + juce::String (c.panelHeight);
        EXPECT_EQ (panel->rowContainer.getBounds(), Rect (0, 0, c.containerWidth, c.containerHeight)) << trace;
        EXPECT_EQ (panel->viewport.getScrollBarThickness(), 9);
        EXPECT_EQ (panel->viewport.getVerticalScrollBar().isVisible(), c.scrollBar) << trace;

        // The loop below indexes both lists, so their sizes must agree first.
        ASSERT_EQ (panel->rows.size(), c.rowTops.size()) << trace;
        for (size_t i = 0; i < c.rowTops.size(); ++i)
        {
            auto& row = *panel->rows[i];
            EXPECT_EQ (row.getBounds(), Rect (0, c.rowTops[i], c.containerWidth, 44)) << trace << ", row " << i;
            // The editor's top is the row's top plus 44, in the same coordinates, so both share
            // the row container as their origin.
            if (row.isMaximized())
                EXPECT_EQ (row.maximizeComponent->getBounds(), Rect (0, c.rowTops[i] + 44, c.containerWidth, 226)) << trace;
        }
    }
}

// The drop slot follows from where the dragged row's top ends up among the tops of the others,
// measured with its editor still open. With A open, B starts at 44 + 226 = 270 and C at 314, so
// moving A by 280 puts it past B but short of C.
TEST_F (EffectsPanelFixture, DroppedRowTakesTheSlotOfItsTopAndKeepsItsEditorOpen)
{
    struct Case
    {
        int dragged, distance;
        const char* order;
    };
    // Rows A, B, C; the dragged row's editor is open below it (226 px).
    const Case cases[] = {
        { 0, 280, "Delay Gain eq" }, // A's top between B's (270) and C's (314)
        { 0, 330, "Delay eq Gain" }, // below C's top
        { 2, -58, "Gain eq Delay" }, // C from 88 to 30, above B's top (44)
    };

    const auto order = [this]
    {
        juce::StringArray types;
        for (const auto& effect : chain())
            types.add (effect["Type"].toString());
        return types.joinIntoString (" ");
    };

    for (const auto& c : cases)
    {
        chain().removeAllChildren (nullptr);
        for (const auto* type : { "Gain", "Delay", "eq" })
            chain().appendChild (juce::ValueTree ("Effect").setProperty ("Type", type, nullptr), nullptr);
        panel->rows[(size_t) c.dragged]->setMaximized (true);
        // The drop can change row indices, so the effect's tree is kept to identify the row
        // afterwards.
        const auto dragged = panel->rows[(size_t) c.dragged]->effectTree;
        // A separate transaction makes the later undo() take back just the move.
        processor.undoManager.beginNewTransaction ("Move");

        auto& row = *panel->rows[(size_t) c.dragged];
        const juce::Point<float> grab { 100, 20 };
        // The first event stands still at the grab point and the second carries the whole
        // distance, so the drag starts before the row has moved.
        row.mouseDrag (mouseEvent (row, grab, grab, juce::ModifierKeys::leftButtonModifier));
        row.mouseDrag (mouseEvent (row, grab.translated (0, (float) c.distance), grab, juce::ModifierKeys::leftButtonModifier));
        // Positions are relative to the row, which has followed the pointer. The pointer is
        // therefore back at the grab point and the press point lies behind by the distance: for
        // 280 px, at y = 20 - 280 = -260.
        row.mouseUp (mouseEvent (row, grab, grab.translated (0, (float) -c.distance), {}));

        EXPECT_EQ (order(), c.order);
        const auto isOpen = [&]
        {
            // ValueTree equality means the same underlying tree, so two effects with equal
            // properties would not be confused. If no row shows the tree, the answer is false and
            // the check fails.
            for (const auto& r : panel->rows)
                if (r->effectTree == dragged)
                    return r->isMaximized();
            return false;
        };
        EXPECT_TRUE (isOpen()) << c.order;

        processor.undoManager.undo();
        EXPECT_EQ (order(), "Gain Delay eq") << c.order;
        // The editor has to stay open through the undo as well, although the row moves back to its
        // old index.
        EXPECT_TRUE (isOpen()) << c.order;
    }
}
