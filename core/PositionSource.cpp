#include "core/PositionSource.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace trv
{
float walkForPhase (int mode, float p) noexcept
{
    switch (mode)
    {
        case 2: return p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
        case 3: return (std::sin (p * 6.2831855f) + 1.0f) * 0.5f;
        default: return p;
    }
}

float phaseForWalk (int mode, float w) noexcept
{
    switch (mode)
    {
        case 2: return w * 0.5f;
        case 3: return static_cast<float> (std::asin (2.0 * w - 1.0) / (2.0 * juce::MathConstants<double>::pi));
        default: return w;
    }
}

float advanceWalk (int mode, float& phase, float walk, float inc) noexcept
{
    if (mode < 1 || mode > 3)
        return walk;

    if (! juce::approximatelyEqual (walkForPhase (mode, phase), walk))
        phase = phaseForWalk (mode, walk);

    phase += inc;
    if (phase >= 1.0f)
        phase -= 1.0f;
    return walkForPhase (mode, phase);
}

PositionSmoother::PositionSmoother()
{
    for (auto* s : { &motion.axes[0], &motion.axes[1], &motion.axes[2], &motion.scaleSmoother })
        s->prepare ({ referenceRate, 0, 2 });
}

void PositionSmoother::setTargetPosition (RoomPoint q) noexcept
{
    const float qs[3] = { q.x, q.y, q.z };
    bool same = true;
    for (int a = 0; a < 3; ++a)
        same = same && juce::approximatelyEqual (qs[a], static_cast<float> (target[a]));
    if (same)
        return;

    motion.atRest = false;
    for (int a = 0; a < 3; ++a)
    {
        target[a] = qs[a];
        motion.axes[a].setTargetValue (qs[a]);
    }
}

void PositionSmoother::setScale (double metres) noexcept
{
    if (juce::approximatelyEqual (metres, scaleTarget))
        return;
    scaleTarget = metres;
    motion.scaleSmoother.setTargetValue (metres);
    motion.scaleAtRest = false;
    motion.scaleRepeats = 0;
}

void PositionSmoother::setSpeedLimit (double metresPerSecond) noexcept
{
    if (metresPerSecond == speedLimit)
        return;
    speedLimit = metresPerSecond;
    motion.atRest = false;
}

void PositionSmoother::setSmoothingTime (double seconds) noexcept
{
    smoothingTime.store (seconds);
    for (auto& axis : motion.axes)
        axis.setSmoothingTime (seconds);
    motion.atRest = false;
}

bool PositionSmoother::isSmoothing() const noexcept
{
    return smoothingTime.load (std::memory_order_relaxed) > 0.001;
}

namespace
{
    // juce::approximatelyEqual (moved, was) with its default tolerances, the
    // common case of a clear move decided by two comparisons: a difference
    // above both tolerances is a move (it can be so only between finite
    // values); everything else takes the full test.
    forcedinline bool isUnmoved (double moved, double was) noexcept
    {
        const double difference = std::abs (moved - was);
        if (difference > std::numeric_limits<double>::min()
            && difference > std::numeric_limits<double>::epsilon() * std::max (std::abs (moved), std::abs (was)))
            return false;
        return juce::approximatelyEqual (moved, was);
    }
} // namespace

namespace
{
#if ! JUCE_USE_SIMD
    #error "The position smoother steps its x and y axes side by side in a SIMD register (SSE2 or NEON)."
#endif
    // The x and y axes side by side; lanes past the second, where the
    // register has them, stay 0 and compare equal.
    using AxisPair = juce::dsp::SIMDRegister<double>;
    static_assert (AxisPair::SIMDNumElements >= 2);

    AxisPair pairOf (double x, double y) noexcept
    {
        auto pair = AxisPair::expand (0.0);
        pair.set (0, x);
        pair.set (1, y);
        return pair;
    }
} // namespace

int PositionSmoother::run (PositionRecord* records, int count, bool untilRest) noexcept
{
    // The run's motion lives in locals: x and y side by side in one register,
    // z beside them. Held axis by axis, the three chains of steps and their
    // bookkeeping needed more registers than there are, and each state went
    // through memory between steps, lengthening every one.
    using tsy::dsp::OnePoleSmoother;
    const bool smoothing = isSmoothing();
    const bool limiting = speedLimit < 1000.0;
    Motion m = motion;
    const auto& axes = m.axes;
    const AxisPair gain = pairOf (axes[0].getGain(), axes[1].getGain());
    const AxisPair goal = pairOf (axes[0].getTargetValue(), axes[1].getTargetValue());
    const double gainZ = axes[2].getGain(), goalZ = axes[2].getTargetValue();
    const AxisPair jump = pairOf (target[0], target[1]);
    const double jumpZ = target[2];
    AxisPair state = pairOf (axes[0].getCurrentValue(), axes[1].getCurrentValue());
    double stateZ = axes[2].getCurrentValue();
    AxisPair last = pairOf (m.lastAxisOutput[0], m.lastAxisOutput[1]);
    double lastZ = m.lastAxisOutput[2];
    AxisPair current = pairOf (m.current[0], m.current[1]);
    double currentZ = m.current[2];
    bool atRest = m.atRest;

    int steps = 0;
    for (; steps < count && ! (untilRest && atRest); ++steps)
    {
        AxisPair next = jump;
        double nextZ = jumpZ;
        // Still while every smoother output equals the one before it.
        bool still = true;
        if (smoothing)
        {
            // Two steps per sample: the smoothers act with half their nominal
            // time. The axes were prepared with channels and take this
            // smoother's time, positive here, so their bare step serves.
            const AxisPair first = OnePoleSmoother::step (state, goal, gain);
            const double firstZ = OnePoleSmoother::step (stateZ, goalZ, gainZ);
            next = OnePoleSmoother::step (state, goal, gain);
            nextZ = OnePoleSmoother::step (stateZ, goalZ, gainZ);
            still = (first == last) & (next == first) & (firstZ == lastZ) & (nextZ == firstZ);
            last = next;
            lastZ = nextZ;
        }

        AxisPair delta = next - current;
        double deltaZ = nextZ - currentZ;
        stepScale (m);

        // The limiter reads the scale, which may still be moving; a position
        // it can hold back is never at rest. Only the limiter needs the
        // distance.
        bool limited = false;
        if (limiting)
        {
            const double dx = delta.get (0), dy = delta.get (1);
            const double squaredDistance = dx * dx + dy * dy + deltaZ * deltaZ;
            limited = squaredDistance > 0.0;
            if (limited)
            {
                const double dist = std::sqrt (squaredDistance);
                const double maxStep = samplePeriod * speedLimit / m.smoothedScale;
                if (dist > maxStep)
                {
                    const double shrink = maxStep / dist;
                    delta = delta * shrink;
                    deltaZ *= shrink;
                    state = current + delta;
                    stateZ = currentZ + deltaZ;
                }
            }
        }

        // A moving source has moved on its first axis, mostly: the other axes
        // are looked at only when it has not.
        const AxisPair moved = current + delta;
        const double movedZ = currentZ + deltaZ;
        const bool same = isUnmoved (moved.get (0), current.get (0)) && isUnmoved (moved.get (1), current.get (1))
                          && isUnmoved (movedZ, currentZ);
        if (! same)
        {
            current = moved;
            currentZ = movedZ;
        }

        atRest = still && same && ! limited;
        if (records != nullptr)
            records[steps].set (current.get (0), current.get (1), currentZ);
    }

    for (int a = 0; a < 2; ++a)
    {
        m.axes[a].setCurrentValue (state.get ((size_t) a));
        m.lastAxisOutput[a] = last.get ((size_t) a);
        m.current[a] = current.get ((size_t) a);
    }
    m.axes[2].setCurrentValue (stateZ);
    m.lastAxisOutput[2] = lastZ;
    m.current[2] = currentZ;
    m.atRest = atRest;
    motion = m;
    return steps;
}

RoomPoint PositionSmoother::step() noexcept
{
    run (nullptr, 1, false);
    return getCurrentPosition();
}

int PositionSmoother::stepInto (PositionRecord* records, int count) noexcept
{
    return run (records, count, true);
}

void PositionSmoother::stepScale (Motion& m) noexcept
{
    if (m.scaleAtRest)
        return;
    m.smoothedScale = m.scaleSmoother.process();
    // Three equal outputs running, as for the axes.
    m.scaleRepeats = m.smoothedScale == m.lastScaleOutput ? m.scaleRepeats + 1 : 0;
    m.scaleAtRest = m.scaleRepeats >= 2;
    m.lastScaleOutput = m.smoothedScale;
}

void PositionSmoother::stepAtRest (int count) noexcept
{
    for (int i = 0; i < count && ! motion.scaleAtRest; ++i)
        stepScale (motion);
}

RoomPoint PositionSmoother::getCurrentPosition() const noexcept
{
    return { static_cast<float> (motion.current[0]), static_cast<float> (motion.current[1]), static_cast<float> (motion.current[2]) };
}

RoomPoint PositionSmoother::getTargetPosition() const noexcept
{
    return { static_cast<float> (target[0]), static_cast<float> (target[1]), static_cast<float> (target[2]) };
}

RoomPoint PositionRecord::point() const noexcept
{
    return { x.load (std::memory_order_relaxed), y.load (std::memory_order_relaxed), z.load (std::memory_order_relaxed) };
}

void PositionBuffer::resize (std::size_t n)
{
    const auto old = size();
    if (n > capacity)
    {
        auto grown = std::make_unique<PositionRecord[]> (n);
        if (auto* previous = current.load (std::memory_order_relaxed))
            for (std::size_t i = 0; i < old; ++i)
                grown[i].set (previous[i].x.load (std::memory_order_relaxed),
                              previous[i].y.load (std::memory_order_relaxed),
                              previous[i].z.load (std::memory_order_relaxed));
        current.store (grown.get(), std::memory_order_release);
        storage.push_back (std::move (grown));
        capacity = n;
    }
    count.store (n, std::memory_order_release);
}

void PositionBuffer::fill (std::size_t begin, std::size_t end, const PositionRecord& source) noexcept
{
    const auto x = source.x.load (std::memory_order_relaxed), y = source.y.load (std::memory_order_relaxed),
               z = source.z.load (std::memory_order_relaxed), distance = source.distance.load (std::memory_order_relaxed);
    auto* records = current.load (std::memory_order_relaxed);
    for (auto i = begin; i < end; ++i)
    {
        records[i].x.store (x, std::memory_order_relaxed);
        records[i].y.store (y, std::memory_order_relaxed);
        records[i].z.store (z, std::memory_order_relaxed);
        records[i].distance.store (distance, std::memory_order_relaxed);
    }
}

const PositionRecord* PositionBuffer::find (std::size_t index) const noexcept
{
    // The count is read first: the storage it was published with, or any
    // later (larger) one, holds at least that many records.
    const auto n = size();
    auto* records = current.load (std::memory_order_acquire);
    return records != nullptr && index < n ? records + index : nullptr;
}
} // namespace trv
