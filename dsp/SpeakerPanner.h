#pragma once

#include "dsp/AudioSpec.h"
#include "dsp/BranchFree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tsy::dsp
{
// Crossfade shapes, g(u) for a weight u from 0 to 1.
enum PanLaw : std::uint8_t
{
    linearLaw = 0,
    sineLaw = 1,
    squareRootLaw = 2,
    sineLinearLaw = 3,
    squareRootLinearLaw = 4,
    stepLaw = 5,
};

// sin (pi / 2 u) for u in [0, 1] without a library call, as x + x^3 p (x^2)
// in float, p a degree-3 fit of the least largest error on the quarter turn
// (1e-8 of the sine, below a float's rounding): within two ulps of the
// library's sine for every float u in [0, 1], exact at both ends, and a loop
// of them vectorises. Outside [0, 1] (and for not-a-number) it is the
// library's.
inline float quarterSineInRange (float u) noexcept
{
    const float x = 1.5707964f * u;
    const float x2 = x * x;
    const float p = -0.16666661f + x2 * (0.008333084f + x2 * (-0.00019809956f + x2 * 2.6051666e-06f));
    return x + x * x2 * p;
}

template <typename T>
T quarterSine (T u) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        if (u >= 0.0f && u <= 1.0f)
            return quarterSineInRange (u);
    return std::sin (T (1.5707964) * u);
}

template <typename T>
T panLawGain (std::uint8_t law, T u) noexcept
{
    switch (law)
    {
        case sineLaw: return quarterSine (u);
        case squareRootLaw: return std::sqrt (u);
        case sineLinearLaw: return (quarterSine (u) + u) / T (2);
        case squareRootLinearLaw: return (std::sqrt (u) + u) / T (2);
        case stepLaw: return u < T (0.5) ? T (0) : (u > T (0.5) ? T (1) : T (0.5));
        default: return u;
    }
}

// Share of a weakened centre speaker that each outer speaker of its row takes.
template <typename T>
T centreSpillFactor (std::uint8_t law) noexcept
{
    if (law == sineLaw || law == squareRootLaw)
        return T (0.70710677);
    if (law == sineLinearLaw || law == squareRootLinearLaw)
        return T (0.60355341);
    return T (0.5);
}

// The active speakers along one axis, sorted along it by update; the layered
// panner crossfades between them.
template <typename T>
class PannerBase
{
public:
    explicit PannerBase (const SpeakerLayout& layout) : speakers (layout.speakers), channelSet (layout.channelSet) {}
    virtual ~PannerBase() = default;
    PannerBase (const PannerBase&) = default;
    PannerBase& operator= (const PannerBase&) = default;

    virtual void setCenter (T amount) { centreAmount = amount; }
    virtual void setPanLaw (std::uint8_t law) { panLaw = law; }
    virtual void update() = 0;

    std::vector<SpeakerInfo> speakers;
    juce::AudioChannelSet channelSet;
    std::vector<SpeakerInfo> activeSpeakers;
    std::vector<T> positions;
    std::uint8_t panLaw = sineLaw;
    T centreAmount = T (1);
};

// One row of speakers of equal y, panned by x.
template <typename T>
class Xaxis : public PannerBase<T>
{
public:
    using PannerBase<T>::PannerBase;

    void update() override
    {
        std::stable_sort (this->activeSpeakers.begin(), this->activeSpeakers.end(),
                          [] (const SpeakerInfo& a, const SpeakerInfo& b) { return a.x < b.x; });
        this->positions.clear();
        centreIndex = -1;
        for (size_t i = 0; i < this->activeSpeakers.size(); ++i)
        {
            const auto& s = this->activeSpeakers[i];
            this->positions.push_back (s.x);
            if (juce::approximatelyEqual (s.x, 0.0f) && juce::approximatelyEqual (s.y, 1.0f))
                centreIndex = (int) i;
        }
    }

    int centreIndex = -1;
};

// One layer of rows, panned by y between the rows; each row is represented by
// its first speaker.
template <typename T>
class Yaxis : public PannerBase<T>
{
public:
    using PannerBase<T>::PannerBase;

    void setCenter (T amount) override
    {
        PannerBase<T>::setCenter (amount);
        for (auto& row : rows)
            row.setCenter (amount);
    }

    void setPanLaw (std::uint8_t law) override
    {
        PannerBase<T>::setPanLaw (law);
        for (auto& row : rows)
            row.setPanLaw (law);
    }

    void update() override
    {
        rows.clear();
        std::stable_sort (this->activeSpeakers.begin(), this->activeSpeakers.end(),
                          [] (const SpeakerInfo& a, const SpeakerInfo& b) { return a.y < b.y; });
        this->positions.clear();

        for (const auto& r : this->activeSpeakers)
        {
            this->positions.push_back (r.y);
            SpeakerLayout layout { this->speakers, this->channelSet };
            auto& row = rows.emplace_back (layout);
            row.panLaw = this->panLaw;
            row.centreAmount = this->centreAmount;

            // Only regular speakers join a row: an LFE channel at the front
            // centre must never stand in for the centre speaker.
            for (const auto& s : this->speakers)
            {
                if (! s.isRegular || ! juce::approximatelyEqual (s.y, r.y) || ! juce::approximatelyEqual (s.z, r.z))
                    continue;
                const bool taken = std::any_of (row.positions.begin(), row.positions.end(),
                                                [&] (T x) { return juce::approximatelyEqual (x, (T) s.x); });
                if (! taken)
                {
                    row.activeSpeakers.push_back (s);
                    row.update();
                }
            }
        }
    }

