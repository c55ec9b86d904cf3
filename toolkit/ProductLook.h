#pragma once

#include "toolkit/PellamLook.h"

namespace trv::gui
{
// The product's look-and-feel: the designer look with the product's own
// fonts and a few drawing changes, added as the toolkit grows.
class Look : public tsy::gui::PellamLook
{
public:
    Look() = default;
    ~Look() override = default;
};
} // namespace trv::gui
