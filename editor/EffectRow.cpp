/*
 * Draws one effect row and turns clicks on it into edits of the effect's tree. The modulator box
 * is bound to the "Modulator" property and a command-click inverts "bypassed", while a model built
 * from the same tree by EffectFactory supplies the name and the bypass state. Dragging moves only
 * the component; reordering and deleting are left to the onDrag and onDrop callbacks. Opening a
 * row adds its mapping editor to the row's parent and asks the enclosing EffectsPanel for a new
 * layout.
 */
#include "editor/EffectRow.h"

#include "editor/EditorSupport.h"
#include "editor/EffectFactory.h"
#include "editor/EffectsPanel.h"
#include "services/Config.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/PellamLook.h"
#include "toolkit/ResourceCache.h"

namespace trv
{
namespace
{
// The position in this list decides the number stored in the tree, counted from 1: "Static" is 1
// and "Real Distance" is 3. Inserting or reordering names would change the meaning of stored trees
// and of the numbers in the popup's templates, so new names belong at the end.
constexpr const char* modulatorNames[] = { "Static",
                                           "Distance",
                                           "Real Distance",
                                           "Distance from Screen",
                                           "Real Distance Screen",
                                           "Front to Rear",
                                           "Left to Right",
                                           "Height",
                                           "Angle",
                                           "Elevation Angle",
                                           "Speed" };

// Returns null when the tree has no "Type" or the factory has no creator for it. The row then
// shows "Invalid", is painted as bypassed and cannot be opened.
std::unique_ptr<ModulatedEffect> makeModel (AudioEngine& engine, const juce::ValueTree& effectTree)
{
    const auto type = effectTree.getProperty ("Type").toString();
    if (type.isEmpty())
        return {};

    if (const auto* creator = EffectFactory::getInstance()->findCreator (type))
        return (*creator) (engine.renderer, effectTree, nullptr);

    return {};
}
} // namespace

ModComponent::ModComponent (AudioEngine& engineToUse, juce::ValueTree tree, const tsy::ModGuiProps& props)
    : engine (engineToUse),
      effectTree (std::move (tree)),
      guiProps (props),
      maximizeButton ("maximize_button", juce::DrawableButton::ImageOnButtonBackground),
      modulatorBox (juce::String())
{
    // The model has no undo manager, so it only reads the tree.
    model = makeModel (engine, effectTree);
    displayName = model != nullptr ? model->getName() : juce::String ("Invalid");

    const auto iconColour = tsy::ColourPalette().get (22);
    auto* foldOut = gui::ResourceCache::getSharedDrawable ("cc_btn_fold_out_svg", iconColour);
    auto* foldIn = gui::ResourceCache::getSharedDrawable ("cc_btn_fold_in_svg", iconColour);
    auto* move = gui::ResourceCache::getSharedDrawable ("cc_btn_move_svg", iconColour);

    tsy::applyConfigToComponent (maximizeButton, guiProps.slots[0]);
    maximizeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    maximizeButton.onClick = [this] { toggleMaximized(); };
    maximizeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    maximizeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
    maximizeButton.setImages (foldOut, nullptr, nullptr, foldIn);
    maximizeButton.setLookAndFeel (&buttonLook);
    addAndMakeVisible (maximizeButton);

    if (move != nullptr)
    {
        // A component can have only one parent, so the row places its own copy of the shared
        // drawable.
        dragHandle = move->createCopy();
        dragHandle->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        tsy::applyConfigToComponent (*dragHandle, gui::catalogueRow ("drag_effect"));
        // Presses on the icon fall through to the row, whose mouseDrag does the dragging.
        dragHandle->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*dragHandle);
    }

    tsy::applyConfigToComponent (*this, gui::catalogueRow ("drag_effect"));
    tsy::applyConfigToComponent (modulatorBox, gui::catalogueRow ("modulator_select"));

    // The box builds its inner label and button lazily; name them once they
    // exist so that the hover help finds them too.
    juce::Component::SafePointer<juce::Component> box (&modulatorBox);
    juce::MessageManager::callAsync ([box]
                                     {
                                         if (box == nullptr)
                                             return;
                                         for (auto* child : box->getChildren())
                                             tsy::applyConfigToComponent (*child, gui::catalogueRow ("modulator_select"));
                                     });

    // Ids start at 1 because a combo box uses 0 for "nothing selected". The items are added before
    // the box is bound to the tree, so that the id found there already has a text to show.
    int id = 1;
    for (const auto* name : modulatorNames)
        modulatorBox.addItem (name, id++);

    modulatorBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    for (auto* child : modulatorBox.getChildren())
        child->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    modulatorBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (modulatorBox);

