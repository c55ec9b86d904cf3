#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made on the thread that holds a guard, so a test
// can prove that audio-side code allocates nothing.
namespace testing_support
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    // Allocations on this thread since the guard was made.
    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace testing_support
