#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/MappingCurve.h"

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace trv
{
enum class EqShape
{
    lowShelf = 0,
    highShelf = 1,
    bandPass = 2
};

// The "eq" property's texts: "lowshelf", "highshelf", "bandpass"; anything
// else is a high shelf.
EqShape eqShapeFromText (const juce::String& text);

// "Low Shelf", "High Shelf", "Band Pass".
juce::String eqShapeName (EqShape shape);

// The equaliser's three mappings, texts and justification set.
MappingCurve makeEqGainMapping();
MappingCurve makeEqFrequencyMapping();
MappingCurve makeEqQMapping();

// The tree of a new low or high shelf, as the add-effect palette offers it.
juce::ValueTree makeShelfEffectState (bool highShelf);

// Frequencies reach the filter formulas at most at this share of the sample
// rate: towards half the rate the band-pass and the state-variable filter
// lose their stability.
constexpr double maximumFrequencyShare = 0.45;

// Smallest Q and resonance handed to the filter formulas, which divide by them.
constexpr float minimumQ = 0.01f;

// Limits a mapped frequency to what a filter at that rate can take.
float safeFrequency (float frequency, double sampleRate, float lowest) noexcept;

// Keeps a mapped Q or resonance positive (not-a-number gives the minimum).
float safeQ (float q) noexcept;

// Normalised biquad coefficients {b0, b1, b2, a0, a1, a2} of a shape for a
// frequency (Hz), a gain (dB, ignored by the band-pass) and a Q, with the
// frequency and Q kept in their safe ranges.
std::array<float, 6> makeEqCoefficients (EqShape shape, double sampleRate, float frequency, float gainDb, float q) noexcept;

// "440 Hz", "1.2 kHz", "14 kHz".
juce::String shelfFrequencyText (double hz);

// The value with one decimal and no unit.
juce::String oneDecimalText (double value);

// Samples that one design of a moving filter serves.
constexpr int modulatedChunkSize = 8;

// Walks a block of n samples in chunks of at most 8, handing each chunk its
// start, its length and a modulator value that moves linearly from `from`
// towards `to` by start / divisor. A divisor of 0 (a one-sample block that
// should end on `to`) gives `to`.
template <typename ChunkFn>
void forEachModulatedChunk (int numSamples, float from, float to, int divisor, ChunkFn&& chunk)
{
    for (int pos = 0; pos < numSamples;)
    {
        const auto length = juce::jmin (modulatedChunkSize, numSamples - pos);
        const auto u = divisor > 0 ? from + (to - from) * (float) pos / (float) divisor : to;
        chunk (pos, length, u);
        pos += length;
    }
}

// The block walk shared by the modulated filters: settings are recomputed
// only when the mapped values change, and then once per 8 samples from a
// modulator value that moves from the previous block's value towards the
// current one. Derived supplies prepareFilters (spec), settingsInUse (),
// isInUse (settings), apply (settings), filterRange (block, start, length),
// resetState () and, as endsOnBlockValue, whether the last chunk reaches the
// block value itself.
template <typename Derived, typename Settings>
class ModulatedFilter
{
public:
    // Sizes the filters for a rate and block size and clears their memory.
    // The settings in use were designed for the rate before, and the limits
    // that keep them stable depend on the rate too, so they are designed
    // again for the new one: the mapped values may stand still for a long
    // time, and nothing else would bring the filters to the new rate.
    void prepare (double newSampleRate, int blockSize, int numChannels)
    {
        preparedChannels = juce::jmax (0, numChannels);
        sampleRate = newSampleRate;
        self().prepareFilters ({ newSampleRate, (juce::uint32) juce::jmax (0, blockSize), (juce::uint32) preparedChannels });
        self().apply (self().settingsInUse());
    }

    // Bypassed block: the filter memory is cleared; settings stay.
    void bypass (float modulatorValue) noexcept
    {
        lastModulatorValue = modulatorValue;
        reset();
    }

    // Clears the filter memory; settings stay.
    void reset() noexcept { self().resetState(); }

    // Filters the block for the block's modulator value v; settingsAt (u)
    // gives the mapped settings at a modulator value u.
    template <typename SettingsAt>
    void process (juce::dsp::AudioBlock<float>& block, float v, SettingsAt&& settingsAt) noexcept
    {
        const auto n = (int) block.getNumSamples();
        if (n == 0 || preparedChannels == 0)
            return;

        if (juce::approximatelyEqual (v, lastModulatorValue) && self().isInUse (settingsAt (lastModulatorValue)))
        {
            self().filterRange (block, 0, n);
            return;
        }

        const auto divisor = Derived::endsOnBlockValue ? n - 1 : n;
        self().filterMoving (block, lastModulatorValue, v, divisor, settingsAt);
        lastModulatorValue = v;
    }

protected:
    // Filters a block whose modulator moves from `from` towards `to`, each
    // chunk with the settings at its own modulator value. Derived may hide
    // this with a walk of its own that gives the same samples.
    template <typename SettingsAt>
    void filterMoving (juce::dsp::AudioBlock<float>& block, float from, float to, int divisor, SettingsAt&& settingsAt) noexcept
    {
        forEachModulatedChunk ((int) block.getNumSamples(), from, to, divisor, [&] (int pos, int length, float u) {
            const Settings settings = settingsAt (u);
            if (! self().isInUse (settings))
                self().apply (settings);
            self().filterRange (block, pos, length);
        });
    }

    // The prepared channels of the given range of the block.
    juce::dsp::AudioBlock<float> rangeOf (juce::dsp::AudioBlock<float>& block, int start, int length) const noexcept
    {
        const auto channels = juce::jmin (block.getNumChannels(), (size_t) preparedChannels);
        return block.getSubsetChannelBlock (0, channels).getSubBlock ((size_t) start, (size_t) length);
    }

    double sampleRate = 0.0;
    int preparedChannels = 0;
    float lastModulatorValue = 0.0f;

private:
    Derived& self() noexcept { return static_cast<Derived&> (*this); }
};

// Mapped settings of the equaliser at one modulator value.
struct EqSettings
{
    float frequency = 0.0f;
    float gain = 0.0f;
    float q = 0.0f;
};

// The equaliser's filters, one per channel over one shared coefficient set.
class EqFilterBank : public ModulatedFilter<EqFilterBank, EqSettings>
{
public:
    static constexpr bool endsOnBlockValue = false;

    explicit EqFilterBank (EqShape shapeToUse);

    EqShape getShape() const noexcept { return shape; }
    float getLastFrequency() const noexcept { return lastFrequency.load(); }
    float getLastGain() const noexcept { return lastGain.load(); }
    float getLastQ() const noexcept { return lastQ.load(); }

private:
    friend class ModulatedFilter<EqFilterBank, EqSettings>;
    using Biquad = std::array<float, 5>; // b0, b1, b2, a1, a2, divided by a0

    void prepareFilters (const juce::dsp::ProcessSpec& spec);
    EqSettings settingsInUse() const noexcept { return inUse; }
    bool isInUse (const EqSettings& settings) const noexcept;
    void apply (const EqSettings& settings) noexcept;
    void design (const EqSettings& settings) noexcept;
    void publish() noexcept;
    void filterRange (juce::dsp::AudioBlock<float>& block, int start, int length) noexcept;
    void filterWith (const Biquad& k, juce::dsp::AudioBlock<float>& block, int start, int length) noexcept;
    void resetState() noexcept;

    // A moving block: each chunk's coefficients are designed before the
    // chunk ahead of it is filtered, so that the design, work of its own,
    // runs in the shadow of the filter's chain of dependent steps; sample for
    // sample as the chunk-by-chunk walk. The displays learn the block's last
    // settings once.
    template <typename SettingsAt>
    void filterMoving (juce::dsp::AudioBlock<float>& block, float from, float to, int divisor, SettingsAt&& settingsAt) noexcept
    {
        const auto n = (int) block.getNumSamples();
        Biquad pending {};
        int pendingStart = -1;
        forEachModulatedChunk (n, from, to, divisor, [&] (int pos, int, float u) {
            const EqSettings settings = settingsAt (u);
            if (! isInUse (settings))
                design (settings);
            if (pendingStart >= 0)
                filterWith (pending, block, pendingStart, pos - pendingStart);
            pending = coefficients;
            pendingStart = pos;
        });
        if (pendingStart >= 0)
            filterWith (pending, block, pendingStart, n - pendingStart);
        publish();
    }

    const EqShape shape;
    std::atomic<float> lastGain { 0.0f };
    std::atomic<float> lastFrequency { 0.0f };
    std::atomic<float> lastQ { 0.25f };
    // What the coefficients were designed for: the audio thread's own copy
    // of the three displayed values, so that it never reloads the atomics.
    EqSettings inUse { 0.0f, 0.0f, 0.25f };
    // One biquad (transposed direct form II) per channel over one shared
    // coefficient set, sized in prepare: the chunks of a moving source run
    // through a plain loop rather than a processor's per-call bookkeeping.
    Biquad coefficients {};
    std::vector<std::array<float, 2>> memory;
};
} // namespace trv
