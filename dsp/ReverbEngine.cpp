#include "dsp/ReverbEngine.h"

#include "dsp/WideLoops.h"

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
// The partitions after the head: long ones and, for a very long response,
// the longest, which read its spectra four times less often. Ten seconds at
// 192 kHz hold about 30 MB of spectra, more than a processor's caches, and
// that memory, not the arithmetic, is what their sums wait for. The longest
// partitions' longer transforms cost more than that saves until a response
// would hold about 90 long partitions (measured), so shorter ones keep two
// sizes.
constexpr int longPartition = 8 * ReverbEngine::latency;
constexpr int longestPartition = 4 * longPartition;
constexpr int longPartitionsBeforeLongest = 96;
// At most this many adjacent columns of a split transform are a piece
// together, so that every memory line they read or write serves them all.
constexpr int widestColumnGroup = 8;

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

// The partitions for a response of the given length. The input that a
// partition of size M, o samples into the response, is multiplied with is
// complete at the end of a step, and the output that it gives is due
// latency + o - M samples later: the time for the work after the input.
// It is at least a step, so that no block has to do a cycle's transforms
// at once, and at most M, one cycle. So the head is cut into partitions of
// one step (due a step after their input), the rest into long ones from
// long + 2 * latency on (due 6 of their 16 steps after, time enough to
// spread their transforms; a later start would cost more short
// partitions), taken only where the response holds a whole one. A response
// that would hold longPartitionsBeforeLongest long ones is cut into the
// longest from 5 long ones on (due 38 of their 64 steps after: their
// transforms are four times as long, and most of a cycle's work). No size
// between the head's and the long ones: its transforms would cost more
// than the sums over the short partitions that it saves.
std::vector<SegmentPlan> planSegments (int responseSize)
{
    constexpr int longStart = longPartition + 2 * ReverbEngine::latency;
    const auto partitionsFrom = [responseSize] (int size, int start) {
        return juce::jmax (1, (responseSize - start + size - 1) / size);
    };
    if (responseSize - longStart < longPartition)
        return { { ReverbEngine::stepLength, 0, partitionsFrom (ReverbEngine::stepLength, 0) } };

    std::vector<SegmentPlan> plan { { ReverbEngine::stepLength, 0, longStart / ReverbEngine::stepLength } };
    if (partitionsFrom (longPartition, longStart) < longPartitionsBeforeLongest)
    {
        plan.push_back ({ longPartition, longStart, partitionsFrom (longPartition, longStart) });
        return plan;
    }
    constexpr int longestStart = longStart + 5 * longPartition;
    plan.push_back ({ longPartition, longStart, 5 });
    plan.push_back ({ longestPartition, longestStart, partitionsFrom (longestPartition, longestStart) });
    return plan;
}

} // namespace

