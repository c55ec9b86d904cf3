/*
 * Connects the editor's panels with the processor, the slides and the shared version checker. The
 * constructor sets up the checker, gives buttons and callbacks their actions and picks the first
 * scene; the destructor undoes the registrations that would outlast the panel. Toggle actions only
 * start slides, and each finished slide calls resized, which fits the scene between the panels
 * then shown. Checker changes arrive through changeListenerCallback and may open the about panel.
 * Mouse moves over children end in showHoverHelp, and the backdrop is computed pixel by pixel into
 * a cached image.
 */
#include "editor/MainPanel.h"

#include <cmath>

#include "core/ParameterLayout.h"
#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "services/ProductInfo.h"

namespace trv::gui
{
namespace
{
    constexpr int headerHeight = 71;
    constexpr int rowHeight = 30;
    constexpr int rowStart = 10;
    constexpr int sideButtonWidth = 180;
    constexpr int expandBoxWidth = 180;
    constexpr int statusHeight = 40;
    constexpr int sideInset = 13;
    constexpr int outputHeight = 140;
    constexpr int sidePanelWidth = 400;

    // The scene view keeps the panning scene's name in path mode, so its help
    // is chosen by the mode rather than by the name.
    const char* const pathSceneHelp
        = "Click to add point along path. Shift drag to change height. Alt to change perspective.";

    bool isNamedBy (const char* text, const juce::String& name)
    {
        return juce::String::fromUTF8 (text) == name;
    }

    // Leaves a slide that is already shown alone, so callers can ask for a set of panels without
    // checking each one.
    void showSlide (tsy::PanelSlideTravulon& slide)
    {
        if (! slide.isShown())
            slide.slideIn();
    }

    void hideSlide (tsy::PanelSlideTravulon& slide)
    {
        if (slide.isShown())
            slide.slideOut();
    }

    // Written by dismissUpdate and read by updateUpdateNotice, so both must use the same key.
    constexpr const char* dismissedVersionKey = "dismissedVersion";

    // Overlay blending of one channel, all values in 0..1.
    float overlay (float base, float blend)
    {
        // A white blend doubles dark values and saturates the rest: base 0.25 gives 0.5, base 0.75
        // gives 1. Both branches meet at base 0.5.
        return base < 0.5f ? 2.0f * base * blend : 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
    }
} // namespace

MainPanel::MainPanel (trv::TravulonProcessor& p)
    : processor (p), versionChecker (tsy::VersionChecker::getInstance()), scenePanel (p), animatePanel (p.engine, *this),
      effectsPanel (p.engine), outputPanel (p), aboutPanel (p)
{
    // The parameter tree follows the parameters closely while they are shown.
    processor.parameters.setWatched (true);
    const auto& info = getProductInfo();
    versionChecker->downloadUrl = juce::URL (tsy::ProductInfo::text (info.downloadBaseAddress));
    versionChecker->currentVersion = tsy::VersionChecker::parseVersion (tsy::ProductInfo::text (info.version));
    // A borrowed pointer into the processor, which the destructor has to hand back through
    // releaseProperties.
    versionChecker->properties = &processor.properties;
    // The checker is shared, so another editor may have started a check already. Address, version
    // and settings are filled in before this point.
    if (versionChecker->state.load() == tsy::VersionChecker::notChecked)
        versionChecker->checkServer();

    // The callbacks below are stored in other objects and test this pointer, which turns null once
    // the panel is deleted.
    juce::Component::SafePointer<MainPanel> safeThis (this);
    const auto normal = paletteColour (processor, 22);
    const auto hover = paletteColour (processor, 19);

    auto makeButton = [&] (const char* key, juce::Justification layout, void (MainPanel::*action)()) {
        // makeButton captures by reference, but the click action copies safeThis and the member
        // pointer because it runs long after the constructor's locals are gone.
        auto button = std::make_unique<PanelButton> (catalogueRow (key), normal, hover, layout, [safeThis, action] {
            if (safeThis != nullptr)
                (safeThis.getComponent()->*action)();
        });
        addAndMakeVisible (*button);
        return button;
    };
    animateButton = makeButton ("toggle_animate_panel", juce::Justification::left, &MainPanel::toggleAnimatePanel);
    effectsButton = makeButton ("toggle_effects_panel", juce::Justification::right, &MainPanel::toggleEffectsPanel);
    expandButton = makeButton ("toggle_expand_mode", juce::Justification::centred, &MainPanel::toggleExpandMode);

    // The scene's bounds depend on which slides are shown, so they are worked out again when a
    // slide comes to rest.
    const auto relayout = [safeThis] {
        if (safeThis != nullptr)
            safeThis->resized();
    };
    animateSlide.onFinished = relayout;
    effectsSlide.onFinished = relayout;
    outputSlide.onFinished = relayout;

    aboutPanel.aboutBox.onClose = [safeThis] {
        if (safeThis != nullptr)
            safeThis->closeAboutPanel();
    };
    aboutPanel.aboutBox.dismissButton.onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->dismissUpdate();
    };

