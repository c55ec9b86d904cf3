/*
 * Lets the user set the sound position, either directly with three parameter sliders or through
 * the points of a path. PositionPanel follows the "anim-mode" parameter: its two buttons only
 * write that parameter, and modeChanged() then shows the matching child panel and gives the scene
 * view the matching scene. In PannerPanel the coordinate sliders are attached to parameters, while
 * in PathPanel they refer to properties of the selected point and are bound again whenever the
 * selection changes. Those point edits go through the engine's undo manager. The engine has to
 * outlive the panels, which keep references to it.
 */
#include "editor/PositionPanel.h"

#include <cmath>

#include "core/AudioEngine.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/ResourceCache.h"
#include "toolkit/SceneEditor.h"

namespace trv::gui
{
namespace
{
// The palette already reads its entries through the saturation step.
juce::Colour paletteEntry (int entry)
{
    return tsy::ColourPalette().get (entry);
}

// The font of the panels' own texts: the look's when it is one of the family.
juce::Font panelFont (juce::Component& component, juce::Font font, float height)
{
    // The cast fails for a look outside the family, and the caller's own font is then returned as
    // it came, without the height given here.
    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&component.getLookAndFeel()))
        return look->getLookFont (height, {}, 0.02f);
    return font;
}

// The slider's value shown below it in an editable box.
void setupValueSlider (juce::Slider& slider, bool bipolar)
{
    slider.getProperties().set ("knob_show_value", 0);
    slider.getProperties().set ("knob_bi_polar", bipolar);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 18);
    slider.sendLookAndFeelChange();
}

void setParamId (juce::Slider& slider, const juce::RangedAudioParameter* parameter)
{
    // A null parameter, as attachToParameter() leaves it for an unknown id, sets no property at
    // all.
    if (parameter != nullptr)
        slider.getProperties().set ("paramID", parameter->getParameterIndex());
}

// Rows of 43 px for the three coordinate sliders, each limited by what is left.
void layoutCoordinateRows (int width, int height, SliderComposite& x, SliderComposite& y, SliderComposite& z)
{
    // A row below the panel's end gets height 0 instead of a negative one: at height 200 the third
    // row keeps 200 - 186 = 14 px, at height 150 it keeps none.
    const int tops[] = { 18, 102, 186 };
    SliderComposite* rows[] = { &x, &y, &z };
    for (int i = 0; i < 3; ++i)
        rows[i]->setBounds (0, tops[i], width, juce::jlimit (0, 43, height - tops[i]));
}

void setupModeButton (juce::TextButton& button, const char* key, const char* text)
{
    tsy::applyConfigToComponent (button, catalogueRow (key));
    button.setColour (juce::ComboBox::focusedOutlineColourId, paletteEntry (tsy::ColourPalette::red));
    button.setColour (juce::ComboBox::outlineColourId, paletteEntry (tsy::ColourPalette::boxOutline));
    // Set after the catalogue row is applied, so the text passed in is the one the button ends up
    // with.
    button.setButtonText (text);
    button.setClickingTogglesState (true);
}
} // namespace

//==============================================================================
SliderComposite::SliderComposite (const tsy::Attribute& row)
    : font (juce::FontOptions (14.0f)), attribute (row)
{
    tsy::setFallbackColour (*this, labelColourId, juce::Colours::silver);
    // The look is asked once, before this component has a parent, so a look inherited later does
    // not change the font chosen here. Without a PellamLook the 14 px font of the initialiser list
    // stays.
    font = panelFont (*this, font, 12.0f);
    tsy::applyConfigToComponent (*this, row);
    tsy::applyConfigToComponent (slider, row);
    addAndMakeVisible (slider);
}

SliderComposite::~SliderComposite()
{
    // The attachment listens to the slider and has to go while the slider still exists. The member
    // order, slider before attachment, gives the same guarantee.
    attachment.reset();
}

void SliderComposite::attachToParameter (juce::AudioProcessorValueTreeState& state)
{
    // The old binding is released before a new one is made, so the slider is never driven by two
    // parameters at once.
    attachment.reset();
    parameter = state.getParameter (juce::String::fromUTF8 (attribute.key));
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);
}