namespace
{
// Costs in multiply-adds of one frequency of one partition, roughly; a
// transform of m complex samples, m a power of two, as m log2 m / 2 of them.
long long transformCost (int m)
{
    return (long long) m * juce::findHighestSetBit ((juce::uint32) m) / 2;
}

// How a segment's long transforms are split: rows of that many columns.
int rowsFor (int partitionSize)
{
    return 1 << (juce::roundToInt (std::log2 (partitionSize)) / 2);
}

// The cost of a piece of a cycle's work: about what 32 of its samples bring,
// so that even short blocks do their share and no piece stands out.
long long pieceCost (int partitionSize, int partitions)
{
    const int bins = partitionSize + 1;
    const int rows = rowsFor (partitionSize), columns = partitionSize / rows;
    const long long older = (long long) (partitions - 1) * bins;
    const long long rest = partitionSize == ReverbEngine::stepLength
                               ? 2 * transformCost (partitionSize) + 3LL * bins
                               : 2 * (columns * transformCost (rows) + rows * transformCost (columns)) + 3LL * bins;
    return juce::jmax (1LL, (older + rest) * 32 / partitionSize);
}

// The frequencies of a piece that costs perBin a frequency, in whole vectors.
int binsFor (long long cost, long long perBin, int bins)
{
    const auto count = (cost / juce::jmax (1LL, perBin) + 15) / 16 * 16;
    return (int) juce::jlimit (16LL, (long long) bins, count);
}

int bandFor (int partitionSize, int partitions)
{
    return binsFor (pieceCost (partitionSize, partitions), partitions - 1, partitionSize + 1);
}

// The cost due by the end of each step of a cycle of `cost` that does it in
// proportion to weights (one a step), except that before its input is
// complete, at the end of step inputSteps, it may do no more than
// costWithoutInput: then the steps before do that much and the steps after
// the rest, each part still in proportion to its weights. No weight at all
// spreads evenly.
std::vector<long long> spreadOverSteps (const std::vector<long long>& weights, long long cost, long long costWithoutInput,
                                        int inputSteps)
{
    const auto steps = weights.size();
    long long total = 0;
    for (const auto w : weights)
        total += w;
    std::vector<double> done (steps + 1, 0.0); // the share of the weights by the end of each step
    for (size_t j = 0; j < steps; ++j)
        done[j + 1] = total > 0 ? done[j] + (double) weights[j] / (double) total : (double) (j + 1) / (double) steps;
    done.back() = 1.0;

    // The shares of the steps up to the input's end and of those after,
    // each part scaled to what it does.
    const auto atInput = (size_t) inputSteps;
    const double beforeInput = juce::jmin (done[atInput], (double) costWithoutInput / (double) cost);
    const auto partOf = [&] (size_t j, size_t first, size_t end) {
        const double span = done[end] - done[first];
        return span > 0.0 ? (done[j] - done[first]) / span : (double) (j - first) / (double) (end - first);
    };
    std::vector<long long> due (steps + 1, 0);
    for (size_t j = 1; j <= steps; ++j)
    {
        const double share = j <= atInput ? beforeInput * partOf (j, 0, atInput)
                                           : beforeInput + (1.0 - beforeInput) * partOf (j, atInput, steps);
        due[j] = (long long) (share * (double) cost);
    }
    due.back() = cost;
    return due;
}

// Calls f (band, first bin in it, first bin, count) for the runs of [from, to)
// in each band.
template <typename F>
void forBands (int bandSize, int from, int to, F&& f)
{
    for (int k = from; k < to;)
    {
        const int b = k / bandSize;
        const int end = juce::jmin (to, (b + 1) * bandSize);
        f (b, k - b * bandSize, k, end - k);
        k = end;
    }
}
} // namespace

ReverbEngine::Segment::Segment (int partitionSize, int firstSample, int partitionCount)
    : size (partitionSize),
      start (firstSample),
      partitions (partitionCount),
      steps (partitionSize / stepLength),
      inputSteps (steps - (latency + firstSample - partitionSize) / stepLength),
      bins (partitionSize + 1),
      fft (partitionSize),
      twiddleRe ((size_t) (partitionSize + 1)),
      twiddleIm ((size_t) (partitionSize + 1)),
      bandSize (bandFor (partitionSize, partitionCount)),
      bands ((partitionSize + bandSize) / bandSize),
      impulse ((size_t) bands * (size_t) partitionCount * (size_t) (2 * bandSize)),
      history ((size_t) bands * (size_t) partitionCount * (size_t) (2 * bandSize)),
      sum ((size_t) (2 * (partitionSize + 1))),
      output ((size_t) partitionSize),
      nextOutput ((size_t) partitionSize)
{
    for (int k = 0; k <= partitionSize; ++k)
    {
        const double angle = -juce::MathConstants<double>::pi * k / partitionSize;
        twiddleRe[(size_t) k] = (float) std::cos (angle);
        twiddleIm[(size_t) k] = (float) std::sin (angle);
    }
    jassert (inputSteps >= 0 && inputSteps < steps);
    if (steps < 2)
        return;

    rows = rowsFor (partitionSize);
    columns = partitionSize / rows;
    columnFft = std::make_unique<ComplexTransform> (rows);
    rowFft = std::make_unique<ComplexTransform> (columns);
    gridTwiddle.resize ((size_t) (2 * partitionSize));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
        {
            const double angle = -2.0 * juce::MathConstants<double>::pi * (double) c * (double) r / partitionSize;
            const auto at = (size_t) (2 * (r * columns + c));
            gridTwiddle[at] = (float) std::cos (angle);
            gridTwiddle[at + 1] = (float) std::sin (angle);
        }
    grid.resize ((size_t) (2 * partitionSize));
    spectrumWork.resize ((size_t) (2 * partitionSize));
    // As many adjacent columns as fit in a piece's share of the work.
    const long long share = pieceCost (partitionSize, partitionCount);
    while (columnGroup < widestColumnGroup && 2 * columnGroup * transformCost (rows) <= share)
        columnGroup *= 2;
    line.resize ((size_t) (2 * juce::jmax (rows * columnGroup, columns)));
    lineOut.resize (line.size());
}

