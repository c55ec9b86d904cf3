/*
 * Checks the rows that show the effects of a chain, and the panels holding them, against a real
 * processor. Row and chain share one ValueTree: a test hands a row a made-up mouse event or picks
 * a box entry, the row writes to the tree, and the test reads back tree, undo history, layout or
 * painted pixels. Row lists follow the chain at once, while a model's bypass flag and a box
 * following its tree need the message loop flushed first.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "core/TravulonProcessor.h"
#include "editor/EffectFactory.h"
#include "editor/EffectRow.h"
#include "editor/EffectsPanel.h"
#include "editor/MainPanel.h"
#include "editor/TravulonEditor.h"
#include "dsp/GainEffect.h"

namespace
{
// Builds an event to hand straight to a row's mouse methods, with no real pointer or hit test
// involved. Both positions are relative to the component, and their difference is the drag
// distance. The dragged flag is set by the caller, not worked out from the positions.
juce::MouseEvent rowEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, bool dragged,
                           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, 1, dragged);
}

// A software renderer that also keeps the glyphs it is asked to draw.
struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyphs (juce::Span<const juce::uint16> ids, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& t) override
    {
        // Collects glyph ids over several calls in drawing order, then draws as usual, so
        // recording does not alter the image.
        glyphs.insert (glyphs.end(), ids.begin(), ids.end());
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyphs (ids, positions, t);
    }

    std::vector<juce::uint16> glyphs;
};

// The glyphs drawn for a line of text in the font, given all the room it needs.
std::vector<juce::uint16> glyphsOf (const juce::String& text, const juce::Font& font)
{
    // Wide enough that the text is not shortened, and the last argument of drawText turns ellipses
    // off, so the result is the full sequence to compare with.
    juce::Image image (juce::Image::ARGB, 1000, 40, true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.setFont (font);
        g.drawText (text, 0, 0, 1000, 40, juce::Justification::centredLeft, false);
    }
    return recorder.glyphs;
}

// A null type leaves the property out altogether, which is a different case from a type that is
// present but unknown.
juce::ValueTree effect (const char* type)
{
    juce::ValueTree tree ("Effect");
    if (type != nullptr)
        tree.setProperty ("Type", type, nullptr);
    return tree;
}

struct EffectRowFixture : ::testing::Test
{
    // Appends without the undo manager, so a later undo in a test cannot take the effect itself
    // away.
    juce::ValueTree addEffect (const char* type)
    {
        auto tree = effect (type);
        chain().appendChild (tree, nullptr);
        return tree;
    }

    // Returns a handle to the live tree, so edits through it reach the engine and any panel
    // showing it.
    juce::ValueTree chain() { return processor.engine.renderer.getTree(); }

    // A new processor already has effects in its chain. Tests that rely on exact row positions
    // empty it first.
    trv::TravulonProcessor processor;
    tsy::ModGuiProps props;
};
} // namespace

TEST_F (EffectRowFixture, ModelFollowsTheTypeByExactName)
{
    struct Case
    {
        const char* type;
        const char* name;
    };
    // A null name means that the row must have a model but its display name is not checked. "eq"
    // shows that the name on display can differ from the type, and "Shelf" that part of a display
    // name is not enough to find one.
    const Case cases[] = { { "eq", "High Shelf" }, { "Gain", nullptr }, { "Shelf", "Invalid" }, { "", "Invalid" },
                           { nullptr, "Invalid" } };
    for (const auto& c : cases)
    {
        trv::ModComponent row (processor.engine, effect (c.type), props);
        // For the null name the JUCE string is empty and thus not "Invalid", so a model is
        // expected for "Gain".
        EXPECT_EQ (row.model != nullptr, juce::String (c.name) != "Invalid") << c.type;
        if (c.name != nullptr)
            EXPECT_EQ (row.displayName, c.name) << c.type;
    }

    // A failed lookup adds nothing; a later registration replaces an earlier one.
    auto& factory = *trv::EffectFactory::getInstance();
    EXPECT_EQ (factory.findCreator ("Shelf"), nullptr);
    EXPECT_EQ (factory.findCreator ("Shelf"), nullptr);
    // This creator returns no effect, so a row that shows "Invalid" proves that the newer
    // registration is in use.
    factory.registerEffect ("Gain", [] (trv::EffectRenderer&, const juce::ValueTree&, juce::UndoManager*)
                            { return std::unique_ptr<trv::ModulatedEffect>(); });
    EXPECT_EQ (trv::ModComponent (processor.engine, effect ("Gain"), props).displayName, "Invalid");
    // Puts the working creator back. The factory is one shared instance, so later tests would
    // otherwise get gain rows without a model.
    trv::registerEffectClass<trv::GainEffect<float>> (factory);
    EXPECT_NE (trv::ModComponent (processor.engine, effect ("Gain"), props).model, nullptr);
    EXPECT_EQ (trv::EffectFactory::getInstance(), &factory);
}

TEST_F (EffectRowFixture, CtrlClickTogglesBypassInItsOwnUndoStep)
{
    auto tree = addEffect ("Gain");
    trv::ModComponent row (processor.engine, tree, props);
    row.setSize (400, 44);
    // Opens a transaction under another name; the toggle must begin its own, or the description
    // checked below would still be this one.
    processor.undoManager.beginNewTransaction ("Before");

    // A plain click changes nothing.
    row.mouseUp (rowEvent (row, { 100, 20 }, { 100, 20 }, false));
    EXPECT_FALSE (tree.hasProperty ("bypassed"));

    // In JUCE the command modifier is Ctrl on Windows and Linux and the Command key on macOS.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    row.mouseUp (rowEvent (row, { 100, 20 }, { 100, 20 }, false, ctrl));
    EXPECT_TRUE ((bool) tree.getProperty ("bypassed"));
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Set bypass");

    testing_support::flushMessages(); // the model's flag follows asynchronously
    EXPECT_TRUE (row.model->isBypassed());
    row.mouseUp (rowEvent (row, { 100, 20 }, { 100, 20 }, false, ctrl));
    EXPECT_FALSE ((bool) tree.getProperty ("bypassed"));

    // Two clicks went from unset to true to false. A single undo leads back to true, so each click
    // was a separate step.
    processor.undoManager.undo();
    EXPECT_TRUE ((bool) tree.getProperty ("bypassed"));

    // A row without a model ignores the gesture instead of failing.
    auto invalid = addEffect ("Shelf");
    trv::ModComponent invalidRow (processor.engine, invalid, props);
    invalidRow.mouseUp (rowEvent (invalidRow, { 10, 20 }, { 10, 20 }, false, ctrl));
    EXPECT_FALSE (invalid.hasProperty ("bypassed"));
    // Nor can it open an editor: there is no effect to edit.
    invalidRow.mouseDoubleClick (rowEvent (invalidRow, { 10, 20 }, { 10, 20 }, false));
    EXPECT_FALSE (invalidRow.isMaximized());

    // A bypassed row, and a row without a model, is drawn with the lighter
    // rounded inset; an active row shows the plain background there.
    const auto insetPixel = [] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, 400, 44, true);
        juce::Graphics g (image);
        // Paints the component with its children into the image, so no window is needed. The
        // sampled point lies near the left edge, where the inset shows.
        c.paintEntireComponent (g, false);
        return image.getPixelAt (3, 30);
    };
    invalidRow.setSize (400, 44);
    // The undo above set the row to bypassed again; the flush lets that arrive before painting.
    testing_support::flushMessages();
    EXPECT_EQ (insetPixel (row), juce::Colour (0xff454544));
    EXPECT_EQ (insetPixel (invalidRow), juce::Colour (0xff454544));
    tree.setProperty ("bypassed", false, nullptr);
    testing_support::flushMessages();
    EXPECT_EQ (insetPixel (row), juce::Colour (0xff20201f));
}

TEST_F (EffectRowFixture, DraggingMovesOnlyVerticallyAndDropsOnce)
{
    juce::Component parent;
    parent.setSize (400, 400);
    trv::ModComponent row (processor.engine, addEffect ("Delay"), props);
    parent.addAndMakeVisible (row);
    row.setBounds (0, 44, 400, 44);

    int drags = 0, drops = 0;
    row.onDrag = [&] (trv::ModComponent&, const juce::MouseEvent&) { ++drags; };
    row.onDrop = [&] (trv::ModComponent&, const juce::MouseEvent&) { ++drops; };

    // A drag over no distance still counts as one, which is why three drags are expected in the
    // end.
    row.mouseDrag (rowEvent (row, { 100, 20 }, { 100, 20 }, true));
    row.mouseDrag (rowEvent (row, { 160, 70 }, { 100, 20 }, true));
    // The pointer is at y = 70 after a press at 20, so the row moves down by 50, from 44 to 94.
    // The 60 pixels to the right are ignored.
    EXPECT_EQ (row.getPosition(), juce::Point<int> (0, 94));
    EXPECT_TRUE (row.dragging);
    row.mouseDrag (rowEvent (row, { 20, 0 }, { 100, 20 }, true));
    EXPECT_EQ (row.getX(), 0);

    row.mouseUp (rowEvent (row, { 20, 0 }, { 100, 20 }, true));
    EXPECT_EQ (drags, 3);
    // However many drags came before, releasing the mouse reports one drop and ends the dragging
    // state.
    EXPECT_EQ (drops, 1);
    EXPECT_FALSE (row.dragging);
}

TEST_F (EffectRowFixture, ModulatorBoxWritesAndFollowsTheTree)
{
    auto tree = addEffect ("Gain");
    tree.setProperty ("Modulator", 2, nullptr);
    trv::ModComponent row (processor.engine, tree, props);
    EXPECT_EQ (row.modulatorBox.getNumItems(), 11);
    EXPECT_EQ (row.modulatorBox.getSelectedId(), 2);

    // The choice of a modulator is meant to join whatever transaction is open, unlike the bypass
    // click, which starts its own.
    processor.undoManager.beginNewTransaction ("Edit");
    // An unrelated change in the same transaction, there to show that one undo reverts it along
    // with the modulator.
    tree.setProperty ("Gain", 1, &processor.undoManager);
    row.modulatorBox.setSelectedId (11);
    EXPECT_EQ ((int) tree.getProperty ("Modulator"), 11);
    EXPECT_EQ (row.modulatorBox.getText(), "Speed");

    // The choice joined the open transaction, so one undo reverts both.
    processor.undoManager.undo();
    EXPECT_EQ ((int) tree.getProperty ("Modulator"), 2);
    EXPECT_FALSE (tree.hasProperty ("Gain"));
    testing_support::flushMessages(); // the box follows asynchronously
    EXPECT_EQ (row.modulatorBox.getSelectedId(), 2);
}

TEST_F (EffectRowFixture, RowLayoutOfA44PixelRow)
{
    trv::ModComponent row (processor.engine, addEffect ("Gain"), props);
    row.setSize (400, 44);
    // Read from the right: the button ends at 395, 5 pixels short of the edge, and the box ends at
    // 356, 5 pixels short of the button.
    EXPECT_EQ (row.maximizeButton.getBounds(), juce::Rectangle<int> (361, 15, 34, 24));
    EXPECT_EQ (row.modulatorBox.getBounds(), juce::Rectangle<int> (197, 12, 159, 30));
    // Starts at 34, right of the handle, and is 163 wide, so it ends at 197, exactly where the box
    // begins.
    EXPECT_EQ (row.nameArea, juce::Rectangle<int> (34, 10, 356 - 159 - 34, 34));

    // The handle's icon stays in its square left of the name, below the
    // separator line along the row's top, however large the look's margin.
    ASSERT_NE (row.dragHandle, nullptr);
    EXPECT_TRUE (row.dragHandle->isVisible());
    const auto icon = row.dragHandle->getBoundsInParent();
    // Checked separately, because an icon of no size could lie within the square and still not be
    // seen.
    EXPECT_FALSE (icon.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (0, 10, 34, 34).contains (icon)) << icon.toString();
}

// Every modulator name in a row of the editor at its default size: the box
// draws the whole name, or the start of it and an ellipsis, never a name
// cut off mid-word.
TEST_F (EffectRowFixture, ModulatorBoxDrawsWholeNamesOrEndsThemWithAnEllipsis)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    trv::gui::MainPanel* panel = nullptr;
    // Looks through the editor's direct children and keeps the first match.
    for (auto* child : editor->getChildren())
        if (panel == nullptr)
            panel = dynamic_cast<trv::gui::MainPanel*> (child);
    ASSERT_NE (panel, nullptr);
    auto& rows = panel->effectsPanel.rows;
    ASSERT_FALSE (rows.empty());
    auto& box = rows.front()->modulatorBox;
    // The width decides which names fit, so it is pinned to that of the row layout.
    ASSERT_EQ (box.getBounds().getWidth(), 159);

    // Ids start at 1 but item indexes at 0, hence id - 1 for the text.
    for (int id = 1; id <= box.getNumItems(); ++id)
    {
        // Sends no notification, so trying out the names does not write them to the effect's tree.
        box.setSelectedId (id, juce::dontSendNotification);
        const auto name = box.getItemText (id - 1);
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            box.paintEntireComponent (g, false);
        }

        // A JUCE combo box shows its text through a child label, whose font is needed for the
        // reference glyphs.
        juce::Label* label = nullptr;
        for (auto* child : box.getChildren())
            if (label == nullptr)
                label = dynamic_cast<juce::Label*> (child);
        ASSERT_NE (label, nullptr);
        const auto whole = glyphsOf (name, label->getFont());
        const auto ellipsis = glyphsOf (juce::String::charToString ((juce::juce_wchar) 0x2026), label->getFont());
        const auto& drawn = recorder.glyphs;
        // True when the glyphs drawn are a proper start of the name followed by the ellipsis: with
        // a one-glyph ellipsis and 8 glyphs in the name, 6 drawn must be the first 5 plus the
        // ellipsis. The size checks have to come first, as they keep the unsigned subtraction from
        // wrapping and the comparison from running past the end of the name.
        const bool endsInEllipsis = drawn.size() >= ellipsis.size() && drawn.size() - ellipsis.size() < whole.size()
                                    && std::equal (drawn.begin(), drawn.end() - (std::ptrdiff_t) ellipsis.size(), whole.begin())
                                    && std::equal (ellipsis.begin(), ellipsis.end(), drawn.end() - (std::ptrdiff_t) ellipsis.size());
        EXPECT_TRUE (drawn == whole || endsInEllipsis)
            << name << ": " << drawn.size() << " glyphs drawn of " << whole.size();
    }
}

TEST_F (EffectRowFixture, DoubleClickOpensTheEditorAndPushesLaterRowsDown)
{
    // Removes the effects a new processor starts with, so that the two rows below are the whole
    // list.
    chain().removeAllChildren (nullptr);
    addEffect ("Gain");
    addEffect ("eq");
    trv::gui::EffectsPanel panel (processor.engine);
    panel.setSize (400, 800);
    ASSERT_EQ (panel.rows.size(), 2u);
    const auto secondY = panel.rows[1]->getY();

    auto& first = *panel.rows[0];
    first.mouseDoubleClick (rowEvent (first, { 10, 10 }, { 10, 10 }, false));
    ASSERT_NE (first.maximizeComponent, nullptr);
    EXPECT_EQ (first.maximizeComponent->getParentComponent(), &panel.rowContainer);
    // The editor sits directly under its 44-pixel row and is 226 high; the next row moves down by
    // that same height.
    EXPECT_EQ (first.maximizeComponent->getBounds(), juce::Rectangle<int> (0, 44, first.getWidth(), 226));
    EXPECT_EQ (panel.rows[1]->getY(), secondY + 226);

    // The open editor survives a rebuild of the rows for the same tree.
    chain().moveChild (0, 1, nullptr);
    ASSERT_EQ (panel.rows.size(), 2u);
    EXPECT_FALSE (panel.rows[0]->isMaximized());
    EXPECT_TRUE (panel.rows[1]->isMaximized());

    // Fetched again from the panel, since the rebuild may have destroyed the row that the earlier
    // reference names.
    auto& reopened = *panel.rows[1];
    reopened.mouseDoubleClick (rowEvent (reopened, { 10, 10 }, { 10, 10 }, false));
    EXPECT_FALSE (reopened.isMaximized());
    EXPECT_EQ (panel.rows[1]->getY(), 44);
}

TEST_F (EffectRowFixture, MainPanelShowsTheEngineChain)
{
    trv::gui::MainPanel mainPanel (processor);
    // Compared with the chain's own size and not with a fixed number, so the test does not depend
    // on which effects a processor starts with.
    EXPECT_EQ ((int) mainPanel.effectsPanel.rows.size(), chain().getNumChildren());
    addEffect ("Reverb");
    // Read without a flush: the panel adds the row during the append itself.
    EXPECT_EQ (mainPanel.effectsPanel.rows.back()->displayName, mainPanel.effectsPanel.rows.back()->model->getName());
    EXPECT_EQ ((int) mainPanel.effectsPanel.rows.size(), chain().getNumChildren());
}

TEST_F (EffectRowFixture, DroppingARowReordersOrDeletesInTheCurrentTransaction)
{
    chain().removeAllChildren (nullptr);
    auto gain = addEffect ("Gain");
    auto delay = addEffect ("Delay");
    addEffect ("eq");
    trv::gui::EffectsPanel panel (processor.engine);
    panel.setSize (400, 600);
    EXPECT_EQ (panel.deleteBar.getBounds(), juce::Rectangle<int> (5, 539, 390, 43));
    // The viewport ends at 534 and the delete bar starts at 539, a gap of 5, the same as the side
    // margins.
    EXPECT_EQ (panel.viewport.getBounds(), juce::Rectangle<int> (5, 66, 390, 468));

    // Drag the first row below the second one.
    processor.undoManager.beginNewTransaction ("Move");
    // Good until the drop, which changes the tree and has the rows rebuilt. After that, rows are
    // taken from the panel again.
    auto* first = panel.rows[0].get();
    first->mouseDrag (rowEvent (*first, { 100, 20 }, { 100, 20 }, true));
    // 50 pixels down puts the row past the second one, which begins at 44, so the drop moves it to
    // index 1.
    first->mouseDrag (rowEvent (*first, { 100, 70 }, { 100, 20 }, true));
    // The flag goes with the drag, not the place: the pointer is still far above the bar, and
    // releasing the mouse clears the flag.
    EXPECT_TRUE (panel.deleteBar.hovered);
    first->mouseUp (rowEvent (*first, { 100, 70 }, { 100, 20 }, true));
    EXPECT_FALSE (panel.deleteBar.hovered);
    EXPECT_EQ (chain().indexOf (gain), 1);
    EXPECT_EQ (panel.rows[1]->effectTree, gain);

    // Drop the delay row on the delete bar.
    auto* row = panel.rows[0].get();
    ASSERT_EQ (row->effectTree, delay);
    // Event positions are relative to the row, so the point on the bar is converted to the row's
    // coordinates.
    const auto overBar = row->getLocalPoint (&panel.deleteBar, juce::Point<int> (20, 20)).toFloat();
    // Starts the drag without moving the row. The release point alone lies over the bar, so the
    // pointer decides about deletion, not where the row is.
    row->mouseDrag (rowEvent (*row, { 100, 20 }, { 100, 20 }, true));
    row->mouseUp (rowEvent (*row, overBar, { 100, 20 }, true));
    EXPECT_EQ (chain().getNumChildren(), 2);
    EXPECT_EQ (chain().indexOf (delay), -1);
    EXPECT_EQ (panel.rows.size(), 2u);

    // Both drops joined the open transaction: one undo restores the order.
    processor.undoManager.undo();
    EXPECT_EQ (chain().indexOf (gain), 0);
    EXPECT_EQ (chain().indexOf (delay), 1);
    // The deleted row is back as well, so the panel follows an undo like any other edit of the
    // chain.
    EXPECT_EQ (panel.rows.size(), 3u);
}
