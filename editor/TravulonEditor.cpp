/*
 * Hosts the main panel and carries the window size across openings by storing it in the processor,
 * which outlives the editor. The editor also listens to the mouse events of its children, so that
 * the tooltip window is created when the pointer comes in and dropped when it leaves.
 */
#include "editor/TravulonEditor.h"

#include "core/TravulonProcessor.h"

namespace trv::gui
{
TravulonEditor::TravulonEditor (trv::TravulonProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), lookInstalled (p.defaultLook), stateView (p.openStateView()), mainPanel (p)
{
    // Every resize stores the size in the processor, the default size below
    // included; keep the remembered size to open at it.
    const int savedWidth = processor.lastWidth;
    const int savedHeight = processor.lastHeight;

    addAndMakeVisible (mainPanel);
    setResizable (true, true);
    setResizeLimits (1600, 1000, 2400, 2000);

    cornerResizer = std::make_unique<CornerResizer> (gripSize);
    if (resizableCorner != nullptr)
    {
        resizableCorner->addComponentListener (cornerResizer.get());
        // The corner already has bounds by now, so the listener is called once by hand instead of
        // waiting for the next resize.
        cornerResizer->componentMovedOrResized (*resizableCorner, false, false);
    }

    setSize (1600, 1000);
    setSize (savedWidth, savedHeight);

    // With true, events from nested children arrive as well; otherwise a pointer entering straight
    // onto a control would go unnoticed.
    addMouseListener (this, true);
}

TravulonEditor::~TravulonEditor()
{
    removeMouseListener (this);
    // The base class owns the corner and outlives this class's members, so the listener must be
    // detached before it is deleted.
    if (resizableCorner != nullptr)
        resizableCorner->removeComponentListener (cornerResizer.get());
    cornerResizer.reset();
}

void TravulonEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void TravulonEditor::resized()
{
    processor.lastWidth = getWidth();
    processor.lastHeight = getHeight();
    mainPanel.setBounds (getLocalBounds());
}

void TravulonEditor::mouseEnter (const juce::MouseEvent&)
{
    // Moving between children enters again and again; the existing window is kept.
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
}

void TravulonEditor::mouseExit (const juce::MouseEvent& e)
{
    // Moving from one child to another leaves one while staying inside.
    if (e.eventComponent != tooltipWindow.get() && ! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        tooltipWindow.reset();
}

// Controls carry their parameter index as a "paramID" property; -1 tells the host that there is no
// parameter under the component.
int TravulonEditor::getControlParameterIndex (juce::Component& component)
{
    const auto& id = component.getProperties()["paramID"];
    return id.isVoid() ? -1 : static_cast<int> (id);
}

void TravulonEditor::CornerResizer::componentMovedOrResized (juce::Component& corner, bool, bool)
{
    auto* parent = corner.getParentComponent();
    // setBounds below calls this listener again, and the width test ends that second call. In a
    // 1600 by 1000 parent a grip of 40 lands at 1560, 960.
    if (parent == nullptr || corner.getWidth() == size)
        return;
    corner.setBounds (parent->getWidth() - size, parent->getHeight() - size, size, size);
}
} // namespace trv::gui