long long ReverbEngine::Segment::dueAt (int position) const noexcept
{
    const int step = position / stepLength, into = position % stepLength;
    if (into == 0)
        return dueBySteps[(size_t) step];
    return dueBySteps[(size_t) step] + dueIn (step) * into / stepLength;
}

void ReverbEngine::planPieces (Segment& s)
{
    const long long budget = pieceCost (s.size, s.partitions);
    const auto chunk = [&s, budget] (long long perBin) { return binsFor (budget, perBin, s.bins); };

    long long at = 0;
    const auto add = [&s, &at] (Task task, int from, int to, long long cost) {
        s.pieces.push_back ({ task, from, to, at });
        at += cost;
    };
    const auto addRanges = [&add] (Task task, int end, int step, long long perBin) {
        for (int from = 0; from < end; from += step)
            add (task, from, juce::jmin (end, from + step), perBin * (juce::jmin (end, from + step) - from));
    };

    addRanges (Task::olderSums, s.bins, s.bandSize, s.partitions - 1);
    const long long beforeInput = at;
    if (s.steps == 1)
    {
        // A step's transforms are short enough to be a piece each.
        add (Task::forwardWhole, 0, 0, transformCost (s.size) + s.bins);
        addRanges (Task::newestProduct, s.bins, chunk (1), 1);
        add (Task::inverseWhole, 0, 0, transformCost (s.size) + s.bins);
    }
    else
    {
        for (int c = 0; c < s.columns; c += s.columnGroup)
            add (Task::forwardColumn, c, c + s.columnGroup, s.columnGroup * transformCost (s.rows));
        for (int r = 0; r < s.rows; ++r)
            add (Task::forwardRow, r, r + 1, transformCost (s.columns));
        addRanges (Task::untangle, s.bins, chunk (1), 1);
        addRanges (Task::newestProduct, s.bins, chunk (1), 1);
        addRanges (Task::untangleBack, s.size, chunk (1), 1);
        for (int c = 0; c < s.columns; c += s.columnGroup)
            add (Task::inverseColumn, c, c + s.columnGroup, s.columnGroup * transformCost (s.rows));
        for (int r = 0; r < s.rows; ++r)
            add (Task::inverseRow, r, r + 1, transformCost (s.columns));
    }
    s.cost = at;
    s.costWithoutInput = beforeInput;
    // Evenly over the cycle's steps, as far as its input allows: the rest
    // cannot start before the input is complete.
    s.dueBySteps = spreadOverSteps (std::vector<long long> ((size_t) s.steps, 1), at, beforeInput, s.inputSteps);
}

void ReverbEngine::levelSteps()
{
    // The other sizes' cycles divide the longest one's, and all of them
    // start together, so that the longest cycle's step j meets step
    // j % steps of each of the others, and the engine's work repeats with
    // the longest cycle. What each step of it would do if all were alike:
    if (segments.size() < 2)
        return;
    auto& longest = *segments.back();
    const int steps = longest.steps;
    std::vector<long long> others ((size_t) steps, 0);
    long long all = longest.cost;
    for (size_t i = 0; i + 1 < segments.size(); ++i)
    {
        const auto& s = *segments[i];
        for (int j = 0; j < steps; ++j)
            others[(size_t) j] += s.dueIn (j % s.steps);
        all += s.cost * (steps / s.steps);
    }
    // The longest cycle fills what the others leave of that level.
    std::vector<long long> room ((size_t) steps);
    for (int j = 0; j < steps; ++j)
        room[(size_t) j] = juce::jmax (0LL, all / steps - others[(size_t) j]);
    longest.dueBySteps = spreadOverSteps (room, longest.cost, longest.costWithoutInput, longest.inputSteps);
}

ReverbEngine::ReverbEngine (double rate, int responseSize)
    : sampleRate (rate),
      impulseSize (responseSize),
      latest ((size_t) stepLength)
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
    // A long cycle reads its input window while the next steps' input
    // comes in behind it.
    e.ring.resize ((size_t) juce::nextPowerOfTwo (3 * longest));
    e.window.resize ((size_t) (2 * longest));
    e.transform.resize ((size_t) (2 * longest));

    for (const auto& segment : plan)
    {
        e.segments.push_back (std::make_unique<Segment> (segment.size, segment.start, segment.partitions));
        auto& s = *e.segments.back();
        planPieces (s);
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
            e.transformInto (s, s.impulse, p);
        }
    }
    e.levelSteps();
    e.reset();
    return engine;
}

