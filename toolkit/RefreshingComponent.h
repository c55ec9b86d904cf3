#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "toolkit/BaseComponent.h"

namespace tsy
{
// A component that decides for itself when it needs repainting: state changes
// mark it dirty, refresh repaints it while dirty, and painting cleans it.
class RefreshingComponent : public BaseComponent
{
public:
    RefreshingComponent() = default;

    // Cleans the dirty state.
    void reset() override;

    // Advances the component's own state and repaints while dirty; force marks it dirty first.
    virtual void refresh (bool force) = 0;

    void markDirty();
    bool isDirty() const noexcept { return dirty.load(); }

protected:
    juce::Rectangle<float> dirtyArea;
    std::atomic<bool> dirty { false };

private:
    JUCE_DECLARE_NON_COPYABLE (RefreshingComponent)
};
} // namespace tsy