    // Later children lie in front: the side panels cover the output panel, which covers the scene.
    // The about panel comes after them and stays hidden, as addChildComponent does not make it
    // visible.
    for (auto* child : std::initializer_list<juce::Component*> { &headerBar, &scenePanel, &outputPanel, &statusLabel,
                                                                 &animatePanel, &effectsPanel })
        addAndMakeVisible (*child);
    addChildComponent (aboutPanel);

    versionChecker->addChangeListener (this);
    // Held back by the checker itself while its last check is recent.
    versionChecker->checkServer();

    // Moves over any child reach mouseMove, which drives the hover help.
    addMouseListener (this, true);

    auto* mode = processor.parameters.getRawParameterValue (ParamID::animMode);
    const bool pathMode = mode != nullptr && juce::roundToInt (mode->load()) == 1;
    // The cast gives both branches of the conditional one type. A missing mode parameter falls
    // back to the automated scene. The engine keeps ownership of the scenes.
    scenePanel.sceneEditor.setScene (pathMode ? static_cast<tsy::Scene*> (&processor.engine.pathScene)
                                              : &processor.engine.automatedScene);

    background.onPaint = [this] (juce::Graphics& g) { paintBackground (g); };
    background.setOpaque (true);
    // paintBackground loops over every pixel several times, so its result is cached and not
    // recomputed on each repaint of the editor.
    background.setBufferedToImage (true);
    addAndMakeVisible (background);
    background.toBack();
}

MainPanel::~MainPanel()
{
    processor.parameters.setWatched (false);
    // The shared checker can live on, and a listener left registered would be called on a
    // destroyed panel.
    versionChecker->removeChangeListener (this);
    // The checker may outlive this editor's processor, whose settings it uses.
    versionChecker->releaseProperties (&processor.properties);
    removeMouseListener (this);
}

// Touches the about box only in the updateAvailable state; otherwise its buttons stay as they are.
// The update button remains on offer after a dismissal, and only the dismiss button goes away.
// Without user settings nothing counts as dismissed, so the version is announced.
bool MainPanel::updateUpdateNotice()
{
    if (versionChecker->state.load() != tsy::VersionChecker::updateAvailable)
        return false;

    const auto latest = versionChecker->latestVersion;
    bool dismissed = false;
    if (auto* properties = checkerProperties())
        if (auto* settings = properties->getUserSettings())
            // Dismissed when the stored version is the newest one or newer.
            dismissed = ! tsy::VersionChecker::isNewer (
                latest, tsy::VersionChecker::parseVersion (settings->getValue (dismissedVersionKey, "0.0.0")));

    auto& about = aboutPanel.aboutBox;
    about.updateButton.setButtonText ("Update to " + tsy::VersionChecker::versionToString (latest) + " available!");
    about.updateButton.setVisible (true);
    about.dismissButton.setVisible (! dismissed);
    // The header row places only the notice buttons that are visible.
    about.resized();
    return ! dismissed;
}

juce::ApplicationProperties* MainPanel::checkerProperties()
{
    // The shared checker keeps the settings of the editor that set it up last
    // and loses them when that editor closes; an editor still open lends its
    // own processor's, so that dismissals are still read and stored.
    if (versionChecker->properties == nullptr)
        versionChecker->properties = &processor.properties;
    return versionChecker->properties;
}

void MainPanel::closeAboutPanel()
{
    updateUpdateNotice();
    aboutPanel.setVisible (false);
    aboutPanel.toFront (true);
}

