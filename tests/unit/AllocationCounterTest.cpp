/*
 * Checks that a guard counts a real allocation but not a push_back into reserved storage.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AllocationCounter.h"

TEST (AllocationCounter, CountsOnlyWhileTheGuardLives)
{
    std::vector<int> reserved;
    // Reserved before the guard, so push_back needs no memory.
    reserved.reserve (16);
    {
        testing_support::ScopedAllocationCounter counter;
        reserved.push_back (1);
        EXPECT_EQ (counter.count(), 0u);
        auto p = std::make_unique<int> (3);
        EXPECT_EQ (counter.count(), 1u);
    }
    auto q = std::make_unique<int> (4);
    SUCCEED();
}