void ReverbEngine::transformInto (Segment& s, tsy::PageSamples& store, int index) noexcept
{
    s.fft.perform (window.data(), transform.data(), false);
    untangle (s, transform.data(), store, index, 0, s.bins);
}

void ReverbEngine::untangle (Segment& s, const float* z, tsy::PageSamples& store, int index, int from, int to) noexcept
{
    // Z = E + iO, E and O the spectra of the even and the odd samples; the
    // spectrum of the whole is E + W^k O, and E and O come from Z at k and
    // at size - k.
    forBands (s.bandSize, from, to, [&] (int band, int first, int k0, int count) {
        float* re = s.band (store, band, index) + first;
        float* im = re + s.bandSize;
        untangleRun (s, z, re, im, k0, k0 + count);
    });
}

void ReverbEngine::untangleRun (const Segment& s, const float* z, float* re, float* im, int from, int to) noexcept
{
    const int n = s.size;
    for (int k = from; k < to; ++k)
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
        re[k - from] = er + (wr * or_ - wi * oi);
        im[k - from] = ei + (wr * oi + wi * or_);
    }
}

void ReverbEngine::untangleBack (const Segment& s, const float* sum, float* z, int from, int to) noexcept
{
    // E and O again from the spectrum at k and at size - k, and Z = E + iO
    // transformed back gives the even samples as its real parts and the odd
    // ones as its imaginary parts.
    const float* re = sum;
    const float* im = sum + s.bins;
    const int n = s.size;
    for (int k = from; k < to; ++k)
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
}

void ReverbEngine::transformColumns (Segment& s, int first, int end, bool inverse) noexcept
{
    // Samples columns apart, transformed, each times its twiddle, into the
    // grid's rows; adjacent columns together, so that every memory line
    // read or written serves all of them.
    const int count = end - first;
    float* in = s.line.data(); // column k's samples at k * 2 * rows
    const int stride = 2 * s.rows;
    if (inverse)
    {
        for (int r = 0; r < s.rows; ++r)
        {
            const float* from = s.spectrumWork.data() + 2 * (r * s.columns + first);
            for (int k = 0; k < count; ++k)
            {
                in[k * stride + 2 * r] = from[2 * k];
                in[k * stride + 2 * r + 1] = from[2 * k + 1];
            }
        }
    }
    else
    {
        // The input window's samples as complex ones, scaled by the headroom.
        const int mask = (int) ring.size() - 1;
        const int windowStart = s.inputEnd - 2 * s.size;
        for (int r = 0; r < s.rows; ++r)
            for (int k = 0; k < count; ++k)
                for (int part = 0; part < 2; ++part)
                {
                    const int i = 2 * (r * s.columns + first + k) + part;
                    in[k * stride + 2 * r + part] = i < s.inputSilent ? 0.0f : ring[(size_t) ((windowStart + i) & mask)] * headroom;
                }
    }
    const float sign = inverse ? -1.0f : 1.0f;
    float* out = s.lineOut.data(); // laid out as `in`
    for (int k = 0; k < count; ++k)
    {
        s.columnFft->perform (in + k * stride, out + k * stride, inverse);
        transformWork += transformCost (s.rows);
    }
    for (int r = 0; r < s.rows; ++r)
        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) (2 * (r * s.columns + first + k));
            const float wr = s.gridTwiddle[at], wi = sign * s.gridTwiddle[at + 1];
            const float xr = out[k * stride + 2 * r], xi = out[k * stride + 2 * r + 1];
            s.grid[at] = xr * wr - xi * wi;
            s.grid[at + 1] = xr * wi + xi * wr;
        }
}

void ReverbEngine::transformRow (Segment& s, int row, bool inverse) noexcept
{
    s.rowFft->perform (s.grid.data() + 2 * row * s.columns, s.lineOut.data(), inverse);
    transformWork += transformCost (s.columns);
    const float* out = s.lineOut.data();
    if (! inverse)
    {
        for (int c = 0; c < s.columns; ++c)
        {
            s.spectrumWork[(size_t) (2 * (row + s.rows * c))] = out[2 * c];
            s.spectrumWork[(size_t) (2 * (row + s.rows * c) + 1)] = out[2 * c + 1];
        }
        return;
    }
    // The second half of the window's real samples is the linear
    // convolution: the output, scaled back up.
    for (int c = 0; c < s.columns; ++c)
    {
        const int m = row + s.rows * c;
        if (2 * m >= s.size)
        {
            s.nextOutput[(size_t) (2 * m - s.size)] = out[2 * c] * (1.0f / headroom);
            s.nextOutput[(size_t) (2 * m + 1 - s.size)] = out[2 * c + 1] * (1.0f / headroom);
        }
    }
}

