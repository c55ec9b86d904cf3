/*
 * Builds the about box and connects it to the processor's log. aboutProperties() supplies sizes,
 * drawables and catalogue rows while the box is constructed; the constructor then configures the
 * update and dismiss buttons, which the box already owns, and adds the others by key. The
 * onOpenLogFolder callback leads back to openLogFolder(), which passes the logger's file to
 * revealInFileBrowser().
 */
#include "editor/AboutPanel.h"

#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "services/ProductInfo.h"
#include "toolkit/ResourceCache.h"

namespace trv::gui
{
namespace
{
tsy::AboutComponent::Properties aboutProperties()
{
    tsy::AboutComponent::Properties p;
    p.rowHeight = 25;
    p.margin = 10;
    p.headerHeight = 50;
    p.titleFontHeight = 35.0f;
    p.bodyFontHeight = 17.0f;
    p.subtitleFontHeight = 14.0f;
    p.buttonRowHeight = 45;
    p.buttonGap = 10;
    p.footerFontHeight = 12.0f;
    p.footerHeight = 25;
    p.buttonWidth = 90;
    p.logoMaxHeight = 450;
    p.reserved = 0.15f;
    p.badgeMaxHeight = 50.0f;
    p.badgeMaxWidth = 78.38f;
    p.logo = ResourceCache::getSharedDrawable ("tsy_logo_invert_svg", juce::Colour (0xffc0c0c0));
    p.badge = ResourceCache::getSharedDrawable ("VST_Compatible_Logo_Steinberg_svg", juce::Colour (0xffffff00));
    // The constructor looks up these same keys again for the buttons, so a renamed catalogue key
    // has to change in both places.
    p.logFolderRow = catalogueRow ("open_log_folder");
    p.homepageRow = catalogueRow ("url_homepage");
    p.updateRow = catalogueRow ("update");
    p.dismissRow = catalogueRow ("dismiss_update");
    p.closeRow = catalogueRow ("close_about");
    return p;
}
} // namespace

bool revealInFileBrowser (const juce::File& file)
{
    // existsAsFile() is false for a directory, so a folder is refused just like a missing file.
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    file.revealToUser();
    return true;
}

AboutPanel::AboutPanel (trv::TravulonProcessor& p) : processor (p), aboutBox (getProductInfo(), aboutProperties())
{
    const auto productName = tsy::ProductInfo::text (getProductInfo().productName);
    setTitle ("About Panel");
    setDescription ("This panel contains additional information about " + productName + ".");
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // The SafePointer turns null once the panel is deleted, which makes a late call do nothing.
    aboutBox.onOpenLogFolder = [safeThis = juce::Component::SafePointer<AboutPanel> (this)] {
        if (safeThis != nullptr)
            safeThis->openLogFolder();
    };

    tsy::applyConfigToComponent (aboutBox.updateButton, catalogueRow ("update"));
    tsy::applyConfigToComponent (aboutBox.dismissButton, catalogueRow ("dismiss_update"));

    using Action = tsy::AboutComponent::ActionButton::Action;
    const auto addButton = [this] (const char* key, Action action, const juce::String& text) {
        const auto config = tsy::config::makeConfig (catalogueRow (key));
        aboutBox.addButton (&config, action, text);
    };
    addButton ("close_about", Action::close, {});
    addButton ("url_homepage", Action::openUrl, tsy::ProductInfo::text (getProductInfo().webAddress));
    addButton ("open_log_folder", Action::openLogFolder, {});

    addAndMakeVisible (aboutBox);

    aboutBox.credits.set ("Code", "The " + tsy::ProductInfo::text (getProductInfo().companyName) + " audio team");
    // JUCE calls resized() by itself only when the size changes, so this gives the box a layout
    // pass after its buttons and credits are set.
    aboutBox.resized();
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::resized()
{
    aboutBox.setBounds (getLocalBounds());
}

void AboutPanel::openLogFolder()
{
    // Without a logger the action does nothing. The result is dropped, so a log file that does not
    // exist yet is passed over silently too.
    if (processor.logger != nullptr)
        revealInFileBrowser (processor.logger->getLogFile());
}
} // namespace trv::gui
