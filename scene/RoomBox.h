#pragma once

namespace trv
{
// An axis-aligned box in room coordinates. The maxima of y and z stand before
// their minima; code that fills a box by position relies on this order.
struct RoomBox
{
    float xMin, xMax, yMax, yMin, zMax, zMin;
};
} // namespace trv