void MainPanel::dismissUpdate()
{
    const auto latest = versionChecker->latestVersion;
    // An all-zero version is not stored, since "0.0.0" is what reads back when nothing was
    // dismissed. The panel closes in either case.
    if (latest.major != 0 || latest.minor != 0 || latest.patch != 0)
    {
        if (auto* properties = checkerProperties())
            if (auto* settings = properties->getUserSettings())
                settings->setValue (dismissedVersionKey, tsy::VersionChecker::versionToString (latest));
        // Leaving updateAvailable before the panel closes makes updateUpdateNotice return false
        // from here on, so a later change message does not reopen the panel for this version. The
        // state is shared with other open editors.
        versionChecker->state.exchange (tsy::VersionChecker::dismissed);
    }

    closeAboutPanel();
}

void MainPanel::updateGui()
{
    if (updateUpdateNotice())
    {
        aboutPanel.setVisible (true);
        aboutPanel.toFront (true);
    }
    repaint();
}

// JUCE delivers change messages on the message thread, so components can be changed directly from
// here.
void MainPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateGui();
}

// Clicks during this panel's own slide are ignored. Opening brings the output panel along, while
// closing leaves it where it is.
void MainPanel::toggleAnimatePanel()
{
    if (animateSlide.isRunning())
        return;

    if (animateSlide.isShown())
    {
        animateSlide.slideOut();
        return;
    }
    showSlide (outputSlide);
    animateSlide.slideIn();
}

// As with the animate panel, opening also shows the output panel and closing does not hide it.
void MainPanel::toggleEffectsPanel()
{
    if (effectsSlide.isShown())
    {
        effectsSlide.slideOut();
        return;
    }
    effectsSlide.slideIn();
    showSlide (outputSlide);
}

// If either side panel is shown, everything is hidden; only with both hidden are all three opened.
// The output panel alone therefore counts as not expanded and stays while the sides slide in. The
// choice reads the shown states, so it waits until no slide is moving.
void MainPanel::toggleExpandMode()
{
    if (animateSlide.isRunning() || effectsSlide.isRunning() || outputSlide.isRunning())
        return;

    if (animateSlide.isShown())
    {
        animateSlide.slideOut();
        hideSlide (effectsSlide);
        hideSlide (outputSlide);
    }
    else if (effectsSlide.isShown())
    {
        effectsSlide.slideOut();
        hideSlide (outputSlide);
    }
    else
    {
        animateSlide.slideIn();
        showSlide (effectsSlide);
        showSlide (outputSlide);
    }
}

void MainPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int g = sizes.gap;
    const int m = sizes.margin;

    background.setBounds (0, 0, w, h);
    aboutPanel.setBounds (0, 0, w, h);
    if (overlayManager.content != nullptr)
        overlayManager.content->setBounds (0, 0, w, h);

    const int hh = std::min (h, headerHeight);
    headerBar.setBounds (0, 0, w, hh);
    // rem is the height not yet given out and y the next free line. Each strip takes at most rem,
    // so a short window shrinks the lower strips to zero instead of giving negative heights: at
    // height 60 the header takes all 60.
    int rem = h - hh;
    int y = hh;

    const int topGap = std::min (rem, m);
    y += topGap;
    rem -= topGap;

    const int rowH = std::min (rem, rowHeight);
    const int rowY = y;
    y += rowH;
    rem -= rowH;
    const int rowBottom = rowY + rowH;
    // The toggle row is 16 narrower than the window, and never negative. At width 1000 it is 984:
    // before the gap inset the animate box spans 10 to 190, the effects box 814 to 994 and the
    // centred expand box 412 to 592.
    const int f = w >= 17 ? w - 16 : 0;

    const int lw = std::min (f, sideButtonWidth);
    animateButton->setBounds (rowStart + g, rowY + g, std::max (lw - 2 * g, 0), std::max (rowH - 2 * g, 0));
    const int rw = std::min (f - lw, sideButtonWidth);
    effectsButton->setBounds (rowStart + f - rw + g, rowY + g, std::max (rw - 2 * g, 0), std::max (rowH - 2 * g, 0));
    const int mid = f - lw - rw;
    expandButton->setBounds (rowStart + lw + (mid - expandBoxWidth) / 2 + g, rowY + (rowH - rowHeight) / 2 + g,
                             std::max (expandBoxWidth - 2 * g, 0), std::max (rowHeight - 2 * g, 0));

    const int contentGap = std::min (rem, m);
    const int contentTop = y + contentGap;
    rem -= contentGap;

    const int sh = std::min (rem, statusHeight);
    // contentTop + rem is still the window's bottom edge here, so the status line sits on it and
    // the panels share what is left above.
    statusLabel.setBounds (0, contentTop + rem - sh, w, sh);
    rem -= sh;
    const auto statusText = paletteColour (processor, 6);
    statusLabel.setColour (tsy::StatusLabel::textColourId, statusText);
    statusLabel.setColour (tsy::StatusLabel::messageColourId, statusText);
    statusLabel.setColour (tsy::StatusLabel::backgroundColourId, juce::Colour (0xff2d2d2b));
    statusLabel.horizontalInset = g;
    statusLabel.verticalInset = 0;
    statusLabel.refresh (true);
    // The insets are plain fields assigned after setBounds, and JUCE calls resized by itself only
    // on a size change, so the label is laid out again explicitly.
    statusLabel.resized();
    tsy::applyConfigToComponent (statusLabel, catalogueRow ("status_panel"));
    statusLabel.setOpaque (true);

    const int bw = std::max (w - 2 * sideInset, 0);
    rem = std::max (rem, 0);
    // All three panels get bounds as soon as one is shown. With no slide shown they keep their
    // last bounds.
    if (animateSlide.isShown() || effectsSlide.isShown() || outputSlide.isShown())
    {
        // The output panel takes its height first and the side panels get the rest: of 500 it
        // takes 140 and leaves 360, of 100 it takes all.
        const int bh = std::min (rem, outputHeight);
        outputPanel.setBounds (sideInset, contentTop + rem - bh, bw, bh);
        const int lw2 = std::min (bw, sidePanelWidth);
        animatePanel.setBounds (sideInset, contentTop, lw2, rem - bh);
        // The animate panel has first claim on the width. At window width 1000 both get 400 of the
        // 974 available; at 700 the effects panel is left with 274.
        const int rw2 = std::min (bw - lw2, sidePanelWidth);
        effectsPanel.setBounds (sideInset + bw - rw2, contentTop, rw2, rem - bh);
    }

    // Reads the panel edges set just above, so this must come last. A hidden panel does not limit
    // the scene, which then extends towards the window edge on that side.
    const int left = animateSlide.isShown() ? animatePanel.getRight() : 0;
    const int right = effectsSlide.isShown() ? effectsPanel.getX() : w;
    const int bottom = outputSlide.isShown() ? outputPanel.getY() : h;
    scenePanel.setBounds (left + m, rowBottom + m, right - left - 2 * m, bottom - rowBottom - 3 * m);
}

void MainPanel::mouseMove (const juce::MouseEvent& e)
{
    // The constructor listens to nested children too, so eventComponent is the child under the
    // mouse rather than this panel.
    showHoverHelp (e.eventComponent);
}

void MainPanel::showHoverHelp (juce::Component* component)
{
    // Moves within one component stop here, which spares a catalogue search per mouse event. The
    // remembered pointer is only compared and not dereferenced, so it does no harm once its
    // component is deleted.
    if (component == nullptr || component == lastHoveredComponent)
        return;
    lastHoveredComponent = component;

    const auto name = component->getName();
    juce::String text;

    if (name == "panner_scene")
        if (auto* mode = processor.parameters.getRawParameterValue (ParamID::animMode);
            mode != nullptr && juce::roundToInt (mode->load()) == 1)
            text = pathSceneHelp;

    if (text.isEmpty())
    {
        for (const auto& row : tsy::ConfigCatalogue)
        {
            // A row matches by its label or its key, and the first match ends the search.
            if (! isNamedBy (row.label, name) && ! isNamedBy (row.key, name))
                continue;

            text = juce::String::fromUTF8 (row.tooltip);
            const auto disabledText = juce::String::fromUTF8 (row.disabledText);
            // A component also counts as disabled when one of its parents is, so the walk goes up
            // to the top.
            for (auto* c = component; c != nullptr; c = c->getParentComponent())
            {
                if (c->isEnabled())
                    continue;
                if (disabledText.isNotEmpty())
                    text = text.dropLastCharacters (1) + " (" + disabledText + ").";
                break;
            }
            break;
        }
    }

    statusLabel.setMessage (text, 5000);
}

