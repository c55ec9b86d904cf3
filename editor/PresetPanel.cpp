/*
 * Runs the preset bar, which steps through the presets, shows the current name and lets the user
 * pick the parts a preset includes. The preset manager holds all of that state, the three include
 * flags among it. The panel changes it there and listens for the manager's change message, on
 * which it updates the name and repaints the flag bars. Manager and main panel are kept by
 * reference and have to outlive this panel.
 */
#include "editor/PresetPanel.h"

#include "core/PresetManager.h"
#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "editor/MainPanel.h"
#include "editor/PresetSavePanel.h"
#include "services/Config.h"
#include "toolkit/ResourceCache.h"

namespace trv::gui
{
namespace
{
    constexpr int inset = 5;
    constexpr int buttonInset = 3;
    // With buttonInset taken off on both sides, a bar is 14 - 6 = 8 px wide.
    constexpr int flagBarsWidth = 14;
    constexpr float frameCorner = 10.0f;
} // namespace

PresetPanel::PresetPanel (trv::PresetManager& manager, MainPanel& panel) : presetManager (manager), mainPanel (panel)
{
    const auto normal = paletteColour (mainPanel.processor, tsy::ColourPalette::track);
    const auto highlight = paletteColour (mainPanel.processor, tsy::ColourPalette::text);

    // The table points at the owning pointers, not at buttons, because these are still null until
    // setupIconButton() fills them.
    const std::pair<std::unique_ptr<juce::DrawableButton>*, const char*> buttons[] = {
        { &prevButton, "prev_preset" }, { &nextButton, "next_preset" },
        { &lockButton, "preset_lock_aspect" }, { &saveButton, "save_preset" } };
    // Paired with the table above by index, so both have to keep the same order.
    const std::function<void()> actions[] = { [this] { loadPreviousPreset(); }, [this] { loadNextPreset(); },
                                              [this] { showLockMenu(); }, [this] { showSavePanel(); } };

    for (size_t i = 0; i < std::size (buttons); ++i)
        ResourceCache::setupIconButton (*buttons[i].first, catalogueRow (buttons[i].second), normal, highlight, actions[i]);
    for (const auto& [button, key] : buttons)
        tsy::applyConfigToComponent (**button, catalogueRow (key));

    presetNameLabel.setEditable (false);
    for (auto* child : std::initializer_list<juce::Component*> { prevButton.get(), nextButton.get(), &presetNameLabel,
                                                                 saveButton.get(), lockButton.get() })
        addAndMakeVisible (*child);

    presetManager.addChangeListener (this);
    // Called by hand to show the current name at once instead of waiting for the manager's first
    // message.
    changeListenerCallback (&presetManager);
}

PresetPanel::~PresetPanel()
{
    presetManager.removeChangeListener (this);
}

void PresetPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    presetNameLabel.setText (presetManager.getCurrentPresetName(), juce::dontSendNotification);
    // paint() reads the include flags straight from the manager, so a repaint is all the bars
    // need.
    repaint();
}

void PresetPanel::resized()
{
    const int hw = std::max (0, getHeight() - 2 * inset);
    // rest is the width not yet given away. At 400 x 40 it starts at 390, the two arrows take 35
    // each and the bars 14, which leaves 306. The lock and save slots take 30 each, and the name
    // gets the last 246 less its margins. Each share is capped by rest, so a narrow bar shrinks
    // parts to 0 and never below.
    int rest = std::max (0, getWidth() - 2 * inset);

    const int p = std::min (rest, hw + inset);
    prevButton->setBounds (inset, inset, p, hw);
    rest -= p;

    const int n = std::min (rest, hw + inset);
    nextButton->setBounds (inset + p, inset, n, hw);
    rest -= n;

    const int b = std::min (rest, flagBarsWidth);
    rest -= b;
    flagBarsArea = { inset + p + n + rest, inset, b, hw };

    // The two icon slots sit right to left before the bars, each inset by 3.
    const auto placeInSlot = [&] (juce::DrawableButton& button) {
        const int slot = std::min (rest, hw);
        rest -= slot;
        button.setBounds (inset + p + n + rest + buttonInset, inset + buttonInset, std::max (0, slot - 2 * buttonInset),
                          std::max (0, hw - 2 * buttonInset));
    };
    // The order matters: the slot placed first lies furthest right, so lock stands next to the
    // bars and save to its left.
    placeInSlot (*lockButton);
    placeInSlot (*saveButton);

    presetNameLabel.setBounds (p + n + 2 * inset, inset, std::max (0, rest - 2 * inset), hw);
}

