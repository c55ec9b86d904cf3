#pragma once

#include <cstdint>
#include <cstring>

namespace tsy::dsp
{
// c ? a : b on the bits of the two floats. The compiler turns a choice of
// floats that are then multiplied or divided into a branch around that
// arithmetic (which may trap, to it), and a loop with a branch does not
// vectorise; a mask of bits does.
inline float chooseFloat (bool c, float a, float b) noexcept
{
    std::uint32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (float));
    std::memcpy (&ib, &b, sizeof (float));
    const std::uint32_t mask = 0u - (std::uint32_t) c;
    const std::uint32_t bits = (ia & mask) | (ib & ~mask);
    float r;
    std::memcpy (&r, &bits, sizeof (float));
    return r;
}
} // namespace tsy::dsp
