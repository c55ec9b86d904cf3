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

namespace
{
// Each size of partition is this many times the one before, up to the
// largest: longer ones would save little arithmetic and make the steps that
// transform them stand out.
constexpr int growth = 8;
constexpr int largestPartition = 8 * ReverbEngine::latency;

// The input is scaled down by this power of two before it is transformed, and
// the output back up after, which changes no bit of either: the transforms
// and the sums over the partitions add up to millions of terms, and an input
// near the largest float would otherwise overflow there and leave infinities
// in the engine's memory, where the convolution itself is finite.
constexpr float headroom = 0x1p-40f;

struct SegmentPlan
{
    int size, start, partitions;
};

// The partitions for a response of the given length. A segment of length M
// starts 2M - 2 * latency samples into the response: its input's partition
// is complete M - latency samples after its first sample arrived, its work
// takes the next M / latency steps, and its output is due just then. A
// longer size is taken only where the response holds a whole partition of it.
std::vector<SegmentPlan> planSegments (int responseSize)
{
    std::vector<SegmentPlan> plan;
    int size = ReverbEngine::latency;
    int start = 0;
    for (;;)
    {
        const int next = size * growth;
        const int nextStart = 2 * next - 2 * ReverbEngine::latency;
        if (next > largestPartition || responseSize - nextStart < next)
        {
            plan.push_back ({ size, start, juce::jmax (1, (responseSize - start + size - 1) / size) });
            return plan;
        }
        plan.push_back ({ size, start, (nextStart - start) / size });
        start = nextStart;
        size = next;
    }
}

} // namespace

ReverbEngine::Segment::Segment (int partitionSize, int firstSample, int partitionCount)
    : size (partitionSize),
      start (firstSample),
      partitions (partitionCount),
      steps (partitionSize / latency),
      bins (partitionSize + 1),
      fft (juce::roundToInt (std::log2 (partitionSize))),
      twiddleRe ((size_t) (partitionSize + 1)),
      twiddleIm ((size_t) (partitionSize + 1)),
      impulse ((size_t) partitionCount * (size_t) (2 * (partitionSize + 1))),
      history ((size_t) partitionCount * (size_t) (2 * (partitionSize + 1))),
      sum ((size_t) (2 * (partitionSize + 1))),
      output ((size_t) partitionSize)
{
    for (int k = 0; k <= partitionSize; ++k)
    {
        const double angle = -juce::MathConstants<double>::pi * k / partitionSize;
        twiddleRe[(size_t) k] = (float) std::cos (angle);
        twiddleIm[(size_t) k] = (float) std::sin (angle);
    }
}

ReverbEngine::ReverbEngine (double rate, int responseSize)
    : sampleRate (rate),
      impulseSize (responseSize),
      latest ((size_t) latency)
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

std::vector<std::pair<int, int>> ReverbEngine::getPartitioning() const
{
    std::vector<std::pair<int, int>> result;
    for (const auto& s : segments)
        result.emplace_back (s->size, s->partitions);
    return result;
}

std::unique_ptr<ReverbEngine> ReverbEngine::build (const ReverbResponse& response, double rate,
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

    std::unique_ptr<ReverbEngine> engine (new ReverbEngine (rate, (int) scaled.size()));
    auto& e = *engine;
    const auto plan = planSegments ((int) scaled.size());
    const int longest = plan.back().size;
    e.ring.resize ((size_t) juce::nextPowerOfTwo (2 * longest));
    e.window.resize ((size_t) (2 * longest));
    e.transform.resize ((size_t) (2 * longest));

    for (const auto& segment : plan)
    {
        e.segments.push_back (std::make_unique<Segment> (segment.size, segment.start, segment.partitions));
        auto& s = *e.segments.back();
        for (int p = 0; p < s.partitions; ++p)
        {
            if (stopAsked (shouldStop))
                return nullptr;

            // A partition of the response, followed by as many zeros, so
            // that the circular convolution of a window of two input
            // partitions holds the linear one in its second half.
            std::fill (e.window.begin(), e.window.begin() + 2 * s.size, 0.0f);
            const int first = s.start + p * s.size;
            const int count = juce::jlimit (0, s.size, (int) scaled.size() - first);
            juce::FloatVectorOperations::copy (e.window.data(), scaled.data() + first, count);
            e.transformInto (s, s.spectrum (s.impulse, p));
        }
    }
    e.reset();
    return engine;
}

