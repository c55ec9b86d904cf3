#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tsy
{
// Base of the shared look-and-feel family. The palette, metrics and fonts
// are added as the toolkit grows; for now it is JUCE's V4 look.
class Look : public juce::LookAndFeel_V4
{
public:
    Look() = default;
    ~Look() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE (Look)
};
} // namespace tsy