void SliderComposite::setLabels (const juce::String& left, const juce::String& right)
{
    leftLabel = left;
    rightLabel = right;
    repaint();
}

void SliderComposite::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (findColour (labelColourId));
    // The slider fills the same bounds and, as a child, is painted over these texts. Both
    // therefore sit in the bottom corners, level with the value box below the track.
    g.drawText (leftLabel, getLocalBounds(), juce::Justification::bottomLeft, true);
    g.drawText (rightLabel, getLocalBounds(), juce::Justification::bottomRight, true);
}

void SliderComposite::resized()
{
    slider.setBounds (getLocalBounds());
}

//==============================================================================
PannerPanel::PannerPanel (juce::AudioProcessorValueTreeState& state)
    : xSlider (catalogueRow ("left-right")), ySlider (catalogueRow ("rear-front")), zSlider (catalogueRow ("bottom-top"))
{
    xSlider.setLabels ("Left", "Right");
    ySlider.setLabels ("Rear", "Front");
    zSlider.setLabels ("Floor", "Top");
    setupPannerSlider (state, xSlider, true);
    setupPannerSlider (state, ySlider, true);
    setupPannerSlider (state, zSlider, false);
    // Has to follow setupPannerSlider(), which looks the parameters up; before that the pointers
    // are null and setParamId() would do nothing.
    for (auto* composite : { &xSlider, &ySlider, &zSlider })
        setParamId (composite->slider, composite->parameter);
}

void PannerPanel::setupPannerSlider (juce::AudioProcessorValueTreeState& state, SliderComposite& composite, bool bipolar)
{
    // The attachment takes range, text conversion and double-click value from the parameter, which
    // is why none of these is set here as it is in PathPanel::setupSlider().
    composite.attachToParameter (state);
    setupValueSlider (composite.slider, bipolar);
    addAndMakeVisible (composite);
}

void PannerPanel::resized()
{
    layoutCoordinateRows (getWidth(), getHeight(), xSlider, ySlider, zSlider);
}

//==============================================================================
PathPanel::PathPanel (trv::AudioEngine& e)
    : engine (e),
      xSlider (catalogueRow ("left-right")),
      ySlider (catalogueRow ("rear-front")),
      zSlider (catalogueRow ("bottom-top")),
      walkSlider (catalogueRow ("walk")),
      oscSpeedSlider (catalogueRow ("osc_speed"))
{
    tsy::setFallbackColour (*this, headingColourId, juce::Colours::silver);
    auto& state = engine.getParameterState();

    xSlider.setLabels ("Left", "Right");
    ySlider.setLabels ("Rear", "Front");
    zSlider.setLabels ("Floor", "Top");
    // The first two axes run from -1 to 1 around a centre, the height from 0 to 1, so only the
    // first two are bipolar.
    setupSlider (xSlider, -1.0, true);
    setupSlider (ySlider, -1.0, true);
    setupSlider (zSlider, 0.0, false);

    walkSlider.attachToParameter (state);
    walkSlider.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    walkSlider.setLookAndFeel (&walkLook);

    if (auto* oscType = state.getParameter ("osc_type"))
    {
        // The callback holds a safe pointer instead of a bare this, so it does nothing if the
        // panel has been deleted.
        juce::Component::SafePointer<PathPanel> safe (this);
        // No undo manager is passed as the last argument, so unlike the mode attachment in
        // PositionPanel this one begins no undo transaction of its own.
        oscTypeAttachment = std::make_unique<juce::ParameterAttachment> (
            *oscType,
            [safe] (float value)
            {
                if (auto* panel = safe.getComponent())
                {
                    // The attachment delivers the real value, not the 0 to 1 form: 2.0 lights
                    // oscButtons[2] and puts the other three out. The states are set without
                    // notification, so showing a value does not count as a click and writes
                    // nothing back.
                    const int r = juce::roundToInt (value);
                    for (int i = 0; i < 4; ++i)
                        if (panel->oscButtons[(size_t) i] != nullptr)
                            panel->oscButtons[(size_t) i]->setToggleState (r == i, juce::dontSendNotification);
                }
            },
            nullptr);
    }

    // A button's index is the "osc_type" value it stands for.
    const std::pair<const char*, trv::OscillatorMode> oscRows[] = { { "osc_stop", trv::OscillatorMode::stop },
                                                                     { "osc_orbit", trv::OscillatorMode::orbit },
                                                                     { "osc_pingpong", trv::OscillatorMode::pingPong },
                                                                     { "osc_smooth", trv::OscillatorMode::smooth } };
    // The mode picks the slot, not the position in this table, so the rows may be reordered, but
    // each enumerator must stay within 0 to 3.
    for (const auto& [key, mode] : oscRows)
        setupOscButton (oscButtons[(size_t) mode], catalogueRow (key), mode);
    // Waits until the buttons exist, because the callback skips null ones; sent earlier, it would
    // leave all four unlit until the parameter next changed.
    if (oscTypeAttachment != nullptr)
        oscTypeAttachment->sendInitialUpdate();

    for (auto* composite : { &xSlider, &ySlider, &zSlider, &walkSlider })
        addAndMakeVisible (*composite);
    addAndMakeVisible (oscSpeedSlider);
    oscSpeedSlider.attachToParameter (state);
    oscSpeedSlider.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 18);

    // Only the walk and speed sliders stand for parameters here. The coordinate sliders edit point
    // properties and get no "paramID".
    setParamId (walkSlider.slider, walkSlider.parameter);
    setParamId (oscSpeedSlider.slider, oscSpeedSlider.parameter);

    engine.pathScene.addSelectionListener (this);
    // Called by hand so that the sliders start out bound to a point that is already selected, or
    // disabled when there is none.
    selectedPointChanged();
}

