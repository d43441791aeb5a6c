#pragma once

// Counts the allocations made on the calling thread since the program started; the test program
// replaces the global operator new for this.
long allocationsOnThisThread() noexcept;
