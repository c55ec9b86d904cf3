#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/ComplexTransform.h"
#include "services/PageAllocator.h"

#include <functional>
#include <memory>
#include <vector>

namespace trv
{
// An impulse response as a reverb keeps it between engines: one channel,
// with its leading and trailing samples under -80 dB cut off (at least one
// sample), at the rate it was recorded at.
struct ReverbResponse
{
    tsy::PageSamples samples;
    double sampleRate = 0.0;
};

// The response of decoded samples. No samples give a unit impulse; samples
// that never reach -80 dB give one silent sample.
ReverbResponse makeReverbResponse (const tsy::PageSamples& decoded, double sampleRate);

// One channel convolved with a fixed impulse response, 1024 samples late
// whatever the block sizes it is called with.
//
// The response is cut into partitions that grow along it: the head in short
// ones, which the output needs soon, the tail in longer ones, which cost far
// less per sample and whose results are not needed until later. Each size of
// partition is convolved by overlap-save in the frequency domain, one cycle
// per partition of input. A cycle's work is a fixed list of small pieces
// (the sums over the older partitions a range of frequencies at a time, the
// forward transform of the newest input a row or a few columns at a time,
// the newest partition's product, the inverse transform), and each piece is
// done when the input reaches the sample the list gives it: the sums over
// the older partitions while the newest input comes in, the rest after it,
// before the output needs it. Every size of partition starts far enough
// into the response that its output is due at least a step of 512 samples
// after its input is complete (the head's partitions are 512 samples long,
// half the latency), so that no block does a whole cycle's transforms: a
// block does work in proportion to the samples it brings, whichever sample
// it ends on, and engines that step on the same samples add up only their
// shares. A size with few partitions does most of its cycle's work after
// its input is complete; the longest partitions' cycle does more in the
// other steps, so that the steps of a response cut into several sizes do
// about the same work. Since every piece reads only what was complete
// before it, the output depends on the input alone, never on the host's
// blocks or on how fast anything ran.
//
// An engine is built off the audio thread, complete, for one response and one
// sample rate; afterwards only reset and process touch it, and neither
// allocates nor waits.
class ReverbEngine
{
public:
    // The delay of the output against the input, in samples.
    static constexpr int latency = 1024;
    // The engine's steps, which are also the length of the shortest
    // partitions: the output of a step's input partition is due a step
    // after it is complete.
    static constexpr int stepLength = latency / 2;

    // Resamples the response to sampleRate, scales it to a fixed energy and
    // transforms its partitions. shouldStop is asked between pieces of work;
    // when it says yes the result is null. Denormals are flushed while it
    // builds, so that an engine is the same whichever thread builds it.
    static std::unique_ptr<ReverbEngine> build (const ReverbResponse& response, double sampleRate,
                                                const std::function<bool()>& shouldStop = {});

    double getSampleRate() const noexcept { return sampleRate; }
    int getLatency() const noexcept { return latency; }
    // The response's length at the engine's rate.
    int getImpulseSize() const noexcept { return impulseSize; }
    // The length of each size of partition the response was cut into, and
    // how many of it, from the head on.
    std::vector<std::pair<int, int>> getPartitioning() const;

    // For tests and diagnostics: how many engines exist in the process.
    static int getLiveCount() noexcept;
    // For tests and diagnostics: the complex multiply-adds of spectra (one
    // frequency of one partition each) done since the engine was built.
    long long getMultiplyAdds() const noexcept { return multiplyAdds; }
    // ... and those with the transforms' work, m log2 m / 2 for each
    // transform of m complex samples.
    long long getWork() const noexcept { return multiplyAdds + transformWork; }

    ~ReverbEngine();

    // Forgets what it has heard, without clearing anything as long as the
    // response.
    void reset() noexcept;

    // output receives the input convolved with the response, latency samples
    // late. input and output may not overlap.
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    // What a piece of a cycle's work does; see Segment::pieces.
    enum class Task : unsigned char
    {
        olderSums,      // bins [from, to) of the sum over partitions 1 on
        forwardWhole,   // the newest input's spectrum in one transform
        forwardColumn,  // columns [from, to) of the forward transform
        forwardRow,     // row `from` of the forward transform
        untangle,       // bins [from, to) of the newest input's spectrum
        newestProduct,  // bins [from, to) of partition 0's product
        untangleBack,   // bins [from, to) made ready for the inverse
        inverseWhole,   // the inverse transform and the output in one
        inverseColumn,
        inverseRow,     // ... which writes its part of the output
    };
    struct Piece
    {
        Task task;
        int from, to;
        long long costBefore; // of the pieces before it in the cycle
    };

    // The partitions of one length: where they start in the response, their
    // spectra and those of the input they are summed with, and the state of
    // the one cycle in progress.
    struct Segment
    {
        Segment (int partitionSize, int firstSample, int partitionCount);