PathPanel::~PathPanel()
{
    // Comes first, so that the scene cannot report a selection to a panel that is already being
    // taken apart.
    engine.pathScene.removeSelectionListener (this);
    oscTypeAttachment.reset();
    // The looks are members of this panel, and JUCE expects that no component still uses a look
    // when it is destroyed.
    for (auto& button : oscButtons)
        if (button != nullptr)
            button->setLookAndFeel (nullptr);
    walkSlider.setLookAndFeel (nullptr);
}

void PathPanel::setupSlider (SliderComposite& composite, double minimum, bool bipolar)
{
    auto& slider = composite.slider;
    setupValueSlider (slider, bipolar);
    // An interval of 0 gives a slider without steps. The range also limits typed values: "150" is
    // read as 1.5 and ends up as 1.
    slider.setRange (minimum, 1.0, 0.0);
    slider.setDoubleClickReturnValue (true, 0.0);
    // Shown as whole percent and read back the same way: 0.256 appears as "26 %", and typing "-40
    // %" gives -0.4, since getDoubleValue() stops at the first character that is not part of the
    // number.
    slider.textFromValueFunction = [] (double value) { return juce::String (juce::roundToInt (value * 100.0)) + " %"; };
    slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() * 0.01; };
    // The box still holds text made before the two functions were set, and this writes it anew
    // through them.
    slider.updateText();
    // Each gesture (drag, typed value, double-click) is one undo step.
    slider.onDragStart = [this]
    {
        if (auto* undoManager = engine.getUndoManager())
            undoManager->beginNewTransaction();
    };
    addAndMakeVisible (composite);
}

