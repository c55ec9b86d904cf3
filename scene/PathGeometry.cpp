#include "scene/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/Scene.h"
#include "services/Logger.h"

namespace trv
{
namespace
{
using Vec = juce::Vector3D<float>;
constexpr float epsilon = std::numeric_limits<float>::epsilon();

Vec positionOf (const PathPoint& p) { return { p.x, p.y, p.z }; }

bool isFinite (const PathPoint& p)
{
    return std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.z);
}

// Points come from presets and saved state: a non-finite coordinate drops the
// point and the others are kept inside the room, so that no segment can ask
// for an unbounded number of samples. Returns how many points were dropped.
size_t keepInsideRoom (std::vector<PathPoint>& pts)
{
    const auto before = pts.size();
    pts.erase (std::remove_if (pts.begin(), pts.end(), [] (const PathPoint& p) { return ! isFinite (p); }), pts.end());

    for (auto& p : pts)
    {
        p.x = juce::jlimit (-1.0f, 1.0f, p.x);
        p.y = juce::jlimit (-1.0f, 1.0f, p.y);
        p.z = juce::jlimit (0.0f, 1.0f, p.z);
    }
    return before - pts.size();
}

// The Bezier handle leaving `from` in the direction (towardsEnd - awayStart),
// or no handle when that direction is undefined.
Vec handleDirection (Vec towardsEnd, Vec awayStart)
{
    const auto chord = towardsEnd - awayStart;
    const auto length = chord.length();
    if (! (length > epsilon))
        return {};
    return chord / length;
}

bool nearlySame (Vec a, Vec b)
{
    return std::abs (a.x - b.x) <= epsilon && std::abs (a.y - b.y) <= epsilon && std::abs (a.z - b.z) <= epsilon;
}
} // namespace

void PathGeometry::setClosed (bool shouldBeClosed)
{
    closed = shouldBeClosed;
    buildSmoothPath();
}

void PathGeometry::setPoints (std::vector<PathPoint> newPoints)
{
    points = std::move (newPoints);
    buildSmoothPath();
}

void PathGeometry::setPath (std::vector<PathPoint> newPoints, bool shouldBeClosed)
{
    closed = shouldBeClosed;
    points = std::move (newPoints);
    buildSmoothPath();
}

namespace
{
    // One cubic Bezier segment of the path and the number of samples it asks for.
    struct BezierSegment
    {
        Vec p0, c0, c1, p1;
        float steps = 0.0f;
        bool sampled = false; // a segment too short adds no vertex
    };

    BezierSegment makeSegment (const std::vector<PathPoint>& p, size_t i)
    {
        const auto n = p.size();
        BezierSegment s;
        s.p0 = positionOf (p[i]);
        s.p1 = positionOf (p[(i + 1) % n]);
        const float d = (s.p1 - s.p0).length();
        const float h = d * 0.5f;

        s.c0 = s.p0;
        if (p[i].smooth)
            s.c0 = s.p0 + handleDirection (s.p1, positionOf (p[(i + n - 1) % n])) * h;

        s.c1 = s.p1;
        if (p[(i + 1) % n].smooth)
            s.c1 = s.p1 - handleDirection (positionOf (p[(i + 2) % n]), s.p0) * h;

        s.steps = d * h * h * 4096.0f;
        s.sampled = s.steps >= 0.0001f;
        return s;
    }

    // Each sampled segment adds at most this many vertices beyond its steps.
    constexpr int extraPerSegment = 4;

    // Samples t = 0, 1/steps, ... while t < 1 into v, which has room for them.
    void sampleSegment (const BezierSegment& s, PathGeometry::Polyline& v)
    {
        // The sample count is bounded by an integer, whatever the float
        // accumulation of t does.
        const int capacity = (int) s.steps + extraPerSegment;
        const float increment = 1.0f / s.steps;
        float t = 0.0f;
        for (int k = 0; k < capacity && t < 1.0f; ++k, t += increment)
        {
            const float u = 1.0f - t;
            const auto b = s.p0 * std::pow (u, 3.0f) + s.c0 * (3.0f * u * u * t) + s.c1 * (3.0f * u * t * t) + s.p1 * std::pow (t, 3.0f);
            if (v.empty() || ! nearlySame (v.back(), b))
                v.push_back (b);
        }
    }
} // namespace