void MainPanel::paintBackground (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // A JUCE image needs at least one pixel in each direction.
    if (w < 1 || h < 1)
        return;

    // Asked first because findColour asserts on a colour that the look does not define.
    const auto outer = getLookAndFeel().isColourSpecified (juce::ResizableWindow::backgroundColourId)
                           ? getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)
                           : juce::Colours::black;
    // Shrinks the distance to white by the factor 1.15 for the centre colour: 0 becomes 33, 45
    // becomes 72 and 255 stays 255.
    const auto brighten = [] (juce::uint8 channel) { return static_cast<int> (255.0f - (255 - channel) / 1.15f); };
    const int inner[3] = { brighten (outer.getRed()), brighten (outer.getGreen()), brighten (outer.getBlue()) };
    const int outerChannels[3] = { outer.getRed(), outer.getGreen(), outer.getBlue() };

    // Not cleared, since the loop below writes every pixel.
    juce::Image gradient (juce::Image::ARGB, w, h, false);
    // A fixed seed keeps the dither the same each time the backdrop is drawn.
    juce::Random random (0x7261);
    const float halfW = static_cast<float> (w) / 2.0f;
    const float halfH = static_cast<float> (h) / 2.0f;
    {
        // The block releases the pixel access before the image is opened again for the dots.
        juce::Image::BitmapData pixels (gradient, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                // Offsets are scaled to -1..1 per axis and the result by one over the square root
                // of two. The centre gives 0, the middle of an edge about 0.71 and a corner 1, so
                // the glow is an ellipse that follows the window's shape.
                const float d = std::hypot ((static_cast<float> (x) - halfW) / halfW, (static_cast<float> (y) - halfH) / halfH)
                                * 0.70710677f;
                float t = juce::jlimit (0.0f, 1.0f, d);
                if (t > 0.0f && t < 1.0f)
                    t = std::pow (t, 0.8f);
                // Up to half a step of noise breaks up visible bands in the gradient. One value
                // serves all three channels, so it shifts brightness rather than hue.
                const float noise = random.nextFloat() - 0.5f;
                juce::uint8 c[3];
                for (int i = 0; i < 3; ++i)
                {
                    const auto value = static_cast<int> (t * static_cast<float> (outerChannels[i] - inner[i])
                                                         + static_cast<float> (inner[i]) + noise);
                    c[i] = static_cast<juce::uint8> (juce::jlimit (0, 255, value));
                }
                pixels.setPixelColour (x, y, juce::Colour (c[0], c[1], c[2], static_cast<juce::uint8> (255)));
            }
        }
    }

    // Cleared, unlike the gradient, because an alpha of 0 marks the pixels without a dot in the
    // blending pass.
    juce::Image dots (juce::Image::ARGB, w, h, true);
    {
        // The graphics context ends with this block, so the drawing is complete before the pixels
        // are read back.
        juce::Graphics dotGraphics (dots);
        dotGraphics.setColour (juce::Colours::white);
        // Dots two pixels wide are centred on 10, 30, 50 and so on in both directions.
        for (int y = 10; y < h; y += 20)
            for (int x = 10; x < w; x += 20)
                dotGraphics.fillEllipse (static_cast<float> (x - 1), static_cast<float> (y - 1), 2.0f, 2.0f);
    }

    {
        juce::Image::BitmapData base (gradient, juce::Image::BitmapData::readWrite);
        juce::Image::BitmapData top (dots, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto dot = top.getPixelColour (x, y);
                if (dot.getAlpha() == 0)
                    continue;
                // The antialiased dot has partial alpha at its rim, which weighs the overlay
                // result against the gradient. A channel of 33 under white at half alpha lies
                // midway between 33 and 66 and is stored as 49.
                const float a = dot.getFloatAlpha();
                const auto under = base.getPixelColour (x, y);
                const float s[3] = { dot.getFloatRed(), dot.getFloatGreen(), dot.getFloatBlue() };
                const float b[3] = { under.getFloatRed(), under.getFloatGreen(), under.getFloatBlue() };
                juce::uint8 out[3];
                for (int i = 0; i < 3; ++i)
                {
                    const float o = overlay (b[i], s[i]);
                    out[i] = static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, (o * a + b[i] * (1.0f - a)) * 255.0f));
                }
                base.setPixelColour (x, y, juce::Colour (out[0], out[1], out[2], static_cast<juce::uint8> (255)));
            }
        }
    }

    // The dots are already blended into the gradient, so one opaque image is all that is drawn.
    g.drawImageAt (gradient, 0, 0);
}
} // namespace trv::gui
