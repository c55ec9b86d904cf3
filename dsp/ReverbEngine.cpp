#include "dsp/ReverbEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>

namespace trv
{
namespace
{
std::atomic<int> liveEngines { 0 };

bool stopAsked (const std::function<bool()>& shouldStop)
{
    return shouldStop != nullptr && shouldStop();
}

// The response at another rate, through JUCE's resampler, in pieces so that a
// stop is heard within one of them. Empty when stopped.
tsy::PageSamples resample (const tsy::PageSamples& response, double from, double to, const std::function<bool()>& shouldStop)
{
    const double ratio = from / to;
    const int length = juce::roundToInt (juce::jmax (1.0, (double) response.size() / ratio));

    // The source only reads the response.
    float* source[] = { const_cast<float*> (response.data()) };
    juce::AudioBuffer<float> sourceBuffer (source, 1, (int) response.size());
    juce::MemoryAudioSource memory (sourceBuffer, false);
    juce::ResamplingAudioSource resampler (&memory, false, 1);
    // Prepared for the pieces, so that its own buffer holds one of them, not
    // the whole response.
    constexpr int piece = 1 << 14;
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (piece, from);

    tsy::PageSamples result ((size_t) length);
    float* target[] = { result.data() };
    juce::AudioBuffer<float> targetBuffer (target, 1, length);
    for (int start = 0; start < length; start += piece)
    {
        if (stopAsked (shouldStop))
            return {};
        resampler.getNextAudioBlock ({ &targetBuffer, start, juce::jmin (piece, length - start) });
    }
    return result;
}

// Scales the response so that its energy is 1/64, which keeps the reverb's
// loudness alike whatever file it plays; a response of next to no energy is
// left as it is.
void normalise (tsy::PageSamples& response)
{
    float energy = 0.0f;
    for (const auto s : response)
        energy += s * s;
    if (energy >= 1.0e-8f)
        juce::FloatVectorOperations::multiply (response.data(), 0.125f / std::sqrt (energy), (int) response.size());
}
} // namespace

ReverbResponse makeReverbResponse (const tsy::PageSamples& decoded, double sampleRate)
{
    ReverbResponse result;
    result.sampleRate = sampleRate;
    if (decoded.empty())
    {
        result.samples.assign (1, 1.0f);
        return result;
    }

    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    const auto* first = decoded.data();
    const auto* end = first + decoded.size();
    const auto loud = [threshold] (float s) { return std::abs (s) >= threshold; };
    const auto* begin = std::find_if (first, end, loud);
    if (begin == end)
    {
        result.samples.assign (1, 0.0f);
        return result;
    }
    const auto* last = std::find_if (std::make_reverse_iterator (end), std::make_reverse_iterator (begin), loud).base();
    result.samples.assign (begin, last);
    return result;
}

int reverbPartitionFor (int blockSize) noexcept
{
    return juce::nextPowerOfTwo (juce::jmax (1024, blockSize));
}

ReverbEngine::ReverbEngine (double rate, int partitionSize, int responseSize)
    : sampleRate (rate),
      partition (partitionSize),
      impulseSize (responseSize),
      partitions (juce::jmax (1, (responseSize + partitionSize - 1) / partitionSize)),
      spectrumFloats (2 * (partitionSize + 1)),
      fft (juce::roundToInt (std::log2 (2 * partitionSize))),
      impulse ((size_t) partitions * (size_t) spectrumFloats),
      history ((size_t) partitions * (size_t) spectrumFloats),
      sum ((size_t) spectrumFloats),
      window ((size_t) (2 * partitionSize)),
      transform ((size_t) (4 * partitionSize)),
      latest ((size_t) partitionSize)
{
    ++liveEngines;
}

ReverbEngine::~ReverbEngine()
{
    --liveEngines;
}

int ReverbEngine::getLiveCount() noexcept
{
    return liveEngines.load();
}

std::unique_ptr<ReverbEngine> ReverbEngine::build (const ReverbResponse& response, double rate, int partitionSize,
                                                   const std::function<bool()>& shouldStop)
{
    const juce::ScopedNoDenormals noDenormals;

    tsy::PageSamples scaled;
    if (juce::approximatelyEqual (response.sampleRate, rate))
    {
        scaled = response.samples;
    }
    else
    {
        scaled = resample (response.samples, response.sampleRate, rate, shouldStop);
        if (scaled.empty())
            return nullptr;
    }
    normalise (scaled);

    std::unique_ptr<ReverbEngine> engine (new ReverbEngine (rate, partitionSize, (int) scaled.size()));
    auto& e = *engine;
    for (int p = 0; p < e.partitions; ++p)
    {
        if (stopAsked (shouldStop))
            return nullptr;

        // A partition of the response, followed by as many zeros, so that
        // the circular convolution of a window of two input partitions holds
        // the linear one in its second half.
        std::fill (e.transform.begin(), e.transform.end(), 0.0f);
        const int start = p * partitionSize;
        const int count = juce::jmin (partitionSize, (int) scaled.size() - start);
        juce::FloatVectorOperations::copy (e.transform.data(), scaled.data() + start, count);
        e.transformInto (e.spectrum (e.impulse, p));
    }
    e.reset();
    return engine;
}

void ReverbEngine::transformInto (float* destination) noexcept
{
    fft.performRealOnlyForwardTransform (transform.data(), true);
    const int bins = partition + 1;
    for (int k = 0; k < bins; ++k)
    {
        destination[k] = transform[(size_t) (2 * k)];
        destination[bins + k] = transform[(size_t) (2 * k + 1)];
    }
}

void ReverbEngine::reset() noexcept
{
    // Spectra not written since the reset are never read (heard counts
    // them), so the history needs no clearing.
    std::fill (window.begin(), window.end(), 0.0f);
    std::fill (latest.begin(), latest.end(), 0.0f);
    filled = 0;
    heard = 0;
}

void ReverbEngine::process (const float* input, float* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int take = juce::jmin (numSamples - done, partition - filled);
        juce::FloatVectorOperations::copy (output + done, latest.data() + filled, take);
        juce::FloatVectorOperations::copy (window.data() + partition + filled, input + done, take);
        filled += take;
        done += take;
        if (filled == partition)
        {
            convolvePartition();
            filled = 0;
        }
    }
}