        const int size;        // of each partition, a multiple of stepLength
        const int start;       // where the first one starts in the response
        const int partitions;
        const int steps;       // size / stepLength: the steps a cycle spans
        // The steps of a cycle before its input partition is complete; the
        // rest are the time until its output is due, at least one.
        const int inputSteps;
        const int bins;        // size + 1
        // A window of 2 * size real samples is transformed as size complex
        // ones, even samples real and odd ones imaginary, which takes half
        // the work of a real transform of its whole length; the twiddles
        // e^(-i pi k / size), k = 0..size, untangle the two halves.
        ComplexTransform fft;
        std::vector<float> twiddleRe, twiddleIm;
        // A segment whose cycle spans several steps transforms its size
        // complex samples as columns x rows of shorter transforms, which
        // its pieces take a few adjacent columns or one row at a time: the
        // columns of rows samples apart, a twiddle each, then the rows.
        int columns = 0, rows = 0;
        int columnGroup = 1; // adjacent columns a piece transforms together
        std::unique_ptr<ComplexTransform> columnFft, rowFft;
        std::vector<float> gridTwiddle; // e^(-2 pi i column row / size), re and im interleaved
        std::vector<float> grid;        // the columns' results, row after row
        std::vector<float> spectrumWork; // the complex transform in natural order
        std::vector<float> line, lineOut; // a piece's columns, or its row

        // The spectra are stored a band of frequencies at a time: a band of
        // every partition, then the next band, so that a piece of the sums
        // over the partitions reads memory in one run.
        const int bandSize, bands;
        tsy::PageSamples impulse; // the partitions' spectra, in order
        tsy::PageSamples history; // the last spectra of the input, a ring
        std::vector<float> sum;   // the spectrum being summed
        std::vector<float> output; // the last finished convolution, read latency samples a step
        std::vector<float> nextOutput; // the one being finished

        // The cycle's work in order, the cost of all of it and that of the
        // part that needs none of its input (the sums over the older
        // partitions), and the cost due by the end of each of its steps,
        // from 0 before the first to `cost` after the last.
        std::vector<Piece> pieces;
        long long cost = 0, costWithoutInput = 0;
        std::vector<long long> dueBySteps;
        size_t nextPiece = 0;

        int newest = 0;          // history slot of the latest input spectrum
        int heard = 0;           // input spectra since the reset, up to partitions
        int inputEnd = 0;        // ring position where the cycle's input window ends
        int inputSilent = 0;     // how many of the window's first samples came before the reset
        int readPosition = 0;    // in output
        bool outputReady = false;

        // The real parts of band `bandIndex` of spectrum `index`; its imaginary
        // parts follow them.
        float* band (tsy::PageSamples& store, int bandIndex, int index) noexcept
        {
            return store.data() + ((size_t) bandIndex * (size_t) partitions + (size_t) index) * (size_t) (2 * bandSize);
        }
        // The cost the cycle has due once `position` samples of it have come
        // in: that of the step it is in, in proportion to its samples.
        long long dueAt (int position) const noexcept;
        // The cost a cycle does in its step `step`.
        long long dueIn (int step) const noexcept { return dueBySteps[(size_t) step + 1] - dueBySteps[(size_t) step]; }
    };

    ReverbEngine (double rate, int responseSize);
    // Lays out the pieces of a segment's cycle, and spreads them evenly over
    // its steps as far as its input allows.
    static void planPieces (Segment& segment);
    // Makes the longest partitions' cycle do more in the steps where the
    // other sizes do less, so that every step of the engine does about the
    // same work.
    void levelSteps();
    // Does every piece due once `filled` samples of the current step are in.
    void work (int filled) noexcept;
    void doPiece (Segment& segment, const Piece& piece) noexcept;
    // Every stepLength samples of input: the cycles that end hand over their
    // output, the next stepLength samples of output are summed, and the
    // cycles whose input is now complete take note of where it ends.
    void step() noexcept;
    void markInputEnds() noexcept;
    // Adjacent columns [first, end) or one row of a segment's split
    // transform, forward or back.
    void transformColumns (Segment& segment, int first, int end, bool inverse) noexcept;
    void transformRow (Segment& segment, int row, bool inverse) noexcept;
    // The spectrum of the 2 * size real samples that window holds, bins
    // 0..size, as spectrum `index` of store.
    void transformInto (Segment& segment, tsy::PageSamples& store, int index) noexcept;
    // The spectrum of the complex transform z of 2 * size real samples, bins
    // [from, to), as spectrum `index` of store.
    static void untangle (Segment& segment, const float* z, tsy::PageSamples& store, int index, int from, int to) noexcept;
    // ... into re and im, which hold bins from to to.
    static void untangleRun (const Segment& segment, const float* z, float* re, float* im, int from, int to) noexcept;
    // The way back, for bins [from, to): z receives the complex samples whose
    // transform gives the 2 * size real samples of the spectrum in sum.
    static void untangleBack (const Segment& segment, const float* sum, float* z, int from, int to) noexcept;
    // Copies the window of 2 * size input samples that ends where the
    // segment's cycle noted, in order; those from before the reset are
    // silence.
    void copyInputWindow (const Segment& segment, float* destination) noexcept;

    const double sampleRate;
    const int impulseSize;

    std::vector<std::unique_ptr<Segment>> segments;
    std::vector<float> ring;      // the latest input, enough for the longest window and its cycle
    std::vector<float> window;   // real samples to transform, or transformed back
    std::vector<float> transform; // the transforms' complex work space
    std::vector<float> latest;    // the output of the last step

    int ringPosition = 0;   // where the next input sample goes
    int filled = 0;         // samples of the current step's input
    int stepsSinceReset = 0; // wraps to 0 whenever every cycle is at its start
    long long inputSinceReset = 0;
    long long multiplyAdds = 0, transformWork = 0;
};
} // namespace trv
