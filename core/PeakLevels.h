#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace trv
{
// Per-channel peak magnitudes shared between the audio thread, which raises
// them, and the editor, which reads and resets them. The entries live in a
// fixed array, so a new channel count (set in the audio preparation) never
// moves or frees memory that the editor may be reading.
class PeakLevels
{
public:
    // More than any accepted bus layout has channels.
    static constexpr std::size_t capacity = 64;

    // Entries added read 0; entries kept keep their values.
    void resize (std::size_t n) noexcept
    {
        n = std::min (n, capacity);
        const auto old = count.load();
        for (auto i = old; i < n; ++i)
            levels[i].store (0.0f);
        count.store (n);
    }

    std::size_t size() const noexcept { return count.load(); }

    // Raises entry i to at least the magnitude given.
    void raise (std::size_t i, float magnitude) noexcept
    {
        if (i >= capacity)
            return;
        auto& level = levels[i];
        auto current = level.load();
        while (magnitude > current && ! level.compare_exchange_weak (current, magnitude)) {}
    }

    // Reads entry i and sets it to 0 in one step.
    float readAndReset (std::size_t i) noexcept { return i < capacity ? levels[i].exchange (0.0f) : 0.0f; }

private:
    std::array<std::atomic<float>, capacity> levels {};
    std::atomic<std::size_t> count { 0 };
};
} // namespace trv