void ReverbEngine::convolvePartition() noexcept
{
    const int bins = partition + 1;
    const int size = 2 * partition;

    std::fill (transform.begin() + size, transform.end(), 0.0f);
    juce::FloatVectorOperations::copy (transform.data(), window.data(), size);
    newest = newest + 1 < partitions ? newest + 1 : 0;
    heard = juce::jmin (heard + 1, partitions);
    transformInto (spectrum (history, newest));

    // The sum over partitions of the input p partitions ago times the
    // response's partition p.
    std::fill (sum.begin(), sum.end(), 0.0f);
    float* sumRe = sum.data();
    float* sumIm = sum.data() + bins;
    int slot = newest;
    for (int p = 0; p < heard; ++p)
    {
        const float* x = spectrum (history, slot);
        const float* h = spectrum (impulse, p);
        juce::FloatVectorOperations::addWithMultiply (sumRe, x, h, bins);
        juce::FloatVectorOperations::subtractWithMultiply (sumRe, x + bins, h + bins, bins);
        juce::FloatVectorOperations::addWithMultiply (sumIm, x, h + bins, bins);
        juce::FloatVectorOperations::addWithMultiply (sumIm, x + bins, h, bins);
        slot = slot > 0 ? slot - 1 : partitions - 1;
    }

    // Back to a full, conjugate-symmetric spectrum of a real signal.
    for (int k = 0; k < bins; ++k)
    {
        transform[(size_t) (2 * k)] = sumRe[k];
        transform[(size_t) (2 * k + 1)] = sumIm[k];
    }
    transform[1] = 0.0f;
    transform[(size_t) (2 * partition + 1)] = 0.0f;
    for (int k = bins; k < size; ++k)
    {
        transform[(size_t) (2 * k)] = sumRe[size - k];
        transform[(size_t) (2 * k + 1)] = -sumIm[size - k];
    }
    fft.performRealOnlyInverseTransform (transform.data());

    juce::FloatVectorOperations::copy (latest.data(), transform.data() + partition, partition);
    juce::FloatVectorOperations::copy (window.data(), window.data() + partition, partition);
}
} // namespace trv