void PathGeometry::buildSmoothPath()
{
    ++builds;
    auto p = points;
    if (p.size() > (size_t) maxPoints)
    {
        tsy::Logger::logFault ("Path points beyond " + juce::String (maxPoints) + " ignored: "
                               + juce::String ((juce::int64) (p.size() - (size_t) maxPoints)));
        p.resize ((size_t) maxPoints);
    }
    if (const auto dropped = keepInsideRoom (p); dropped > 0)
        tsy::Logger::logFault ("Path points with non-finite coordinates ignored: " + juce::String ((juce::int64) dropped));

    const auto n = p.size();
    segmentStarts.clear();
    Polyline v;

    if (n < 3)
    {
        for (const auto& point : p)
            v.push_back (positionOf (point));
    }
    else
    {
        // The whole polyline is planned first, so that it fits the vertex
        // budget and its memory is reserved once.
        std::vector<BezierSegment> plan;
        plan.reserve (n);
        double wanted = 0.0;
        for (size_t i = 0, segments = closed ? n : n - 1; i < segments; ++i)
        {
            plan.push_back (makeSegment (p, i));
            wanted += plan.back().steps;
        }

        const double room = (double) (maxVertices - extraPerSegment * maxPoints);
        const auto share = (float) juce::jmin (1.0, room / wanted);
        size_t capacity = 0;
        for (auto& s : plan)
        {
            if (s.sampled)
            {
                s.steps *= share;
                capacity += (size_t) s.steps + extraPerSegment;
            }
        }

        v.reserve (capacity);
        for (const auto& s : plan)
        {
            segmentStarts.push_back ((int) v.size());
            if (s.sampled)
                sampleSegment (s, v);
        }
    }

    polyline = std::move (v);
    cachedView = juce::Matrix3D<float>();
    ++revision;
    publish();
}

void PathGeometry::publish()
{
    auto next = (currentIndex.load() + 1) % (size_t) ringSize;
    // The slot the audio thread holds is never written; with one reader and
    // next never the current slot, skipping one is always enough.
    if ((int) next == readerSlot.load())
        next = (next + 1) % (size_t) ringSize;

    ring[next] = polyline;
    ringLengths[next].build (polyline);
    currentIndex.store (next);
}

PathGeometry::Reader::Reader (const PathGeometry& geometry) noexcept
    : owner (geometry)
{
    // Announce the slot, then confirm it is still the published one: once
    // announced and confirmed, the writer sees the announcement before it
    // could pick that slot again.
    auto index = owner.currentIndex.load();
    for (;;)
    {
        owner.readerSlot.store ((int) index);
        const auto confirmed = owner.currentIndex.load();
        if (confirmed == index)
            break;
        index = confirmed;
    }
    polyline = &owner.ring[index];
    lengths = &owner.ringLengths[index];
}

PathGeometry::Reader::~Reader() noexcept
{
    owner.readerSlot.store (-1);
}

namespace
{
    float walkDistance (float total, float w) noexcept
    {
        return total * (std::isfinite (w) ? juce::jlimit (0.0f, 1.0f, w) : 0.0f);
    }

    juce::Vector3D<float> pointOnSegment (const PathGeometry::Polyline& line, size_t segment, float along, float length) noexcept
    {
        const auto a = line[segment], b = line[segment + 1];
        return a + (b - a) * (along / length);
    }
} // namespace

juce::Vector3D<float> PathGeometry::pointAtFraction (const Polyline& line, float w) noexcept
{
    if (line.empty())
        return {};
    if (line.size() == 1)
        return line.front();

    float total = 0.0f;
    for (size_t i = 1; i < line.size(); ++i)
        total += (line[i] - line[i - 1]).length();

    const float target = walkDistance (total, w);
    float sum = 0.0f;
    for (size_t i = 1; i < line.size(); ++i)
    {
        const float len = (line[i] - line[i - 1]).length();
        if (len > target - sum)
            return pointOnSegment (line, i - 1, target - sum, len);
        sum += len;
    }
    return line.back();
}

void PathGeometry::PolylineLengths::build (const Polyline& line)
{
    lengths.clear();
    before.clear();
    total = 0.0f;
    for (size_t i = 1; i < line.size(); ++i)
    {
        const float len = (line[i] - line[i - 1]).length();
        lengths.push_back (len);
        before.push_back (total);
        total += len;
    }
}

juce::Vector3D<float> PathGeometry::pointAtFraction (const Polyline& line, const PolylineLengths& table, float w) noexcept
{
    if (line.size() < 2 || table.lengths.size() != line.size() - 1)
        return pointAtFraction (line, w);

    // The lengths and sums are the very floats that the walk above adds up,
    // so the same segment is found without a square root per segment. The
    // sums only grow, so a binary search comes to the segment; the walk's own
    // test then runs from just before it, where rounding could make it differ
    // from the sums' order, so that the very segment of the walk is taken.
    const float target = walkDistance (table.total, w);
    const auto& before = table.before;
    const auto after = (size_t) (std::upper_bound (before.begin(), before.end(), target) - before.begin());
    for (size_t i = after >= 2 ? after - 2 : 0; i < table.lengths.size(); ++i)
        if (table.lengths[i] > target - table.before[i])
            return pointOnSegment (line, i, target - table.before[i], table.lengths[i]);
    return line.back();
}

void PathGeometry::projectPath (const juce::Matrix3D<float>& view)
{
    bool same = true;
    for (int i = 0; i < 16; ++i)
        same = same && juce::approximatelyEqual (view.mat[i], cachedView.mat[i]);
    if (same)
        return;

    cachedView = view;
    projected.clear();
    if (polyline.size() < 2)
        return;

    projected.startNewSubPath (tsy::projectToView (view, polyline.front()));
    for (const auto& q : polyline)
        projected.lineTo (tsy::projectToView (view, q));
}
} // namespace trv
