#pragma once

#include "dsp/ModulatedEffect.h"
#include "editor/ModGuiProps.h"
#include "toolkit/BaseComponent.h"

#include <functional>
#include <memory>
#include <vector>

namespace trv::gui
{
// A parameter's name and current mapped value on a rounded patch of the
// parameter's colour (its juce::Label::backgroundColourId).
class ValueWidget : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    // Repaints when the text to show differs from the one painted last.
    void refreshText();

    std::function<juce::String()> valueText;
    juce::String name;

private:
    juce::String currentText() const;
    juce::String shownText;
};

// Editor of the mapping curves of one effect, opened below the effect's row:
// all curves over one plot, the modulator's live value as a line, and one
// value widget per parameter below the plot.
class ModMaximizeComponent : public tsy::BaseComponent, public juce::SettableTooltipClient
{
public:
    // Draws and edits one curve. It accepts the mouse only near its curve, so
    // a press goes to the topmost curve it is close to.
    class CurveComponent : public tsy::BaseComponent, private juce::ValueTree::Listener
    {
    public:
        CurveComponent (MappingCurve& curve, juce::UndoManager* undoManager);
        ~CurveComponent() override;

        void setCurveColour (juce::Colour colour);

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        // The normalised plot position of a pixel of this view, clamped to 0..1.
        juce::Point<double> toNormalised (juce::Point<float> position) const;
        double hitRadius() const;

        MappingCurve& mapping;
        float pointRadius = 5.0f;
        juce::UndoManager* undoManager;
        int draggedIndex = -1;
        juce::Colour curveColour { 0xffffff00 };
        bool highlighted = false;
        std::pair<double, double> lastDragPosition { 0.0, 0.0 }; // (y, x)

    private:
        // Every change of the mapping, the view's own edits as well as undo,
        // redo and loads, rebuilds the curve from the tree, so that the view
        // and its value widget show the points the audio uses.
        void mappingChanged();
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { mappingChanged(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { mappingChanged(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { mappingChanged(); }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { mappingChanged(); }

        juce::ValueTree mappingTree;

        JUCE_DECLARE_NON_COPYABLE (CurveComponent)
    };

    ModMaximizeComponent (trv::ModulatedEffect& effectToEdit, juce::UndoManager* undoManager);
    ~ModMaximizeComponent() override;

    // Names the curve views too, so the hover help finds them under the same key.
    void setName (const juce::String& newName) override;

    void refreshLiveValue();
    // The modulator's value at the last sample of the most recent audio block.
    float readLiveValue() const;
    // The live-value label for the model's modulator at value q.
    static juce::String modulatorText (int modulator, float q);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Where the live-value line, its dot and its label are drawn for value v.
    juce::Rectangle<int> liveValueArea (float v) const;

    juce::VBlankAttachment m_vBlank;
    trv::ModulatedEffect& effect;
    juce::Rectangle<int> plotArea;
    juce::Rectangle<int> valueStrip;
    float lastLiveValue = 0.0f;
    std::vector<std::unique_ptr<CurveComponent>> curves;
    std::vector<std::unique_ptr<ValueWidget>> widgets;
    tsy::ModGuiProps guiProps;

private:
    JUCE_DECLARE_NON_COPYABLE (ModMaximizeComponent)
};
} // namespace trv::gui
