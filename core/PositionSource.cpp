#include "core/PositionSource.h"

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
    for (auto* s : { &axes[0], &axes[1], &axes[2], &scaleSmoother })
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

    atRest = false;
    for (int a = 0; a < 3; ++a)
    {
        target[a] = qs[a];
        axes[a].setTargetValue (qs[a]);
    }
}

void PositionSmoother::setScale (double metres) noexcept
{
    if (juce::approximatelyEqual (metres, scaleTarget))
        return;
    scaleTarget = metres;
    scaleSmoother.setTargetValue (metres);
    scaleAtRest = false;
    scaleRepeats = 0;
}

void PositionSmoother::setSpeedLimit (double metresPerSecond) noexcept
{
    if (metresPerSecond == speedLimit)
        return;
    speedLimit = metresPerSecond;
    atRest = false;
}

void PositionSmoother::setSmoothingTime (double seconds) noexcept
{
    smoothingTime.store (seconds);
    for (auto& axis : axes)
        axis.setSmoothingTime (seconds);
    atRest = false;
}

RoomPoint PositionSmoother::step() noexcept
{
    // Still while every smoother output equals the one before it.
    bool still = true;
    double next[3];
    if (smoothingTime.load (std::memory_order_relaxed) > 0.001)
    {
        // Two steps per sample: the smoothers act with half their nominal time.
        for (int pass = 0; pass < 2; ++pass)
            for (int a = 0; a < 3; ++a)
            {
                next[a] = axes[a].process();
                still = still && next[a] == lastAxisOutput[a];
                lastAxisOutput[a] = next[a];
            }
    }
    else
    {
        for (int a = 0; a < 3; ++a)
            next[a] = target[a];
    }

    double delta[3] = { next[0] - current[0], next[1] - current[1], next[2] - current[2] };
    stepScale();
    const double squaredDistance = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];

    // The limiter reads the scale, which may still be moving; a position it
    // can hold back is never at rest. Only the limiter needs the distance.
    const bool limited = squaredDistance > 0.0 && speedLimit < 1000.0;
    if (limited)
    {
        const double dist = std::sqrt (squaredDistance);
        const double maxStep = samplePeriod * speedLimit / smoothedScale;
        if (dist > maxStep)
        {
            for (int a = 0; a < 3; ++a)
            {
                delta[a] *= maxStep / dist;
                axes[a].setCurrentValue (current[a] + delta[a]);
            }
        }
    }

    const double moved[3] = { current[0] + delta[0], current[1] + delta[1], current[2] + delta[2] };
    bool same = true;
    for (int a = 0; a < 3; ++a)
        same = same && juce::approximatelyEqual (moved[a], current[a]);
    if (! same)
        for (int a = 0; a < 3; ++a)
            current[a] = moved[a];

    atRest = still && same && ! limited;
    return getCurrentPosition();
}

void PositionSmoother::stepScale() noexcept
{
    if (scaleAtRest)
        return;
    smoothedScale = scaleSmoother.process();
    // Three equal outputs running, as for the axes.
    scaleRepeats = smoothedScale == lastScaleOutput ? scaleRepeats + 1 : 0;
    scaleAtRest = scaleRepeats >= 2;
    lastScaleOutput = smoothedScale;
}

void PositionSmoother::stepAtRest (int count) noexcept
{
    for (int i = 0; i < count && ! scaleAtRest; ++i)
        stepScale();
}

RoomPoint PositionSmoother::getCurrentPosition() const noexcept
{
    return { static_cast<float> (current[0]), static_cast<float> (current[1]), static_cast<float> (current[2]) };
}

RoomPoint PositionSmoother::getTargetPosition() const noexcept
{
    return { static_cast<float> (target[0]), static_cast<float> (target[1]), static_cast<float> (target[2]) };
}

void PositionRecord::set (double px, double py, double pz) noexcept
{
    x.store (static_cast<float> (px), std::memory_order_relaxed);
    y.store (static_cast<float> (py), std::memory_order_relaxed);
    z.store (static_cast<float> (pz), std::memory_order_relaxed);
    distance.store (static_cast<float> (std::sqrt (px * px + py * py + pz * pz)), std::memory_order_relaxed);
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