// A click does not set the mode itself: it writes "osc_type" through oscTypeAttachment, whose
// callback then lights the matching button. Without that parameter the buttons are still built,
// but a click writes nothing.
void PathPanel::setupOscButton (std::unique_ptr<juce::DrawableButton>& button, const tsy::Attribute& row,
                                trv::OscillatorMode mode)
{
    const auto value = (float) mode;
    juce::Component::SafePointer<PathPanel> safe (this);
    ResourceCache::setupIconButton (button, row, paletteEntry (tsy::ColourPalette::track),
                                    paletteEntry (tsy::ColourPalette::text),
                                    [safe, value]
                                    {
                                        if (auto* panel = safe.getComponent())
                                            if (panel->oscTypeAttachment != nullptr)
                                                panel->oscTypeAttachment->setValueAsCompleteGesture (value);
                                    });
    // The button exists only once setupIconButton() has filled the pointer, so everything that
    // dereferences it comes after that call.
    tsy::applyConfigToComponent (*button, row);
    button->setClickingTogglesState (true);
    // Within a radio group a click on the lit button leaves it lit, and lighting one puts out its
    // siblings with the same id.
    button->setRadioGroupId (1000);
    button->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    button->setLookAndFeel (&buttonLook);
    button->setColour (juce::TextButton::buttonOnColourId, paletteEntry (tsy::ColourPalette::midGrey));
    button->setColour (juce::DrawableButton::textColourOnId, paletteEntry (tsy::ColourPalette::text));
    addAndMakeVisible (*button);
}

void PathPanel::selectedPointChanged()
{
    auto point = engine.pathScene.selectedPoint;
    // Without a point the sliders would move nothing: they go dark until one is selected.
    for (auto* composite : { &xSlider, &ySlider, &zSlider })
        composite->setEnabled (point.isValid());

    if (! point.isValid())
    {
        // Let go of the previous point before showing 0, or the sliders would
        // move it to the origin.
        for (auto* composite : { &xSlider, &ySlider, &zSlider })
            composite->slider.getValueObject().referTo (juce::Value (0.0));
        return;
    }

    auto* undoManager = engine.getUndoManager();
    // From here slider and property share one value: a drag writes into the selected point with
    // undo, and a change of the point from elsewhere moves the slider. Referring to the new
    // property, instead of setting the slider's value, is what keeps a new selection from
    // overwriting the point selected before.
    xSlider.slider.getValueObject().referTo (point.getPropertyAsValue ("x", undoManager));
    ySlider.slider.getValueObject().referTo (point.getPropertyAsValue ("y", undoManager));
    zSlider.slider.getValueObject().referTo (point.getPropertyAsValue ("z", undoManager));
}

void PathPanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (headingColourId));
    g.setFont (panelFont (*this, g.getCurrentFont().withHeight (16.0f), 16.0f));
    g.drawText ("Walk", walkLabelBounds, juce::Justification::left, true);
    g.drawText ("OSC", oscLabelBounds, juce::Justification::left, true);
}

void PathPanel::resized()
{
    const int width = getWidth(), height = getHeight();
    layoutCoordinateRows (width, height, xSlider, ySlider, zSlider);

    // The slider is right-aligned and the label takes what remains: at width 380 the slider starts
    // at 71 and the label is 71 px wide, while at 309 or less nothing is left for the label.
    const int ww = juce::jmin (width, 309);
    walkSlider.setBounds (width - ww, 264, ww, juce::jlimit (0, 43, height - 264));
    walkLabelBounds = { 0, 264, width - ww, 43 };

    const int h = juce::jlimit (0, 43, height - 315);
    const int lw = juce::jmin (width - 8, width - ww);
    oscLabelBounds = { 8, 315, lw, h };
    // The row is filled from left to right with x as the running edge. At width 380 the label
    // takes 8 to 79, the buttons start at 79, 104, 129 and 154, and after a gap of 15 the speed
    // slider runs from 194 for 186 px.
    int x = 8 + lw;
    for (auto& button : oscButtons)
    {
        const int w = juce::jlimit (0, 25, width - x);
        // A button keeps 8 px free above and below, so it is 27 px high in a full row of 43. A
        // null one still uses up its slot, and the others stay where they are.
        if (button != nullptr)
            button->setBounds (x, 323, w, juce::jmax (0, h - 16));
        x += w;
    }
    x += 15;
    oscSpeedSlider.setBounds (x, 315, juce::jmax (0, width - x), h);
}

