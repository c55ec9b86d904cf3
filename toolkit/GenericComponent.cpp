/*
 * Forwards each JUCE callback to the owner's matching function through one helper, so the test for
 * an unset function is in a single place.
 */
#include "toolkit/GenericComponent.h"

namespace tsy::gui
{
namespace
{
// Calling an empty std::function throws std::bad_function_call, so an unset one is skipped.
// Arguments are forwarded, which lets the Graphics and event references through uncopied.
template <typename Function, typename... Args>
void callIfSet (const Function& function, Args&&... args)
{
    if (function)
        function (std::forward<Args> (args)...);
}
} // namespace

void GenericComponent::paint (juce::Graphics& g) { callIfSet (onPaint, g); }
void GenericComponent::resized() { callIfSet (onResized); }
void GenericComponent::mouseDown (const juce::MouseEvent& e) { callIfSet (onMouseDown, e); }
void GenericComponent::mouseUp (const juce::MouseEvent& e) { callIfSet (onMouseUp, e); }
void GenericComponent::mouseMove (const juce::MouseEvent& e) { callIfSet (onMouseMove, e); }
void GenericComponent::mouseDrag (const juce::MouseEvent& e) { callIfSet (onMouseDrag, e); }
void GenericComponent::mouseEnter (const juce::MouseEvent& e) { callIfSet (onMouseEnter, e); }
void GenericComponent::mouseExit (const juce::MouseEvent& e) { callIfSet (onMouseExit, e); }
} // namespace tsy::gui
