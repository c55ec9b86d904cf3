// The reverb's Fourier transform against the direct sum in double precision,
// at every power of two up to beyond what the reverb uses: both directions,
// odd and even powers (the two kinds of last stage), in place.

#include <gtest/gtest.h>

#include "dsp/ComplexTransform.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <vector>

TEST (ComplexTransform, MatchesTheDirectSumAndUndoesItself)
{
    for (int order = 0; order <= 11; ++order)
    {
        const int n = 1 << order;
        SCOPED_TRACE ("size " + std::to_string (n));
        juce::Random random (order);
        std::vector<float> x ((size_t) (2 * n));
        for (auto& s : x)
            s = random.nextFloat() - 0.5f;

        trv::ComplexTransform transform (n);
        std::vector<float> y (x.size());
        transform.perform (x.data(), y.data(), false);

        std::vector<std::complex<double>> turn ((size_t) n);
        for (int k = 0; k < n; ++k)
            turn[(size_t) k] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / n);
        double error = 0.0, energy = 0.0;
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> expected;
            for (int j = 0; j < n; ++j)
                expected += std::complex<double> (x[(size_t) (2 * j)], x[(size_t) (2 * j + 1)]) * turn[(size_t) ((long long) k * j % n)];
            error += std::norm (std::complex<double> (y[(size_t) (2 * k)], y[(size_t) (2 * k + 1)]) - expected);
            energy += std::norm (expected);
        }
        EXPECT_LT (std::sqrt (error / energy), 3.0e-7);

        transform.perform (y.data(), y.data(), true);
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, (double) std::abs (y[i] - x[i]));
        EXPECT_LT (worst, 1.0e-6);
    }
}
