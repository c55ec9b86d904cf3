#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "services/Config.h"
#include "services/ConfigCatalogue.h"
#include "services/ProductInfo.h"
#include "toolkit/BaseComponent.h"

namespace tsy
{
// The about box: the product's name and version with the company, an update
// notice, a row of action buttons, lists of information and credits, the
// product logo with a format badge, and a footer with the rights line. Its
// owner supplies the texts, the layout numbers, the pictures and the actions.
class AboutComponent : public BaseComponent
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x7934b100,
        titleColourId = 0x7934b101, // also the names in the lists
        subtitleColourId = 0x7934b102,
        rightsColourId = 0x7934b103,
        footerColourId = 0x7934b104,
        valueColourId = 0x7934b105,
        buttonTextColourId = 0x7934b106,
        buttonRowColourId = 0x7934b107,
        dismissTextColourId = 0x7934b108,
        updateTextColourId = 0x7934b109
    };

    struct Properties
    {
        int rowHeight = 25;
        int margin = 10;
        int headerHeight = 50;
        float titleFontHeight = 35.0f;
        float bodyFontHeight = 17.0f;
        float subtitleFontHeight = 14.0f;
        int buttonRowHeight = 45;
        int buttonGap = 10;
        float footerFontHeight = 12.0f;
        int footerHeight = 25;
        int buttonWidth = 90; // also the width of the lists' name column
        int logoMaxHeight = 450;
        float reserved = 0.15f;
        float badgeMaxHeight = 50.0f;
        float badgeMaxWidth = 78.38f;
        juce::Drawable* logo = nullptr;  // not owned
        juce::Drawable* badge = nullptr; // not owned
        Attribute logFolderRow {};
        Attribute homepageRow {};
        Attribute updateRow {};
        Attribute dismissRow {};
        Attribute closeRow {};
    };

    class ActionButton : public juce::TextButton
    {
    public:
        enum class Action
        {
            openUrl,
            openLogFolder,
            close
        };

        ActionButton (const juce::String& name, const juce::String& text, Action action, const juce::String& url);

        const Action action;
    };

    AboutComponent (const ProductInfo& info, const Properties& properties);
    ~AboutComponent() override;

    // Adds an action button named after the config; nothing without a config.
    // For openUrl, text is the address the button opens.
    void addButton (const config::Config* config, ActionButton::Action action, const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onOpenLogFolder, onUpdate, onClose;
    const ProductInfo productInfo;
    const Properties properties;
    juce::NamedValueSet info, credits;
    std::vector<std::unique_ptr<ActionButton>> buttons;
    std::unique_ptr<juce::Drawable> logoCopy, badgeCopy;
    juce::TextButton updateButton { "update" };
    juce::TextButton dismissButton { "dismiss_update" };
    juce::Font regularFont { juce::FontOptions (14.0f) };
    juce::Font boldFont { juce::FontOptions (14.0f) };
    juce::Font italicFont { juce::FontOptions (14.0f) };
    juce::Rectangle<int> buttonRowArea, headerArea, infoArea, creditsArea, footerArea;

private:
    void layOutHeaderButtons (int buttonWidth);
    void layOutButtonRow (int buttonWidth);
    void drawList (juce::Graphics& g, const juce::NamedValueSet& list, juce::Rectangle<int> area) const;

    JUCE_DECLARE_NON_COPYABLE (AboutComponent)
};
} // namespace tsy
