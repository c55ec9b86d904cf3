#include "toolkit/AboutComponent.h"

#include "services/Logger.h"

namespace tsy
{
namespace
{
// A click handler that calls one of the about box's action functions as it is
// at the time of the click, and nothing once the about box is gone.
std::function<void()> callAction (AboutComponent& about, std::function<void()> AboutComponent::*action)
{
    return [safe = juce::Component::SafePointer<AboutComponent> (&about), action] {
        if (safe != nullptr && (safe.getComponent()->*action))
            (safe.getComponent()->*action)();
    };
}
} // namespace

AboutComponent::ActionButton::ActionButton (const juce::String& name, const juce::String& text, Action buttonAction,
                                            const juce::String& url)
    : juce::TextButton (name), action (buttonAction)
{
    setButtonText (text);

    // Only this action can be wired here, as it needs nothing but the URL. The actions that call
    // back into the about box get their handler in addButton().
    if (action == Action::openUrl)
        onClick = [url] {
            if (! juce::URL (url).launchInDefaultBrowser())
                Logger::logFault ("Problem opening URL [" + url + "]");
        };
}

AboutComponent::AboutComponent (const ProductInfo& productInfoIn, const Properties& propertiesIn)
    : productInfo (productInfoIn), properties (propertiesIn)
{
    // The fonts are fetched once. Under any other look-and-feel the cast gives null and the three
    // members keep their initial values.
    if (auto* look = dynamic_cast<Look*> (&getLookAndFeel()))
    {
        regularFont = juce::Font (look->getDefaultFont (sizes.textHeight, ""));
        boldFont = juce::Font (look->getDefaultFont (sizes.textHeight, "Bold"));
        italicFont = juce::Font (look->getDefaultFont (sizes.textHeight, "Italic"));
    }

    // These must precede the button styling below, which copies the results of findColour() into
    // the buttons.
    setFallbackColour (*this, backgroundColourId, juce::Colour (0xff000000));
    setFallbackColour (*this, titleColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (*this, subtitleColourId, juce::Colour (0xffc0c0c0).darker (0.4f));
    setFallbackColour (*this, rightsColourId, juce::Colour (0xff808080));
    setFallbackColour (*this, valueColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (*this, buttonTextColourId, juce::Colour (0xff0000ff));
    setFallbackColour (*this, dismissTextColourId, juce::Colour (0xff0000ff));
    setFallbackColour (*this, buttonRowColourId, juce::Colour (0x00000000));
    setFallbackColour (*this, footerColourId, juce::Colour (0xff000000));
    setFallbackColour (*this, updateTextColourId, juce::Colour (0xffffff00));

    // A drawable is a component with one parent and one transform, so each about box places its
    // own copy. The badge is added after the logo and is therefore in front where they overlap.
    for (auto [source, copy] : { std::pair { properties.logo, &logoCopy }, std::pair { properties.badge, &badgeCopy } })
    {
        if (source == nullptr)
            continue;
        *copy = source->createCopy();
        addAndMakeVisible (**copy);
    }

    // The colours are set after the row's configuration so that these four win over any it may
    // have set. addChildComponent() does not itself show the button, and layOutHeaderButtons()
    // passes over hidden ones, so showing one later calls for a new layout.
    const auto styleNoticeButton = [this] (juce::TextButton& button, const Attribute& row, int textColourId) {
        applyConfigToComponent (button, row);
        button.setColour (juce::TextButton::textColourOffId, findColour (textColourId));
        button.setColour (juce::TextButton::textColourOnId, findColour (textColourId));
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        addChildComponent (button);
    };

    styleNoticeButton (updateButton, properties.updateRow, updateTextColourId);
    updateButton.onClick = callAction (*this, &AboutComponent::onUpdate);
    styleNoticeButton (dismissButton, properties.dismissRow, dismissTextColourId);
}

AboutComponent::~AboutComponent() = default;

// Does nothing for a null config. The text is the URL for an openUrl button and has no effect for
// other actions. The new button has no bounds until the next resized().
void AboutComponent::addButton (const config::Config* config, ActionButton::Action action, const juce::String& text)
{
    if (config == nullptr)
        return;

    using Action = ActionButton::Action;
    const auto label = action == Action::close ? juce::String ("X") : juce::String::fromUTF8 (config->getInfo()->name.c_str());
    auto button = std::make_unique<ActionButton> (juce::String::fromUTF8 (config->id.c_str()), label, action, text);

    if (action == Action::openUrl)
        applyConfigInfoToComponent (*button, config);

    // The owner may set the actions after the buttons exist.
    if (action == Action::openLogFolder)
        button->onClick = callAction (*this, &AboutComponent::onOpenLogFolder);
    else if (action == Action::close)
        button->onClick = callAction (*this, &AboutComponent::onClose);

    // Colours are copied into the button now, so a later change of buttonTextColourId does not
    // reach buttons already added.
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button->setColour (juce::TextButton::textColourOffId, findColour (buttonTextColourId));
    addAndMakeVisible (*button);
    // The vector owns the button, while the parent only refers to it. Moving the pointer leaves
    // the component at the same address, and the vector's order decides the order in the row.
    buttons.push_back (std::move (button));
}

// Works from right to left, each button taking at most the space still left of the one before.
// With a width of 400, a margin of 10 and a buttonWidth of 100, dismiss spans 290 to 390, and an
// update button 120 wide spans 170 to 290. If dismiss is hidden, update moves to the right end.
void AboutComponent::layOutHeaderButtons (int buttonWidth)
{
    const auto th = headerArea.getHeight();
    auto right = headerArea.getWidth() - juce::jmin (headerArea.getWidth(), properties.margin);

    if (dismissButton.isVisible())
    {
        const auto width = juce::jmin (buttonWidth, right);
        dismissButton.setBounds (right - width, 0, width, th);
        right -= width;
    }

    if (updateButton.isVisible() && th > 0 && right > 0)
    {
        const auto width = juce::jmin (updateButton.getBestWidthForHeight (th), right);
        updateButton.setBounds (right - width, 0, width, th);
    }
}

void AboutComponent::layOutButtonRow (int buttonWidth)
{
    using Action = ActionButton::Action;
    const auto top = buttonRowArea.getY();
    const auto rh = buttonRowArea.getHeight();
    auto free = juce::jmax (buttonRowArea.getWidth() - 2 * properties.margin, 0);
    auto right = properties.margin + free;

    // Both values shrink by the same width, so right minus free stays equal to the margin and no
    // button crosses the left margin. Once free is 0, further buttons get zero width.
    const auto place = [&] (juce::Component& button, int wanted) {
        const auto width = juce::jmin (wanted, free);
        button.setBounds (right - width, top, width, rh);
        right -= width;
        free -= width;
    };

    // The close button is placed first to hold the right end wherever it stands in the vector. For
    // a row of 300 with margin 10, a close button 30 wide spans 260 to 290, and a gap of 8 leaves
    // the others to start at 252 and run leftwards.
    for (auto& button : buttons)
    {
        if (button->action == Action::close && button->isVisible())
        {
            place (*button, button->getBestWidthForHeight (rh));
            const auto gap = juce::jmin (properties.buttonGap, free);
            right -= gap;
            free -= gap;
            break;
        }
    }

    for (auto& button : buttons)
        if (button->action != Action::close && button->isVisible())
            place (*button, buttonWidth);
}

void AboutComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto th = juce::jmin (h, properties.headerHeight);
    headerArea = { 0, 0, w, th };
    // Hidden buttons count too. Three buttons in a width of 300 get at most 100 each, and the n >=
    // 2 test also avoids dividing by zero.
    const auto n = (int) buttons.size();
    const auto bw = juce::jmin (n >= 2 ? w / n : w, properties.buttonWidth);
    layOutHeaderButtons (bw);

    const auto rh = juce::jmin (h - th, properties.buttonRowHeight);
    buttonRowArea = { 0, th, w, rh };
    layOutButtonRow (bw);

    auto y = th + rh;
    // Clamping keeps y from passing the bottom edge, so the heights derived from h - y never turn
    // negative.
    const auto skip = [&] (int amount) { y += juce::jmin (amount, h - y); };
    // Takes one row per entry and then a blank row. With 50 pixels left and four entries of 20,
    // the list gets 50 instead of 80, and the next list gets no height.
    const auto listArea = [&] (const juce::NamedValueSet& list) {
        const juce::Rectangle<int> area (0, y, w, juce::jmin (h - y, properties.rowHeight * list.size()));
        skip (area.getHeight());
        skip (properties.rowHeight);
        return area;
    };
    skip (sizes.gap);
    infoArea = listArea (info);
    creditsArea = listArea (credits);

    // The footer is measured from the bottom, independently of y, so in a low window it can
    // overlap the lists. paint() fills it after drawing them.
    const auto fh = juce::jmin (h, properties.footerHeight);
    footerArea = { 0, h - fh, w, fh };

    const auto pictures = juce::Rectangle<int> (0, 0, w, h - fh).reduced (sizes.margin, sizes.gap).toFloat();
    if (badgeCopy != nullptr)
    {
        const auto bwidth = juce::jmin (pictures.getWidth(), properties.badgeMaxWidth);
        const auto bheight = juce::jmin (pictures.getHeight(), properties.badgeMaxHeight);
        // The badge fills its corner box exactly, even if that changes its proportions.
        badgeCopy->setTransformToFit ({ pictures.getRight() - bwidth, pictures.getBottom() - bheight, bwidth, bheight },
                                      juce::RectanglePlacement::stretchToFit);
    }
    if (logoCopy != nullptr)
    {
        const auto lheight = juce::jmin (pictures.getHeight(), (float) properties.logoMaxHeight);
        // The logo keeps its proportions and is pushed to the right: a 100 by 50 logo in a strip
        // of 400 by 100 becomes 200 by 100 at the right end.
        logoCopy->setTransformToFit ({ pictures.getX(), pictures.getBottom() - lheight, pictures.getWidth(), lheight },
                                     juce::RectanglePlacement::xRight);
    }

    // paint() depends on the areas set above, which can change while the size does not, for
    // instance when a list has grown.
    repaint();
}

// Cuts rows off the top of the area until the entries or the height run out, so the last row may
// be lower than rowHeight. The name column is up to buttonWidth wide and the value gets the rest:
// an area of 300 with margin 10 and buttonWidth 100 gives 100 and 180.
void AboutComponent::drawList (juce::Graphics& g, const juce::NamedValueSet& list, juce::Rectangle<int> area) const
{
    area = area.reduced (juce::jmin (properties.margin, area.getWidth() / 2), 0);
    const auto nameFont = boldFont.withHeight (sizes.textHeight);

    for (const auto& entry : list)
    {
        if (area.isEmpty())
            break;

        auto row = area.removeFromTop (properties.rowHeight);
        const auto name = row.removeFromLeft (juce::jmin (row.getWidth(), properties.buttonWidth));
        g.setColour (findColour (titleColourId));
        g.setFont (nameFont);
        g.drawText (entry.name.toString(), name, juce::Justification::left, true);
        g.setColour (findColour (valueColourId));
        g.setFont (regularFont);
        g.drawText (entry.value.toString(), row, juce::Justification::left, true);
    }
}

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    const auto inner = headerArea.reduced (juce::jmin (properties.margin, headerArea.getWidth() / 2),
                                           juce::jmin (sizes.gap, headerArea.getHeight() / 2));
    const auto titleFont = boldFont.withHeight (properties.titleFontHeight);
    const auto title = ProductInfo::text (productInfo.productName) + " " + ProductInfo::text (productInfo.version);
    // The title takes its measured width plus a gap, limited to the header. The column beside it
    // gets what remains, up to 150, and shrinks to nothing under a long title.
    const auto titleWidth = juce::jmin (juce::GlyphArrangement::getStringWidthInt (titleFont, title) + sizes.gap, inner.getWidth());
    g.setColour (findColour (titleColourId));
    g.setFont (titleFont);
    g.drawText (title, inner.withWidth (titleWidth), juce::Justification::topLeft, true);

    const auto columnWidth = juce::jmin (inner.getWidth() - titleWidth, 150);
    // Splits the column into two lines at least 2 pixels apart: a height of 30 gives two halves of
    // 14.
    const auto half = juce::jmax (inner.getHeight() - 2, 0) / 2;
    const juce::Rectangle<int> column (inner.getX() + titleWidth, inner.getY(), columnWidth, inner.getHeight());
    g.setColour (findColour (subtitleColourId));
    g.setFont (italicFont.withHeight (properties.subtitleFontHeight));
    g.drawText ("by", column.withHeight (half), juce::Justification::bottomLeft, true);
    g.drawText (ProductInfo::text (productInfo.companyName), column.withTop (column.getBottom() - half),
                juce::Justification::topLeft, true);

    if (! buttons.empty())
    {
        g.setColour (findColour (buttonRowColourId));
        g.fillRect (buttonRowArea);
    }

    drawList (g, info, infoArea);
    drawList (g, credits, creditsArea);

    g.setColour (findColour (footerColourId));
    g.fillRect (footerArea);

    // The year is read at each paint, so it follows the system clock.
    const auto rights = "Copyright (c) " + juce::String (juce::Time::getCurrentTime().getYear()) + " "
                        + ProductInfo::text (productInfo.companyName) + ". All rights reserved.";
    g.setColour (findColour (rightsColourId));
    g.setFont (regularFont.withHeight (properties.footerFontHeight));
    g.drawText (rights, footerArea, juce::Justification::centred, true);
}
} // namespace tsy
