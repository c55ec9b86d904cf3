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

// The partition of an engine for blocks of up to blockSize samples, which is
// also its latency: 1024, or the next power of two of longer blocks. Every
// block size up to 1024 shares one engine.
int reverbPartitionFor (int blockSize) noexcept;

// One channel convolved with a fixed impulse response: uniformly partitioned,
// overlap-save, so that the output lags the input by one partition whatever
// the block sizes it is called with.
//
// An engine is built off the audio thread, complete, for one response, one
// sample rate and one partition; afterwards only reset and process touch it,
// and neither allocates nor waits.
class ReverbEngine
{
public:
    // Resamples the response to sampleRate, scales it to a fixed energy and
    // transforms its partitions. shouldStop is asked between pieces of work;
    // when it says yes the result is null. Denormals are flushed while it
    // builds, so that an engine is the same whichever thread builds it.
    static std::unique_ptr<ReverbEngine> build (const ReverbResponse& response, double sampleRate, int partition,
                                                const std::function<bool()>& shouldStop = {});

    double getSampleRate() const noexcept { return sampleRate; }
    int getPartition() const noexcept { return partition; }
    int getLatency() const noexcept { return partition; }
    // The response's length at the engine's rate.
    int getImpulseSize() const noexcept { return impulseSize; }

    // For tests and diagnostics: how many engines exist in the process.
    static int getLiveCount() noexcept;

    ~ReverbEngine();

    // Forgets what it has heard; costs a partition's worth of clearing,
    // however long the response.
    void reset() noexcept;

    // output receives the input convolved with the response, one partition
    // late. input and output may not overlap.
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    ReverbEngine (double rate, int partitionSize, int responseSize);
    void convolvePartition() noexcept;
    // The spectrum of what transform holds, bins 0..partition, split into
    // their real and imaginary parts at destination.
    void transformInto (float* destination) noexcept;
    float* spectrum (tsy::PageSamples& store, int index) noexcept { return store.data() + (size_t) index * (size_t) spectrumFloats; }

    const double sampleRate;
    const int partition;
    const int impulseSize;
    const int partitions;
    const int spectrumFloats; // real parts of bins 0..partition, then their imaginary parts

    juce::dsp::FFT fft;
    tsy::PageSamples impulse;         // partitions' spectra, in order
    tsy::PageSamples history;         // the last spectra of the input, a ring
    std::vector<float> sum;      // one spectrum
    std::vector<float> window;   // the previous and the current partition of input
    std::vector<float> transform; // the FFT's work space: twice its size
    std::vector<float> latest;   // the output of the last full partition

    int filled = 0;   // samples of the current input partition
    int newest = 0;   // history slot of the latest input spectrum
    int heard = 0;    // input spectra since the last reset, up to partitions
};
} // namespace trv