//==============================================================================
PositionPanel::PositionPanel (trv::AudioEngine& e, tsy::SceneEditor& view)
    : engine (e), sceneView (view), pannerPanel (e.getParameterState()), pathPanel (e)
{
    setupModeButton (pannerButton, "panner_mode", "Panner");
    setupModeButton (pathButton, "path_mode", "Path");
    for (auto* child : std::initializer_list<juce::Component*> { &pannerButton, &pathButton, &pannerPanel, &pathPanel })
        addAndMakeVisible (child);

    if (auto* mode = engine.getParameterState().getParameter ("anim-mode"))
    {
        // The bare this is enough here, since the panel owns the attachment and releases it in its
        // destructor. With the undo manager passed in, each change of mode by a button begins a
        // new transaction.
        modeAttachment = std::make_unique<juce::ParameterAttachment> (
            *mode, [this] (float value) { modeChanged (value); }, engine.getUndoManager());
        // Both child panels were just made visible on the same area; this first update hides the
        // one that does not belong to the mode and sets the scene.
        modeAttachment->sendInitialUpdate();
    }

    // A gesture that would not change the value does nothing: clicking the
    // lit button only puts its light out.
    pannerButton.onClick = [this] { if (modeAttachment != nullptr) modeAttachment->setValueAsCompleteGesture (0.0f); };
    pathButton.onClick = [this] { if (modeAttachment != nullptr) modeAttachment->setValueAsCompleteGesture (1.0f); };
}

PositionPanel::~PositionPanel()
{
    // Released before anything else, so that no late mode change reaches the buttons and panels
    // during destruction.
    modeAttachment.reset();
}

void PositionPanel::modeChanged (float value)
{
    const int m = (int) value;
    // Set without notification, because the change comes from the parameter and must not be sent
    // back to it as a click.
    pannerButton.setToggleState (m == 0, juce::dontSendNotification);
    pathButton.setToggleState (m == 1, juce::dontSendNotification);
    pannerPanel.setVisible (m == 0);
    pathPanel.setVisible (m == 1);

    auto* mode = engine.getParameterState().getParameter ("anim-mode");
    // The scene follows the parameter itself, not the argument. getValue() is in the 0 to 1 form,
    // and convertFrom0to1() turns it back into the mode number. Without the parameter the
    // automated scene is chosen.
    const bool path = mode != nullptr && juce::roundToInt (mode->convertFrom0to1 (mode->getValue())) == 1;
    // The cast gives both branches of the conditional the same pointer type.
    sceneView.setScene (path ? static_cast<tsy::Scene*> (&engine.pathScene) : &engine.automatedScene);
}

void PositionPanel::paint (juce::Graphics& g)
{
    const auto separator = paletteEntry (tsy::ColourPalette::separator);
    g.setColour (paletteEntry (tsy::ColourPalette::darkPanel));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    g.setColour (separator);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 10.0f, 1.0f);
    // These heights count from this panel's top, while layoutCoordinateRows() counts from the
    // child panel's. Both go in steps of 84 px, so a change to one spacing needs the same change
    // in the other.
    for (const int y : { 154, 238, 322 })
        g.fillRect (15, y, getWidth() - 30, sizes.separatorWidth);
}

void PositionPanel::resized()
{
    const int aw = juce::jmax (0, getWidth() - 26), ah = juce::jmax (0, getHeight() - 26);
    const int bh = juce::jmin (ah, 43);
    // Half the inner width less 5 leaves 10 px between the buttons: at width 326, aw is 300 and
    // both are 145 wide, the left one ending at 158 and the right one starting at 168.
    const int half = aw / 2 - 5;
    const int leftWidth = juce::jmin (aw, half);
    pannerButton.setBounds (13, 13, leftWidth, bh);
    const int w = juce::jmin (aw - leftWidth, half);
    pathButton.setBounds (13 + aw - w, 13, w, bh);
    // The gap is cut to what the buttons leave over, so that the area below them does not get a
    // negative height.
    const int gap = juce::jmin (ah - bh, sizes.margin);
    const juce::Rectangle<int> area (13, 13 + bh + gap, aw, ah - bh - gap);
    // Both panels get the same area although only one is shown, so a change of mode needs no new
    // layout.
    pannerPanel.setBounds (area);
    pathPanel.setBounds (area);
}
} // namespace trv::gui