namespace
{
// sum += x h over count frequencies of spectra held as real and imaginary parts.
void multiplyAdd (float* __restrict sumRe, float* __restrict sumIm, const float* __restrict xRe, const float* __restrict xIm,
                  const float* __restrict hRe, const float* __restrict hIm, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        sumRe[k] = sumRe[k] + xRe[k] * hRe[k] - xIm[k] * hIm[k];
        sumIm[k] = sumIm[k] + xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}
// The same over a fixed count, which the compiler keeps in registers.
constexpr int vector = 16;
template <int count>
void multiplyAdd (float* __restrict sumRe, float* __restrict sumIm, const float* __restrict xRe, const float* __restrict xIm,
                  const float* __restrict hRe, const float* __restrict hIm) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        sumRe[k] = sumRe[k] + xRe[k] * hRe[k] - xIm[k] * hIm[k];
        sumIm[k] = sumIm[k] + xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}

// The first count frequencies of a band, summed over partitions 1 to older:
// the input spectrum p partitions before the newest (history slot `newest`,
// a ring of `partitions`) times the response's partition p, into sumRe and
// sumIm. The sum of 16 frequencies is kept in registers while the
// partitions go by.
TSY_WIDE_LOOPS void sumOlderPartitions (const float* x0, const float* h0, int bandSize, int partitions, int newest, int older,
                                        int count, float* sumRe, float* sumIm) noexcept
{
    const size_t stride = (size_t) (2 * bandSize);
    for (int first = 0; first < count; first += vector)
    {
        const int run = juce::jmin (vector, count - first);
        float re[vector] = {}, im[vector] = {};
        int slot = newest;
        for (int p = 1; p <= older; ++p)
        {
            const float* x = x0 + (size_t) slot * stride + first;
            const float* h = h0 + (size_t) p * stride + first;
            if (run == vector)
                multiplyAdd<vector> (re, im, x, x + bandSize, h, h + bandSize);
            else
                multiplyAdd (re, im, x, x + bandSize, h, h + bandSize, run);
            slot = slot > 0 ? slot - 1 : partitions - 1;
        }
        std::copy (re, re + run, sumRe + first);
        std::copy (im, im + run, sumIm + first);
    }
}
} // namespace

void ReverbEngine::doPiece (Segment& s, const Piece& piece) noexcept
{
    const int incoming = s.newest + 1 < s.partitions ? s.newest + 1 : 0;
    const int count = piece.to - piece.from;
    // sum += x h, spectra `slot` of the input and `partition` of the response.
    const auto productInto = [&s, &piece] (int slot, int partition) {
        forBands (s.bandSize, piece.from, piece.to, [&] (int band, int first, int k, int run) {
            const float* x = s.band (s.history, band, slot) + first;
            const float* h = s.band (s.impulse, band, partition) + first;
            multiplyAdd (s.sum.data() + k, s.sum.data() + s.bins + k, x, x + s.bandSize, h, h + s.bandSize, run);
        });
    };
    switch (piece.task)
    {
        case Task::olderSums:
        {
            // The input p partitions ago times the response's partition p,
            // for every partition but the newest, which needs the input
            // still coming in.
            const int older = juce::jmin (s.heard, s.partitions - 1);
            const int band = piece.from / s.bandSize;
            sumOlderPartitions (s.band (s.history, band, 0), s.band (s.impulse, band, 0), s.bandSize, s.partitions, s.newest,
                                older, count, s.sum.data() + piece.from, s.sum.data() + s.bins + piece.from);
            multiplyAdds += (long long) older * count;
            break;
        }
        case Task::forwardWhole:
            // The window of the cycle's input, scaled by the headroom.
            copyInputWindow (s, window.data());
            juce::FloatVectorOperations::multiply (window.data(), headroom, 2 * s.size);
            transformInto (s, s.history, incoming);
            transformWork += transformCost (s.size);
            break;
        case Task::forwardColumn: transformColumns (s, piece.from, piece.to, false); break;
        case Task::forwardRow: transformRow (s, piece.from, false); break;
        case Task::untangle: untangle (s, s.spectrumWork.data(), s.history, incoming, piece.from, piece.to); break;
        case Task::newestProduct:
            productInto (incoming, 0);
            multiplyAdds += count;
            break;
        case Task::untangleBack: untangleBack (s, s.sum.data(), s.spectrumWork.data(), piece.from, piece.to); break;
        case Task::inverseWhole:
        {
            untangleBack (s, s.sum.data(), transform.data(), 0, s.size);
            s.fft.perform (transform.data(), window.data(), true);
            transformWork += transformCost (s.size);
            // The second half of the circular convolution is the linear one.
            juce::FloatVectorOperations::copyWithMultiply (s.nextOutput.data(), window.data() + s.size, 1.0f / headroom, s.size);
            break;
        }
        case Task::inverseColumn: transformColumns (s, piece.from, piece.to, true); break;
        case Task::inverseRow: transformRow (s, piece.from, true); break;
    }
}

