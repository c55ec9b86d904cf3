#pragma once

// TSY_WIDE_LOOPS marks a function whose loops are built twice: for
// processors with AVX2, eight floats at a time, and for the baseline; the
// loader picks one when the plug-in loads. AVX2 alone, without FMA: every
// product and sum still rounds on its own, so both builds give the same
// floats. The function's callees are inlined into it (flatten), so that they
// are built wide with it.
//
// Sanitizer builds define TRAVULON_BASELINE_LOOPS_ONLY: they run the whole
// suite on the baseline loops, while the optimised build runs the wide ones
// wherever the machine has AVX2.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && defined(__linux__) \
    && ! defined(TRAVULON_BASELINE_LOOPS_ONLY)
    #define TSY_WIDE_LOOPS __attribute__ ((target_clones ("avx2", "default"), flatten))
#else
    #define TSY_WIDE_LOOPS
#endif
