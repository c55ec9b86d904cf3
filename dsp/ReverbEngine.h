#pragma once

#include <juce_dsp/juce_dsp.h>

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
// partition is convolved by overlap-save in the frequency domain, and the
// work of a long partition is spread evenly over the short ones that pass
// while its input comes in: its forward transform, its sum over the
// response's partitions a range of frequencies at a time, and its inverse
// transform just before its output is due. So every 1024 samples cost about
// the same, a block of any size does only the work of the samples it brings,
// and the output depends on the input alone, never on the host's blocks or
// on how fast anything ran.
//
// An engine is built off the audio thread, complete, for one response and one
// sample rate; afterwards only reset and process touch it, and neither
// allocates nor waits.
class ReverbEngine
{
public:
    // The delay of the output against the input, in samples, which is also
    // the length of the shortest partitions.
    static constexpr int latency = 1024;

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

    ~ReverbEngine();

    // Forgets what it has heard, without clearing anything as long as the
    // response.
    void reset() noexcept;

    // output receives the input convolved with the response, latency samples
    // late. input and output may not overlap.
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    // The partitions of one length: where they start in the response, their
    // spectra and those of the input they are summed with, and the state of
    // the one convolution in progress.
    struct Segment
    {
        Segment (int partitionSize, int firstSample, int partitionCount);

        const int size;        // of each partition, a multiple of latency
        const int start;       // where the first one starts in the response
        const int partitions;
        const int steps;       // size / latency: the steps its work is spread over
        const int bins;        // size + 1
        // A window of 2 * size real samples is transformed as size complex
        // ones, even samples real and odd ones imaginary, which takes half
        // the work of a real transform of its whole length; the twiddles
        // e^(-i pi k / size), k = 0..size, untangle the two halves.
        juce::dsp::FFT fft;
        std::vector<float> twiddleRe, twiddleIm;
        tsy::PageSamples impulse; // the partitions' spectra, in order
        tsy::PageSamples history; // the last spectra of the input, a ring
        std::vector<float> sum;   // the spectrum being summed
        std::vector<float> output; // the last finished convolution, read latency samples a step

        int newest = 0;          // history slot of the latest input spectrum
        int heard = 0;           // input spectra since the reset, up to partitions
        int readPosition = 0;    // in output
        bool summing = false;    // a convolution is in progress
        bool outputReady = false;

        float* spectrum (tsy::PageSamples& store, int index) noexcept
        {
            return store.data() + (size_t) index * (size_t) (2 * bins);
        }
    };

    ReverbEngine (double rate, int responseSize);
    // Every latency samples of input: each segment does its share of work
    // and the next latency samples of output are summed.
    void step() noexcept;
    void advance (Segment& segment, int cycleStep) noexcept;
    // The spectrum of the 2 * size real samples that window holds, bins
    // 0..size, split into their real and imaginary parts at destination.
    void transformInto (Segment& segment, float* destination) noexcept;
    // The way back: window receives the 2 * size real samples of the
    // spectrum whose real and imaginary parts sum holds.
    void transformBack (Segment& segment, const float* sum) noexcept;
    // Copies the last count input samples to destination, in order; those
    // from before the reset are silence.
    void copyRecentInput (float* destination, int count) noexcept;

    const double sampleRate;
    const int impulseSize;

    std::vector<std::unique_ptr<Segment>> segments;
    std::vector<float> ring;      // the latest input, enough for the longest window
    std::vector<float> window;   // real samples to transform, or transformed back
    std::vector<float> transform; // the transforms' complex work space
    std::vector<float> latest;    // the output of the last step

    int ringPosition = 0;   // where the next input sample goes
    int filled = 0;         // samples of the current step's input
    int stepsSinceReset = 0; // wraps to 0 whenever every cycle is at its start
    long long inputSinceReset = 0;
};
} // namespace trv
