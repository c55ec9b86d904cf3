#pragma once

#include "toolkit/Look.h"

namespace tsy::gui
{
// The shared designer look of the family.
class PellamLook : public tsy::Look
{
public:
    PellamLook() = default;
    ~PellamLook() override = default;
};
} // namespace tsy::gui
