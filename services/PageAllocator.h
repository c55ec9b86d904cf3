#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/mman.h>
#endif

namespace tsy
{
// Hands out large blocks straight from the system, so that freeing one gives
// its memory back at once. The C library's allocator keeps freed blocks for
// reuse on the thread that freed them, and the reverbs' responses and
// engines, tens of megabytes each, and the files they were read from would
// otherwise stay resident after the reverbs have gone. Small blocks come from
// the usual allocator.
template <typename T>
struct PageAllocator
{
    using value_type = T;

    static constexpr std::size_t systemBlockBytes = 256 * 1024;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #ifdef MAP_POPULATE
    // A block's pages are made in one call rather than one fault at a time,
    // which many workers taking pages at once would queue on.
    static constexpr int pageFlags = MAP_POPULATE;
 #else
    static constexpr int pageFlags = 0;
 #endif
#endif

    PageAllocator() noexcept = default;
    template <typename U>
    PageAllocator (const PageAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        if (n * sizeof (T) >= systemBlockBytes)
        {
            void* block = mmap (nullptr, n * sizeof (T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | pageFlags, -1, 0);
            if (block == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T*> (block);
        }
#endif
        return std::allocator<T>().allocate (n);
    }

    void deallocate (T* p, std::size_t n) noexcept
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        if (n * sizeof (T) >= systemBlockBytes)
        {
            munmap (p, n * sizeof (T));
            return;
        }
#endif
        std::allocator<T>().deallocate (p, n);
    }

    // Elements made without a value are left as they come: a block is filled
    // by whoever asked for it, and clearing it first would cost as much again.
    template <typename U>
    void construct (U* p) noexcept (std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*> (p)) U;
    }
    template <typename U, typename... Args>
    void construct (U* p, Args&&... args)
    {
        ::new (static_cast<void*> (p)) U (std::forward<Args> (args)...);
    }

    template <typename U>
    bool operator== (const PageAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const PageAllocator<U>&) const noexcept
    {
        return false;
    }
};

// Samples and bytes whose memory goes back to the system when they go.
using PageSamples = std::vector<float, PageAllocator<float>>;
using PageBytes = std::vector<char, PageAllocator<char>>;
} // namespace tsy
