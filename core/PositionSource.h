#pragma once

#include <juce_core/juce_core.h>

#include "dsp/BranchFree.h"
#include "dsp/OnePoleSmoother.h"
#include "scene/RoomBox.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace trv
{
struct RoomPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Scales each of n points outside the box towards the room centre onto the
// box, in place. A point below the floor (z < 0) is left as it is: its z
// factor is negative. The panner runs this over every sample of a moving
// source, so the loop has no branch and vectorises: every choice is made on
// bits, and the quotients are worked out whether they are taken or not.
inline void constrainRunToBox (float* xs, float* ys, float* zs, int n, const RoomBox& box) noexcept
{
    using tsy::dsp::chooseFloat;
    constexpr auto eps = std::numeric_limits<float>::epsilon();
    // juce::approximatelyEqual (f, 0.0f) for any f, not-a-number included.
    const auto isZero = [] (float f) { return std::abs (f) <= std::numeric_limits<float>::min(); };
    const auto nearCentre = [] (float x, float y, float z) { return (std::abs (x) <= eps) & (std::abs (y) <= eps) & (std::abs (z) <= eps); };

    // A run that the box leaves as it is, the usual case, is told in one
    // pass of comparisons, without the quotients.
    int changed = 0;
    for (int i = 0; i < n; ++i)
    {
        const float x = xs[i], y = ys[i], z = zs[i];
        const bool inside = (x >= box.xMin) & (x <= box.xMax) & (y >= box.yMin) & (y <= box.yMax) & (z >= box.zMin)
                            & (z <= box.zMax);
        changed += (! inside) | nearCentre (x, y, z) ? 1 : 0;
    }
    if (changed == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        const float x = xs[i], y = ys[i], z = zs[i];
        const bool atCentre = nearCentre (x, y, z);

        // One quotient an axis: the bound that the coordinate is past, over it.
        float f = chooseFloat ((x > box.xMax) | (x < box.xMin), chooseFloat (x > box.xMax, box.xMax, box.xMin) / x, 0.0f);
        // An axis outside the box brings its own factor in: the first one
        // found, or the smaller of it and the one before (juce::jmin).
        const auto fold = [&f, &isZero] (float v, float lo, float hi)
        {
            const float e = chooseFloat (v > hi, hi, lo) / v;
            const float folded = chooseFloat (isZero (f), e, chooseFloat (f < e, f, e));
            f = chooseFloat ((v > hi) | (v < lo), folded, f);
        };
        fold (y, box.yMin, box.yMax);
        fold (z, box.zMin, box.zMax);

        const bool scaled = f > 0.0f;
        xs[i] = chooseFloat (atCentre, 0.0f, chooseFloat (scaled, x * f, x));
        ys[i] = chooseFloat (atCentre, 0.0f, chooseFloat (scaled, y * f, y));
        zs[i] = chooseFloat (atCentre, 0.0f, chooseFloat (scaled, z * f, z));
    }
}

inline RoomPoint constrainToBox (RoomPoint p, const RoomBox& box) noexcept
{
    constrainRunToBox (&p.x, &p.y, &p.z, 1, box);
    return p;
}

// The shapes that can drive "walk" along the path.
enum class OscillatorMode
{
    stop = 0,
    orbit = 1,
    pingPong = 2,
    smooth = 3
};

// "walk" as a function of the oscillator phase, and the phase that gives a
// walk value (Ping Pong takes the rising half, Smooth a phase in [-0.25, 0.25]).
float walkForPhase (int mode, float phase) noexcept;
float phaseForWalk (int mode, float walk) noexcept;

// One block of the automatic walk: resynchronises the phase when "walk" was
// moved away from the oscillator, advances it by inc cycles and returns the
// new "walk". Modes outside 1 to 3 leave phase and walk as they are.
float advanceWalk (int mode, float& phase, float walk, float inc) noexcept;

// One sample of the position buffer. The editor reads records while the
// audio thread rewrites them, so the fields are relaxed atomics.
struct PositionRecord
{
    std::atomic<float> x { 0.0f }, y { 0.0f }, z { 0.0f }, distance { 0.0f };

    // Inline: the position stage sets one record per sample of a moving source.
    void set (double px, double py, double pz) noexcept
    {
        x.store (static_cast<float> (px), std::memory_order_relaxed);
        y.store (static_cast<float> (py), std::memory_order_relaxed);
        z.store (static_cast<float> (pz), std::memory_order_relaxed);
        distance.store (static_cast<float> (std::sqrt (px * px + py * py + pz * pz)), std::memory_order_relaxed);
    }
    RoomPoint point() const noexcept;
};

// The per-sample position list. It only ever grows, and grows only in the
// audio preparation; the storage it replaces is kept until destruction, so a
// reader on another thread never sees freed memory.
class PositionBuffer
{
public:
    PositionBuffer() = default;

    // Makes room for at least n records; records kept keep their values, new ones are 0.
    void resize (std::size_t n);

    std::size_t size() const noexcept { return count.load (std::memory_order_acquire); }

    // Null when index is outside the buffer.
    const PositionRecord* find (std::size_t index) const noexcept;
    PositionRecord& operator[] (std::size_t index) noexcept { return current.load (std::memory_order_relaxed)[index]; }
    // The first record, for the writer of a run of them (null before the first resize).
    PositionRecord* records() noexcept { return current.load (std::memory_order_relaxed); }

    // Records from begin up to end (both within the buffer) take the values of source.
    void fill (std::size_t begin, std::size_t end, const PositionRecord& source) noexcept;

private:
    std::vector<std::unique_ptr<PositionRecord[]>> storage;
    std::atomic<PositionRecord*> current { nullptr };
    std::atomic<std::size_t> count { 0 };
    std::size_t capacity = 0;

    JUCE_DECLARE_NON_COPYABLE (PositionBuffer)
};

// Moves the source position towards its target with one-pole smoothers and
// under a speed limit, one sample at a time. The smoothers and the limiter
// run at a fixed reference rate of 44100 Hz whatever the host's rate.
//
// A source that has arrived comes to rest: once the axis smoothers give the
// same output three steps running, their state no longer moves, so neither
// does the position until the target, the speed limit or the smoothing time
// changes. The owner may then skip the axis steps (stepAtRest) and get the
// very positions that stepping would give. The smoothers settle by
// themselves, just short of the target, or for a target of 0 once their
// distance to it flushes to zero; they are never put onto the target, which
// would move the source off the course that stepping takes.
class PositionSmoother
{
public:
    static constexpr double referenceRate = 44100.0;

    PositionSmoother();

    // Makes q the target, unless it equals the current target on every axis
    // within float tolerance.
    void setTargetPosition (RoomPoint q) noexcept;

    // Metres per second; 1000 and above means no limit.
    void setSpeedLimit (double metresPerSecond) noexcept;

    // Room size in metres; the speed limit is divided by its smoothed value.
    void setScale (double metres) noexcept;

    // Seconds; the axis smoothers follow. Read per sample, so stored atomically.
    void setSmoothingTime (double seconds) noexcept;
    double getSmoothingTime() const noexcept { return smoothingTime.load(); }

    // One sample: the new current position.
    RoomPoint step() noexcept;

    // Steps, one sample each, until the smoother is at rest or count samples
    // are done, and sets records[k] to the position of step k; returns the
    // steps taken (0 when already at rest).
    int stepInto (PositionRecord* records, int count) noexcept;

    // True when further steps leave the current position where it is.
    bool isAtRest() const noexcept { return motion.atRest; }

    // The same as count calls of step while at rest: only the scale smoother,
    // which the speed limit reads, still moves.
    void stepAtRest (int count) noexcept;

    RoomPoint getCurrentPosition() const noexcept;
    const double* getCurrent() const noexcept { return motion.current; }
    RoomPoint getTargetPosition() const noexcept;

private:
    static constexpr double noOutput = std::numeric_limits<double>::quiet_NaN();

    // Everything a step changes, in one copyable piece: a run of steps works
    // on a local copy, which no record's store can reach.
    struct Motion
    {
        double current[3] {};
        tsy::dsp::OnePoleSmoother axes[3];
        tsy::dsp::OnePoleSmoother scaleSmoother;
        double smoothedScale = 0.0;

        // Each smoother's last output, for telling when it has come to rest
        // (NaN before the first step: nothing equals it).
        double lastAxisOutput[3] { noOutput, noOutput, noOutput };
        double lastScaleOutput = noOutput;
        bool atRest = false;
        int scaleRepeats = 0;
        bool scaleAtRest = false;
    };

    Motion motion;
    double target[3] {};
    double scaleTarget = 0.0;
    double speedLimit = 1000.0;

    bool isSmoothing() const noexcept;
    // Up to count steps, stopping before one when at rest if untilRest;
    // each step's position goes to records, unless that is null.
    int run (PositionRecord* records, int count, bool untilRest) noexcept;
    static void stepScale (Motion& m) noexcept;
    std::atomic<double> smoothingTime { 0.5 };
    const double samplePeriod = 1.0 / referenceRate;
};
} // namespace trv