void ReverbEngine::reset() noexcept
{
    // Input spectra not written since the reset are never read (heard counts
    // them), and input from before it reads as silence, so neither the
    // spectra nor the input need clearing. Every cycle starts again with the
    // first step.
    for (auto& s : segments)
    {
        s->heard = 0;
        s->nextPiece = 0;
        s->outputReady = false;
    }
    std::fill (latest.begin(), latest.end(), 0.0f);
    filled = 0;
    stepsSinceReset = 0;
    inputSinceReset = 0;
    markInputEnds();
}

void ReverbEngine::copyInputWindow (const Segment& s, float* destination) noexcept
{
    const int count = 2 * s.size;
    juce::FloatVectorOperations::clear (destination, s.inputSilent);
    const int mask = (int) ring.size() - 1;
    int from = (s.inputEnd - count + s.inputSilent) & mask;
    for (int i = s.inputSilent; i < count;)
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
        const int take = juce::jmin (numSamples - done, stepLength - filled, (int) ring.size() - ringPosition);
        juce::FloatVectorOperations::copy (output + done, latest.data() + filled, take);
        juce::FloatVectorOperations::copy (ring.data() + ringPosition, input + done, take);
        ringPosition = (ringPosition + take) & mask;
        inputSinceReset += take;
        filled += take;
        done += take;
        work (filled);
        if (filled == stepLength)
        {
            step();
            filled = 0;
        }
    }
}

void ReverbEngine::work (int filledNow) noexcept
{
    for (auto& segment : segments)
    {
        auto& s = *segment;
        const long long due = s.dueAt ((stepsSinceReset % s.steps) * stepLength + filledNow);
        while (s.nextPiece < s.pieces.size() && s.pieces[s.nextPiece].costBefore < due)
            doPiece (s, s.pieces[s.nextPiece++]);
    }
}

void ReverbEngine::step() noexcept
{
    std::fill (latest.begin(), latest.end(), 0.0f);
    for (auto& segment : segments)
    {
        auto& s = *segment;
        if (stepsSinceReset % s.steps == s.steps - 1)
        {
            // The cycle is complete: its output is read from now on, and
            // its input's spectrum is the newest.
            std::swap (s.output, s.nextOutput);
            s.outputReady = true;
            s.readPosition = 0;
            s.newest = s.newest + 1 < s.partitions ? s.newest + 1 : 0;
            s.heard = juce::jmin (s.heard + 1, s.partitions);
            s.nextPiece = 0;
        }
        if (s.outputReady)
        {
            juce::FloatVectorOperations::add (latest.data(), s.output.data() + s.readPosition, stepLength);
            s.readPosition += stepLength;
        }
    }
    const int cycle = segments.back()->steps;
    stepsSinceReset = stepsSinceReset + 1 < cycle ? stepsSinceReset + 1 : 0;
    markInputEnds();
}

void ReverbEngine::markInputEnds() noexcept
{
    // The cycles whose input partition is complete with the step that
    // ended: where its window ends, and how much of it came before the
    // reset. Read by the transform's pieces, which come after this.
    for (auto& s : segments)
        if (stepsSinceReset % s->steps == s->inputSteps)
        {
            s->inputEnd = ringPosition;
            s->inputSilent = (int) juce::jmax (0LL, 2LL * s->size - inputSinceReset);
        }
}
} // namespace trv
