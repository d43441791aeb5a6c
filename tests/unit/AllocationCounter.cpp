/*
 * Replaces the global operator new and delete with malloc and free, and counts each request in a
 * thread-local counter, failed ones included.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocationCount = 0;
}

long allocationsOnThisThread() noexcept { return allocationCount; }

void* operator new (std::size_t size)
{
    ++allocationCount;
    // malloc may return null for zero bytes, which would throw here without any failure.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}

void operator delete (void* memory) noexcept              { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