void ReverbEngine::transformInto (Segment& s, float* destination) noexcept
{
    using Complex = juce::dsp::Complex<float>;
    s.fft.perform (reinterpret_cast<const Complex*> (window.data()), reinterpret_cast<Complex*> (transform.data()), false);

    // Z = E + iO, E and O the spectra of the even and the odd samples; the
    // spectrum of the whole is E + W^k O, and E and O come from Z at k and
    // at size - k.
    const float* z = transform.data();
    float* re = destination;
    float* im = destination + s.bins;
    const int n = s.size;
    for (int k = 0; k <= n; ++k)
    {
        const int a = k < n ? k : 0;
        const int b = k > 0 ? n - k : 0;
        // Halved before they are added, so that the largest floats do not
        // overflow where the whole transform would not.
        const float zr = 0.5f * z[2 * a], zi = 0.5f * z[2 * a + 1];
        const float cr = 0.5f * z[2 * b], ci = -0.5f * z[2 * b + 1]; // conj (Z[size - k]) / 2
        const float er = zr + cr, ei = zi + ci;
        const float or_ = zi - ci, oi = cr - zr; // (Z - conj) / 2i
        const float wr = s.twiddleRe[(size_t) k], wi = s.twiddleIm[(size_t) k];
        re[k] = er + (wr * or_ - wi * oi);
        im[k] = ei + (wr * oi + wi * or_);
    }
}

void ReverbEngine::transformBack (Segment& s, const float* sum) noexcept
{
    // E and O again from the spectrum at k and at size - k, and Z = E + iO
    // transformed back gives the even samples as its real parts and the odd
    // ones as its imaginary parts.
    const float* re = sum;
    const float* im = sum + s.bins;
    float* z = transform.data();
    const int n = s.size;
    for (int k = 0; k < n; ++k)
    {
        const float xr = 0.5f * re[k], xi = 0.5f * im[k];
        const float cr = 0.5f * re[n - k], ci = -0.5f * im[n - k];
        const float er = xr + cr, ei = xi + ci;
        // (X - conj) / 2 divided by W^k: times its conjugate.
        const float dr = xr - cr, di = xi - ci;
        const float wr = s.twiddleRe[(size_t) k], wi = -s.twiddleIm[(size_t) k];
        const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
        z[2 * k] = er - oi;
        z[2 * k + 1] = ei + or_;
    }
    using Complex = juce::dsp::Complex<float>;
    s.fft.perform (reinterpret_cast<const Complex*> (transform.data()), reinterpret_cast<Complex*> (window.data()), true);
}

void ReverbEngine::reset() noexcept
{
    // Input spectra not written since the reset are never read (heard counts
    // them), and input from before it reads as silence, so neither the
    // spectra nor the input need clearing.
    for (auto& s : segments)
    {
        s->heard = 0;
        s->summing = false;
        s->outputReady = false;
    }
    std::fill (latest.begin(), latest.end(), 0.0f);
    filled = 0;
    stepsSinceReset = 0;
    inputSinceReset = 0;
}

void ReverbEngine::copyRecentInput (float* destination, int count) noexcept
{
    const int silent = (int) juce::jmax (0LL, (long long) count - inputSinceReset);
    juce::FloatVectorOperations::clear (destination, silent);
    const int mask = (int) ring.size() - 1;
    int from = (ringPosition - (count - silent)) & mask;
    for (int i = silent; i < count;)
    {
        const int run = juce::jmin (count - i, (int) ring.size() - from);
        juce::FloatVectorOperations::copy (destination + i, ring.data() + from, run);
        i += run;
        from = 0;
    }
}