void PresetPanel::paint (juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    const auto frame = getLocalBounds().toFloat();
    g.setColour (palette.get (tsy::ColourPalette::darkPanel));
    g.fillRoundedRectangle (frame, frameCorner);
    g.setColour (palette.get (tsy::ColourPalette::separator));
    g.drawRoundedRectangle (frame, frameCorner, 1.0f);

    struct FlagBar
    {
        bool on;
        int colourEntry;
    };
    const FlagBar bars[] = { { presetManager.includeParameters, tsy::ColourPalette::teal },
                             { presetManager.includePath, tsy::ColourPalette::red },
                             { presetManager.includeEffects, tsy::ColourPalette::yellow } };

    const auto area = flagBarsArea;
    // At a height of 30 each bar has a share of 10 and is drawn 4 px high after the insets. Pixels
    // left over by the division stay empty at the bottom.
    const int third = area.getHeight() / 3;
    int remaining = area.getHeight();
    int offset = 0;
    for (const auto& bar : bars)
    {
        const int t = std::min (remaining, third);
        g.setColour (paletteColour (mainPanel.processor, bar.on ? bar.colourEntry : tsy::ColourPalette::nearBlack));
        g.fillRect (juce::Rectangle<int> (area.getX() + buttonInset, area.getY() + offset + buttonInset,
                                          std::max (0, area.getWidth() - 2 * buttonInset), std::max (0, t - 2 * buttonInset))
                        .toFloat());
        offset += t;
        remaining -= t;
    }
}

int PresetPanel::getPresetCount() const
{
    // User presets are numbered after the built-in ones, so the first user index is also the
    // number of built-in presets. A negative user count is taken as 0, and the result is at least
    // 1, which keeps index 0 a valid target.
    const int count = presetManager.getFirstUserPresetIndex() + std::max (0, presetManager.getUserPresetCount());
    return std::max (count, 1);
}

void PresetPanel::loadPreviousPreset()
{
    const int count = getPresetCount();
    const int current = presetManager.getCurrentPresetIndex();
    // With five presets, index 3 goes to 2, while 0 and -1 both go to 4. An index beyond the
    // library, such as 9, gives 8, which the check below refuses.
    const int target = (current <= 0 ? count : current) - 1;
    if (target >= 0 && target < count)
        presetManager.loadPreset (target);
}

void PresetPanel::loadNextPreset()
{
    const int count = getPresetCount();
    const int current = presetManager.getCurrentPresetIndex();
    // With five presets, -1 goes to 0 and 4 wraps to 0, as does an index beyond the end.
    presetManager.loadPreset (current + 1 < count ? current + 1 : 0);
}

juce::PopupMenu PresetPanel::createLockMenu()
{
    // The menu may still be open when the editor closes.
    const juce::Component::SafePointer<PresetPanel> safeThis (this);
    // Builds the callback for one item from a pointer to a toggle method. Both values are captured
    // by copy, because the callback runs after this method has returned.
    const auto action = [safeThis] (void (PresetPanel::*toggle)()) {
        return [safeThis, toggle] {
            if (safeThis != nullptr)
                (safeThis.getComponent()->*toggle)();
        };
    };

    juce::PopupMenu menu;
    menu.addItem ("World Setup", true, presetManager.includeParameters, action (&PresetPanel::toggleIncludeParameters));
    menu.addItem ("Path", true, presetManager.includePath, action (&PresetPanel::toggleIncludePath));
    menu.addItem ("Effects", true, presetManager.includeEffects, action (&PresetPanel::toggleIncludeEffects));
    return menu;
}

void PresetPanel::showLockMenu()
{
    // Returns at once; the chosen toggle runs later. The menu is built anew each time, so its
    // ticks match the flags at the moment of opening.
    createLockMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (lockButton.get()));
}

void PresetPanel::toggleFlag (bool& flag)
{
    // flag refers to the manager's own member. The message then brings the change back through
    // changeListenerCallback(), which redraws the bars here.
    flag = ! flag;
    presetManager.sendChangeMessage();
}

void PresetPanel::toggleIncludeParameters()
{
    toggleFlag (presetManager.includeParameters);
}

void PresetPanel::toggleIncludePath()
{
    toggleFlag (presetManager.includePath);
}

void PresetPanel::toggleIncludeEffects()
{
    toggleFlag (presetManager.includeEffects);
}

void PresetPanel::showSavePanel()
{
    // Ownership passes to the overlay manager, through which the dialog later removes itself in
    // its cancel().
    mainPanel.overlayManager.setContent (std::make_unique<PresetSavePanel> (presetManager, mainPanel.overlayManager));
}
} // namespace trv::gui