    std::vector<Xaxis<T>> rows;
};

// The output layout as an ear layer (z 0) and a top layer (z 1); gives one
// gain per output channel for a source position. Speakers below ear height
// take no part. Audio thread after prepare; allocates only in prepare.
class LayeredPanner
{
public:
    LayeredPanner();

    // Positions that computeGains takes at once: each run makes some fifty
    // short passes over its positions, whose set-up a long run spreads over
    // more samples, while the run's scratch (about 14 KB of stack) stays in
    // the first-level cache.
    static constexpr int maximumRun = 256;

    void prepare (const SpeakerLayout& outputs);
    void setPosition (float x, float y, float z, bool force);
    // The gains of n positions (at most maximumRun) in one pass: table[ch][j]
    // is what getGains()[ch] would be after setPosition (xs[j], ys[j], zs[j]),
    // for every channel below getGains().size(). Leaves the panner at the
    // last position.
    void computeGains (const float* xs, const float* ys, const float* zs, int n, float* const* table) noexcept;
    // A moving source's samples start to start + n (n at most maximumRun)
    // over every channel below getGains().size(): outs[ch][start + j] takes
    // in[start + j] times the gain of channel ch at (xs[j], ys[j], zs[j]).
    // The channels are written from the last to the first, so in may be
    // outs[0]. Leaves the panner at the last position.
    void spreadRun (const float* in, float* const* outs, int start, const float* xs, const float* ys, const float* zs, int n) noexcept;
    void setCenter (float amount);
    // Gain of the LFE channel; an unchanged value recomputes nothing.
    void setLfeGain (float gain);

    const std::vector<float>& getGains() const noexcept { return gains; }
    float getCentreAmount() const noexcept { return centreAmount; }
    float getLfeGain() const noexcept { return lfeGain; }
    int getLfeIndex() const noexcept { return lfeIndex; }
    const Yaxis<float>& getLowerLayer() const noexcept { return lowerLayer; }
    const Yaxis<float>& getUpperLayer() const noexcept { return upperLayer; }

private:
    // Positions of speakers along one axis that several rows or layers share:
    // a moving source needs its crossfade once per position, however many
    // rows pan over the same places. A row of more than two speakers with a
    // front centre has its centre's slot here.
    struct Crossfade
    {
        std::vector<float> positions;
        bool alongY = false;
        std::uint8_t law = sineLaw;
        int centre = -1;
        size_t firstSlot = 0; // the first of its speakers' runs of gains in slotGains
    };

    // An output channel and the speaker of a row that feeds it: the row's
    // layer, its place among the layer's rows, its crossfade (-1 for a
    // channel without such a speaker) and the speaker's place in it.
    struct ChannelShare
    {
        int channel = 0, layer = 0, row = 0, crossfade = -1, slot = 0;
    };

    void buildLayer (Yaxis<float>& layer, const SpeakerLayout& outputs, float height);
    int findOrAddCrossfade (const std::vector<float>& positions, bool alongY, std::uint8_t law, int centre);
    // Writes the gains of every speaker of the crossfade for n positions.
    void runCrossfade (const Crossfade& fade, const float* xs, const float* ys, int n) noexcept;
    template <int speakerCount>
    void runCrossfadeOf (const Crossfade& fade, const float* pos, int n) noexcept;
    template <typename RowOf>
    void fillGains (const float* xs, const float* ys, const float* zs, int n, const float* in, RowOf rowOf) noexcept;

    std::vector<float> gains;
    Yaxis<float> lowerLayer;
    Yaxis<float> upperLayer;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::uint8_t layerLaw = sineLaw;
    int lfeIndex = -1;
    float lfeGain = 0.0f;
    float centreAmount = 1.0f;

    // Built in prepare: the crossfades of the layers along y and of their
    // rows along x, each distinct one once, and the speakers' channels; the
    // scratch holds a run of gains for every speaker of every crossfade.
    std::vector<Crossfade> crossfades;
    int layerCrossfade[2] {};
    std::vector<ChannelShare> shares; // one a channel, the last channel first
    std::vector<float> slotGains;
    std::vector<char> crossfadeFresh;
    // A run of each row's weight (its share of its layer's crossfade times
    // the layer's weight), lower layer's rows first.
    std::vector<float> rowWeights;
    std::vector<char> rowWeightFresh;
};
} // namespace tsy::dsp

namespace trv
{
// The engine's panner: the prepared spec, the last constrained position and
// the layered panner. The LFE level may be asked for from any thread; the
// audio thread applies it.
struct SpeakerPanner
{
    // Prepared for a stereo output until the first audio preparation.
    SpeakerPanner();

    // Any thread: the LFE level the audio thread applies next.
    void requestLfeGain (float gain) noexcept { requestedLfeGain.store (gain); }
    // Audio thread: applies the last requested LFE level.
    void applyRequestedLfeGain() { panner.setLfeGain (requestedLfeGain.load()); }

    tsy::dsp::AudioSpec spec;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    tsy::dsp::LayeredPanner panner;

private:
    std::atomic<float> requestedLfeGain { 0.0f };
};
} // namespace trv