    // Choosing an item joins the undo manager's current transaction.
    modulatorBox.getSelectedIdAsValue().referTo (effectTree.getPropertyAsValue ("Modulator", engine.getUndoManager()));

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

ModComponent::~ModComponent()
{
    // The editor was built on *model, so it goes while the model still exists.
    maximizeComponent.reset();
    // The button refers to buttonLook, a member of this row, and is detached from it before the
    // members are destroyed.
    maximizeButton.setLookAndFeel (nullptr);
}

void ModComponent::setMaximized (bool shouldBeMaximized)
{
    // Without a model there is no effect whose curves could be edited.
    if (shouldBeMaximized && maximizeComponent == nullptr && model != nullptr)
    {
        maximizeComponent = std::make_unique<gui::ModMaximizeComponent> (*model, engine.getUndoManager());
        tsy::applyConfigToComponent (*maximizeComponent, guiProps.slots[6]);
        // The editor becomes a sibling of the row, so that the panel can place it below. The row
        // must therefore already be in its container when it is opened; without a parent the
        // editor would not be shown.
        if (auto* parent = getParentComponent())
            parent->addAndMakeVisible (*maximizeComponent);
    }
    else if (! shouldBeMaximized)
    {
        maximizeComponent.reset();
    }

    // Taken from the actual result, not from the request: a row without a model stays closed. No
    // notification is sent, as that would count as a click and toggle the row again.
    maximizeButton.setToggleState (maximizeComponent != nullptr, juce::dontSendNotification);

    if (auto* panel = findParentComponentOfClass<gui::EffectsPanel>())
        panel->layoutEffects();
}

void ModComponent::toggleMaximized()
{
    setMaximized (maximizeComponent == nullptr);
}

void ModComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The drag starts with the first drag event, so a plain click never sets the flag. The dragger
    // takes its anchor from the event's mouse-down position, so the row does not jump by the
    // distance already moved.
    if (! dragging)
    {
        dragger.startDraggingComponent (this, e);
        dragging = true;
    }

    dragger.dragComponent (this, e, &constrainer);
    toFront (false);

    if (onDrag)
        onDrag (*this, e);
}

void ModComponent::mouseUp (const juce::MouseEvent& e)
{
    // The flag is cleared before the drop callback, because the row may no longer exist after it.
    const bool wasDragging = dragging;
    dragging = false;

    if (! e.mouseWasDraggedSinceMouseDown() && e.mods.isCommandDown())
    {
        // A row without a model has no bypass flag to invert.
        if (model != nullptr)
        {
            auto* undoManager = engine.getUndoManager();
            if (undoManager != nullptr)
                undoManager->beginNewTransaction ("Set bypass");
            // The model reads the same tree, so its bypass state is the current one to invert. The
            // transaction begun above makes each such click a separate undo step.
            effectTree.setProperty ("bypassed", ! model->isBypassed(), undoManager);
        }
        return;
    }

    if (onDrop && wasDragging)
    {
        // The drop rebuilds every row, this one included: call a copy, so the
        // callback does not run on a function object that was destroyed with
        // the row, and touch nothing of the row afterwards.
        const auto drop = onDrop;
        drop (*this, e);
        return;
    }

    repaint();
}

void ModComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    setMaximized (maximizeComponent == nullptr);
}

void ModComponent::paint (juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    const auto width = getWidth();
    const auto height = getHeight();
    const bool bypassed = model == nullptr || model->isBypassed();

    const auto background = palette.get (2);
    g.fillAll (dragging ? background.withAlpha ((juce::uint8) 0x80) : background);

    if (bypassed)
    {
        g.setColour (background.brighter (0.2f));
        // Leaves the top 10 px free for the separator line, which resized() keeps clear of
        // controls too.
        g.fillRoundedRectangle (juce::Rectangle<int> (0, 10, width - 5, height - 10).toFloat(), 4.0f);
    }

    g.setColour (palette.get (18));
    g.drawRect (juce::Rectangle<int> (0, 5, width - 10, 2), 1);

    g.setColour (palette.get (bypassed ? 21 : 19));
    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&getLookAndFeel()))
        g.setFont (look->getLookFont (16.0f, bypassed ? "italic" : "", 0.02f));

    g.drawText (displayName, nameArea, juce::Justification::centredLeft, true);
}

void ModComponent::resized()
{
    // Hands out the area below the top 10 px: handle at the left, button and box at the right, the
    // rest to the name. A row of 400 by 44 leaves 34 px of height: the handle gets x 0 to 34, the
    // button slot 356 to 400, the box 197 to 356 at y 12, and the name 34 to 197.
    const auto width = getWidth();
    const auto height = getHeight();
    const auto top = juce::jmin (height, 10);
    auto area = juce::Rectangle<int> (0, top, width, height - top);

    if (dragHandle != nullptr)
    {
        const auto side = juce::jmin (area.getHeight(), width);
        const auto square = area.removeFromLeft (side);
        const auto m = sizes.margin;
        // Two margins go on each side, clamped at zero so the size cannot turn negative. With a
        // side of 34, a margin of 8 leaves 2 px and a margin of 9 leaves nothing.
        juce::Rectangle<int> iconArea (2 * m, top + 2 * m, juce::jmax (0, side - 4 * m),
                                       juce::jmax (0, area.getHeight() - 4 * m));
        auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);

        // The looks' margins leave no room for two margins on every side of a
        // 44-px row. A drawable given no area keeps its drawn position, over
        // the row's separator line, so show the icon centred in its square at
        // no more than its own size instead.
        if (iconArea.isEmpty())
        {
            iconArea = square;
            placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
        }

        dragHandle->setVisible (! iconArea.isEmpty());
        if (! iconArea.isEmpty())
            dragHandle->setTransformToFit (iconArea.toFloat(), placement);
    }

    auto buttonSlot = area.removeFromRight (juce::jmin (height, area.getWidth()));
    maximizeButton.setBounds (buttonSlot.reduced (5));

    const auto boxSlot = area.removeFromRight (juce::jmin (159, area.getWidth()));
    // The box keeps its full 159 px even when its slot is narrower, and is centred over the slot.
    // A slot of 99 px moves it (159 - 99) / 2 = 30 px to the left of the slot's edge.
    modulatorBox.setBounds (boxSlot.getX() - (159 - boxSlot.getWidth()) / 2, top + (area.getHeight() - 30) / 2, 159, 30);

    nameArea = area;
}
} // namespace trv
