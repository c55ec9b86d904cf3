#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/MappingCurve.h"

#include <vector>

namespace trv
{
// The "T" mapping: the travel distance in room units, 0 to 2.
MappingCurve makeDelayTimeMapping();

// A mono delay line whose delay time glides linearly to every new value, so
// that a moving source is heard with a Doppler shift rather than with
// clicks. Reads between samples with third-order Lagrange interpolation.
// Memory is sized in prepare; process allocates nothing.
class SmoothedDelayLine
{
public:
    // The line always holds at least this many samples, and at least 10 s.
    static constexpr int minimumCapacity = 960000;
    static constexpr double defaultRampSeconds = 0.1;

    SmoothedDelayLine();

    // Sizes the line at the given rate and clears it.
    void prepare (double sampleRate, int blockSize);

    // Ramp length of every later delay change. Ignored until prepared; the
    // same length is taken again only when forced, which also ends any ramp.
    void setRampDuration (double seconds, bool force);

    // The delay time (in samples, at least 1) that the next samples move to:
    // at once after prepare or clear, else along a ramp.
    void setDelay (double delayInSamples);

    // Empties the line and ends the ramps; the next setDelay jumps. Costs the
    // same whatever the line's length: the old samples are never read again,
    // and those a later block would read are silenced as it reaches them.
    void clear() noexcept;

    // Delays the block's first channel in place.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getTargetDelay() const noexcept { return delayTime.getTargetValue(); }
    double getCurrentDelay() const noexcept { return delayTime.getCurrentValue(); }
    int getMaximumDelay() const noexcept { return maximumDelay; }

    // How many samples of memory the clears since prepare have set to
    // silence: the work that emptying the line has cost the audio thread.
    juce::int64 getSamplesSilenced() const noexcept { return samplesSilenced; }

private:
    // The interpolation of one delay: the whole samples back from the
    // newest and the four weights over the samples from there on back.
    struct Tap
    {
        int whole = 0;
        float fraction = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;

        explicit Tap (float delay, int maximum) noexcept;
        float read (float v1, float v2, float v3, float v4) const noexcept
        {
            return v1 * c1 + fraction * (v2 * c2 + v3 * c3 + v4 * c4);
        }
    };

    float readAt (const Tap& tap, int newest, int silentFrom) const noexcept;
    void glide (float* data, int samples, int silentBeyond) noexcept;
    void processGliding (float* data, int samples) noexcept;
    void processSteady (float* data, int samples) noexcept;
    void processSteadyAfterClear (float* data, int samples) noexcept;

    double sampleRate = 0.0;
    int maximumDelay = minimumCapacity;
    // The ring: sample m of the input stands at m modulo its size, which is
    // the longest delay plus two (room for the interpolation's far side).
    std::vector<float> ring;
    int writeIndex = 0; // where the next input goes
    // Set by a clear until the ring has been written all the way round again:
    // until then writeIndex counts the samples written since the clear, and
    // the ring from writeIndex to its end holds what came before it, which
    // is never read (it reads as silence).
    bool unwrittenTail = false;
    juce::int64 samplesSilenced = 0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> delayTime;
    double rampSeconds = defaultRampSeconds;
    bool resetPending = true;
};

// Delay in samples for a travel distance in room units, with the room scale
// in metres per unit and sound at 343 m/s.
double travelDelayInSamples (double distance, double metresPerUnit, double sampleRate) noexcept;

// "500 ms" below one second, "1.50 s" from one second on.
juce::String delayTimeText (double seconds);
} // namespace trv
