#include "toolkit/RefreshingComponent.h"

namespace tsy
{
bool RefreshingComponent::reset()
{
    const bool wasDirty = dirty.exchange (false);
    dirtyArea = {};
    return wasDirty;
}

void RefreshingComponent::markDirty()
{
    dirty.store (true);
    dirtyArea = getLocalBounds().toFloat();
}
} // namespace tsy