void ReverbEngine::process (const float* input, float* output, int numSamples) noexcept
{
    const int mask = (int) ring.size() - 1;
    for (int done = 0; done < numSamples;)
    {
        const int take = juce::jmin (numSamples - done, latency - filled, (int) ring.size() - ringPosition);
        juce::FloatVectorOperations::copy (output + done, latest.data() + filled, take);
        juce::FloatVectorOperations::copy (ring.data() + ringPosition, input + done, take);
        ringPosition = (ringPosition + take) & mask;
        inputSinceReset += take;
        filled += take;
        done += take;
        if (filled == latency)
        {
            step();
            filled = 0;
        }
    }
}

void ReverbEngine::step() noexcept
{
    std::fill (latest.begin(), latest.end(), 0.0f);
    for (auto& s : segments)
    {
        advance (*s, stepsSinceReset % s->steps);
        if (s->outputReady)
        {
            juce::FloatVectorOperations::add (latest.data(), s->output.data() + s->readPosition, latency);
            s->readPosition += latency;
        }
    }
    const int cycle = segments.back()->steps;
    stepsSinceReset = stepsSinceReset + 1 < cycle ? stepsSinceReset + 1 : 0;
}

void ReverbEngine::advance (Segment& s, int cycleStep) noexcept
{
    const int size = 2 * s.size;
    if (cycleStep == 0)
    {
        // The input's latest partition is complete: its spectrum, from a
        // window of it and the one before.
        copyRecentInput (window.data(), size);
        juce::FloatVectorOperations::multiply (window.data(), headroom, size);
        s.newest = s.newest + 1 < s.partitions ? s.newest + 1 : 0;
        s.heard = juce::jmin (s.heard + 1, s.partitions);
        transformInto (s, s.spectrum (s.history, s.newest));
        std::fill (s.sum.begin(), s.sum.end(), 0.0f);
        s.summing = true;
    }
    if (! s.summing)
        return; // the cycle began before a reset

    // The sum over partitions of the input p partitions ago times the
    // response's partition p, a range of bins at each step between the
    // transforms (all of them at once where there are no steps between).
    const int between = s.steps - 2;
    const int share = between > 0 ? cycleStep - 1 : (cycleStep == 0 ? 0 : -1);
    const int shares = juce::jmax (1, between);
    if (share >= 0 && share < shares)
    {
        const int from = (int) ((long long) s.bins * share / shares);
        const int to = (int) ((long long) s.bins * (share + 1) / shares);
        const int count = to - from;
        float* sumRe = s.sum.data() + from;
        float* sumIm = s.sum.data() + s.bins + from;
        int slot = s.newest;
        for (int p = 0; p < s.heard; ++p)
        {
            const float* x = s.spectrum (s.history, slot);
            const float* h = s.spectrum (s.impulse, p);
            const float *xRe = x + from, *xIm = x + s.bins + from;
            const float *hRe = h + from, *hIm = h + s.bins + from;
            juce::FloatVectorOperations::addWithMultiply (sumRe, xRe, hRe, count);
            juce::FloatVectorOperations::subtractWithMultiply (sumRe, xIm, hIm, count);
            juce::FloatVectorOperations::addWithMultiply (sumIm, xRe, hIm, count);
            juce::FloatVectorOperations::addWithMultiply (sumIm, xIm, hRe, count);
            slot = slot > 0 ? slot - 1 : s.partitions - 1;
        }
    }

    if (cycleStep != s.steps - 1)
        return;

    // The second half of the circular convolution is the linear one.
    transformBack (s, s.sum.data());
    juce::FloatVectorOperations::copyWithMultiply (s.output.data(), window.data() + s.size, 1.0f / headroom, s.size);
    s.summing = false;
    s.outputReady = true;
    s.readPosition = 0;
}
} // namespace trv
