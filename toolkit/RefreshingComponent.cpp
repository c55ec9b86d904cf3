/*
 * Sets or clears the dirty flag together with its area, which markDirty makes the whole component.
 */
#include "toolkit/RefreshingComponent.h"

namespace tsy
{
void RefreshingComponent::reset()
{
    dirty.exchange (false);
    dirtyArea = {};
}

void RefreshingComponent::markDirty()
{
    dirty.exchange (true);
    dirtyArea = getLocalBounds().toFloat();
}
} // namespace tsy
