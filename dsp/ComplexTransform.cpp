#include "dsp/ComplexTransform.h"
#include "dsp/WideLoops.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <utility>

namespace trv
{
namespace
{
// The four results of a butterfly.
struct Four
{
    float r0, i0, r1, i1, r2, i2, r3, i3;
};

// The butterfly of four samples a, b, c, d (real and imaginary parts) and
// their three twiddles. Forward, b - d is turned by -i; inverse, by i and
// the twiddles are conjugated.
template <bool inverse>
inline Four butterfly (float ar, float ai, float br, float bi, float cr, float ci, float dr, float di,
                       float w1r, float w1i, float w2r, float w2i, float w3r, float w3i) noexcept
{
    const float apcR = ar + cr, apcI = ai + ci;
    const float amcR = ar - cr, amcI = ai - ci;
    const float bpdR = br + dr, bpdI = bi + di;
    const float bmdR = br - dr, bmdI = bi - di;
    // a - c - i (b - d) and a - c + i (b - d), swapped for the inverse.
    const float minusR = amcR + bmdI, minusI = amcI - bmdR;
    const float plusR = amcR - bmdI, plusI = amcI + bmdR;
    const float u1r = inverse ? plusR : minusR, u1i = inverse ? plusI : minusI;
    const float u3r = inverse ? minusR : plusR, u3i = inverse ? minusI : plusI;
    const float u2r = apcR - bpdR, u2i = apcI - bpdI;
    if (inverse)
    {
        w1i = -w1i;
        w2i = -w2i;
        w3i = -w3i;
    }
    return { apcR + bpdR, apcI + bpdI,
             w1r * u1r - w1i * u1i, w1r * u1i + w1i * u1r,
             w2r * u2r - w2i * u2i, w2r * u2i + w2i * u2r,
             w3r * u3r - w3i * u3i, w3r * u3i + w3i * u3r };
}

template <bool inverse>
void stageOfOne (int quarter, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi,
                 const float* __restrict w) noexcept
{
    // Stride 1: the butterflies' samples follow each other in p, and each
    // writes four samples in a row.
    for (int p = 0; p < quarter; ++p)
    {
        const auto y = butterfly<inverse> (xr[p], xi[p], xr[p + quarter], xi[p + quarter], xr[p + 2 * quarter],
                                           xi[p + 2 * quarter], xr[p + 3 * quarter], xi[p + 3 * quarter], w[p],
                                           w[p + quarter], w[p + 2 * quarter], w[p + 3 * quarter], w[p + 4 * quarter],
                                           w[p + 5 * quarter]);
        yr[4 * p] = y.r0;
        yi[4 * p] = y.i0;
        yr[4 * p + 1] = y.r1;
        yi[4 * p + 1] = y.i1;
        yr[4 * p + 2] = y.r2;
        yi[4 * p + 2] = y.i2;
        yr[4 * p + 3] = y.r3;
        yi[4 * p + 3] = y.i3;
    }
}

template <bool inverse>
void stageOfRuns (int quarter, int stride, const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                  float* __restrict yi, const float* __restrict w) noexcept
{
    // Runs of `stride` samples that share their twiddles; the butterflies'
    // samples are a quarter of the transform apart.
    const int apart = quarter * stride;
    for (int p = 0; p < quarter; ++p)
    {
        const float w1r = w[p], w1i = w[p + quarter], w2r = w[p + 2 * quarter], w2i = w[p + 3 * quarter],
                    w3r = w[p + 4 * quarter], w3i = w[p + 5 * quarter];
        const int in = stride * p, out = 4 * stride * p;
        // No sample is both read and written here: x and y are apart.
#pragma GCC ivdep
        for (int q = 0; q < stride; ++q)
        {
            const auto y = butterfly<inverse> (xr[in + q], xi[in + q], xr[in + q + apart], xi[in + q + apart],
                                               xr[in + q + 2 * apart], xi[in + q + 2 * apart], xr[in + q + 3 * apart],
                                               xi[in + q + 3 * apart], w1r, w1i, w2r, w2i, w3r, w3i);
            yr[out + q] = y.r0;
            yi[out + q] = y.i0;
            yr[out + q + stride] = y.r1;
            yi[out + q + stride] = y.i1;
            yr[out + q + 2 * stride] = y.r2;
            yi[out + q + 2 * stride] = y.i2;
            yr[out + q + 3 * stride] = y.r3;
            yi[out + q + 3 * stride] = y.i3;
        }
    }
}
} // namespace

ComplexTransform::ComplexTransform (int n)
    : size (n),
      work ((size_t) (4 * n))
{
    jassert (n >= 1 && juce::isPowerOfTwo (n));
    int stride = 1;
    for (int length = n; length >= 4; length /= 4, stride *= 4)
    {
        const int quarter = length / 4;
        stages.push_back ({ length, stride, twiddles.size() });
        twiddles.resize (twiddles.size() + (size_t) (6 * quarter));
        float* w = twiddles.data() + stages.back().twiddles;
        for (int p = 0; p < quarter; ++p)
            for (int power = 1; power <= 3; ++power)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * power * p / length;
                w[(2 * power - 2) * quarter + p] = (float) std::cos (angle);
                w[(2 * power - 1) * quarter + p] = (float) std::sin (angle);
            }
        if (length / 4 == 2)
            finalRadix2 = true;
    }
    if (n == 2)
        finalRadix2 = true;
}

void ComplexTransform::radix4 (const Stage& stage, const float* xr, const float* xi, float* yr, float* yi, bool inverse) const noexcept
{
    const int quarter = stage.length / 4;
    const float* w = twiddles.data() + stage.twiddles;
    if (stage.stride == 1)
    {
        if (inverse)
            stageOfOne<true> (quarter, xr, xi, yr, yi, w);
        else
            stageOfOne<false> (quarter, xr, xi, yr, yi, w);
    }
    else if (inverse)
    {
        stageOfRuns<true> (quarter, stage.stride, xr, xi, yr, yi, w);
    }
    else
    {
        stageOfRuns<false> (quarter, stage.stride, xr, xi, yr, yi, w);
    }
}

TSY_WIDE_LOOPS void ComplexTransform::perform (const float* input, float* output, bool inverse) noexcept
{
    const int n = size;
    float* xr = work.data();
    float* xi = xr + n;
    float* yr = xi + n;
    float* yi = yr + n;
    for (int k = 0; k < n; ++k)
    {
        xr[k] = input[2 * k];
        xi[k] = input[2 * k + 1];
    }
    for (const auto& stage : stages)
    {
        radix4 (stage, xr, xi, yr, yi, inverse);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    const float scale = inverse ? 1.0f / (float) n : 1.0f;
    if (finalRadix2)
    {
        // An odd power of two ends in a stage of two-point butterflies:
        // samples half the transform apart, their sum and difference.
        const int half = n / 2;
        for (int q = 0; q < half; ++q)
        {
            const float ar = xr[q], ai = xi[q], br = xr[q + half], bi = xi[q + half];
            output[2 * q] = (ar + br) * scale;
            output[2 * q + 1] = (ai + bi) * scale;
            output[2 * (q + half)] = (ar - br) * scale;
            output[2 * (q + half) + 1] = (ai - bi) * scale;
        }
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        output[2 * k] = xr[k] * scale;
        output[2 * k + 1] = xi[k] * scale;
    }
}
} // namespace trv
