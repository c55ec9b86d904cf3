#pragma once

#include <cstddef>
#include <vector>

namespace trv
{
// The discrete Fourier transform of a power-of-two number of complex
// samples, for the reverb's convolutions, whose transforms were half of
// their cost with JUCE's own transform (which, without a vendor's library,
// does one sample at a time).
//
// Stockham's self-sorting form, four-point butterflies (and one two-point
// stage for an odd power of two), on the real and the imaginary parts kept
// apart: every stage reads and writes runs of samples in order, with the
// stage's twiddle factors laid out beside them, so that the compiler does
// each stage several samples at a time. Each sample goes through the same
// operations in the same order however many the processor does at once, so
// the result is the same bits in the wide and the baseline build of its
// loops.
//
// Built off the audio thread; perform neither allocates nor waits. One
// object transforms one thing at a time: it keeps its work space.
class ComplexTransform
{
public:
    // size: a power of two, at least 1.
    explicit ComplexTransform (int size);

    // X[k] = sum over n of x[n] e^(-2 pi i k n / size), or with e^(+...)
    // and divided by size when inverse, so that the inverse undoes the
    // forward transform. Both hold size complex samples, real and imaginary
    // parts interleaved; they may be the same.
    void perform (const float* input, float* output, bool inverse) noexcept;

private:
    // One stage of four-point butterflies: `length` samples apart in
    // groups of `stride`, and their twiddles (w, w^2, w^3 for each of the
    // quarter of the samples, real and imaginary parts) at `twiddles`.
    struct Stage
    {
        int length, stride;
        std::size_t twiddles;
    };

    void radix4 (const Stage& stage, const float* xr, const float* xi, float* yr, float* yi, bool inverse) const noexcept;

    const int size;
    std::vector<Stage> stages;
    bool finalRadix2 = false;
    std::vector<float> twiddles;
    std::vector<float> work; // two sets of size real and size imaginary parts
};
} // namespace trv
