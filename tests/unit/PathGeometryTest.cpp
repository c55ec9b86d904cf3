/*
 * Exercises the path from control points to a sampled polyline, and from there to a reader on
 * another thread. Setting points or the closed flag rebuilds the polyline and publishes it into
 * the next slot of a ring, where a Reader keeps hold of it for as long as the Reader lives. The
 * tests check the sampling counts and curve shape, the walk by arc length with and without
 * precomputed lengths, the cached projection, and odd or extreme input. The last one runs a writer
 * and a reader at the same time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "AllocationCounter.h"
#include "scene/PathGeometry.h"

namespace
{
using trv::PathGeometry;
using trv::PathPoint;
using Vec = juce::Vector3D<float>;

// The sides have length 1, which makes the sample counts and curve offsets easy to work out by
// hand. The flag selects rounded or sharp corners for all four points.
std::vector<PathPoint> unitSquare (bool smooth)
{
    return { { 0, 0, 0, smooth }, { 1, 0, 0, smooth }, { 1, 1, 0, smooth }, { 0, 1, 0, smooth } };
}

// Returns a copy, so the result may be used after the Reader has let go of the slot.
PathGeometry::Polyline publishedPolyline (const PathGeometry& g)
{
    PathGeometry::Reader reader (g);
    return reader.getPolyline();
}

// Compares floats exactly, as published vertices must be copies, not recomputed values. Passing
// both end iterators makes different lengths count as unequal.
bool samePolyline (const PathGeometry::Polyline& a, const PathGeometry::Polyline& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (Vec u, Vec v) { return u.x == v.x && u.y == v.y && u.z == v.z; });
}

void expectVec (Vec actual, Vec expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
    EXPECT_NEAR (actual.z, expected.z, tolerance);
}
} // namespace

TEST (PathGeometry, FewerThanThreePointsAreTheirOwnPolyline)
{
    // With fewer than three points there is no curve to sample: the points are used directly, no
    // segment starts are recorded, and closing the path adds nothing.
    for (const bool closed : { false, true })
    {
        PathGeometry g;
        g.setPath ({}, closed);
        EXPECT_TRUE (g.polyline.empty());
        EXPECT_TRUE (publishedPolyline (g).empty());

        g.setPath ({ { 0.5f, -0.5f, 0.25f } }, closed);
        ASSERT_EQ (g.polyline.size(), 1u);
        expectVec (g.polyline[0], { 0.5f, -0.5f, 0.25f });

        g.setPath ({ { 0.5f, -0.5f, 0.25f }, { -1, 1, 1 } }, closed);
        ASSERT_EQ (g.polyline.size(), 2u);
        expectVec (g.polyline[1], { -1, 1, 1 });
        EXPECT_TRUE (g.segmentStarts.empty());
        EXPECT_TRUE (samePolyline (publishedPolyline (g), g.polyline));
    }
}

TEST (PathGeometry, UnitSquareGives1024VerticesPerSide)
{
    struct Case { bool closed; size_t vertices; std::vector<int> starts; };
    // Four points have four sides when closed and three when open, at 1024 samples each. A start
    // is the index of a side's first vertex, so vertex 1024 lies exactly on the second point.
    for (const auto& c : { Case { true, 4096, { 0, 1024, 2048, 3072 } }, Case { false, 3072, { 0, 1024, 2048 } } })
    {
        PathGeometry g;
        g.setPath (unitSquare (true), c.closed);

        EXPECT_EQ (g.polyline.size(), c.vertices);
        EXPECT_EQ (g.segmentStarts, c.starts);
        expectVec (g.polyline[0], { 0, 0, 0 });
        expectVec (g.polyline[1024], { 1, 0, 0 });
        expectVec (g.polyline[2048], { 1, 1, 0 });

        // Sampling stops one step short of the end point.
        const auto endPoint = c.closed ? Vec (0, 0, 0) : Vec (0, 1, 0);
        const float gap = (g.polyline.back() - endPoint).length();
        EXPECT_GT (gap, 0.0f);
        EXPECT_LT (gap, 0.01f);
        EXPECT_TRUE (samePolyline (publishedPolyline (g), g.polyline));
    }
}

TEST (PathGeometry, SmoothPointsBulgeAndCornerPointsKeepStraightSides)
{
    PathGeometry g;
    g.setPath (unitSquare (true), true);
    // The handles of the first side lean along (1, -1) and (1, 1): at t = 0.5
    // the curve lies 0.375 * sqrt(2) / 2 outside the side.
    expectVec (g.polyline[512], { 0.5f, -0.26516504f, 0.0f });

    // Corner points put the handles on the end points: a straight side,
    // x = 3t^2 - 2t^3.
    g.setPath (unitSquare (false), true);
    // The formula is a cubic Bezier with each handle on its end point. Samples therefore bunch
    // near the ends: at t = 100 / 1024 x is only about 0.027, though y stays 0 throughout.
    for (const int i : { 100, 512, 900 })
    {
        const float t = (float) i / 1024.0f;
        EXPECT_NEAR (g.polyline[(size_t) i].y, 0.0f, 1e-6f);
        EXPECT_NEAR (g.polyline[(size_t) i].x, 3 * t * t - 2 * t * t * t, 1e-5f);
    }
}

TEST (PathGeometry, ShortSegmentsGiveFewOrNoVertices)
{
    PathGeometry g;
    // 1024 * 0.001^3 is below the step threshold: the first segment adds nothing.
    g.setPath ({ { 0, 0, 0 }, { 0.001f, 0, 0 }, { 0.5f, 0, 0 } }, false);
    // An empty segment still has an entry, equal to the next one's start, so the starts stay in
    // step with the segments.
    EXPECT_EQ (g.segmentStarts, (std::vector<int> { 0, 0 }));

    // A segment of 0.1 has about 1.024 steps: samples at t = 0 and t = 0.977.
    g.setPath ({ { 0, 0, 0, false }, { 0.1f, 0, 0, false }, { 0.1f, 0.1f, 0, false } }, false);
    EXPECT_EQ (g.segmentStarts, (std::vector<int> { 0, 2 }));
    // Both segments are 0.1 long and give two samples each.
    ASSERT_EQ (g.polyline.size(), 4u);
    // The step is the inverse of 1024 * 0.1^3 = 1.024, so the second sample has t = 0.977 and x of
    // about 0.0998, just short of the corner.
    const float t = 1.0f / 1.024f;
    EXPECT_NEAR (g.polyline[1].x, 0.1f * (3 * t * t - 2 * t * t * t), 1e-5f);
}

TEST (PathGeometry, EveryBuildPublishesIntoTheNextSlot)
{
    PathGeometry g;
    EXPECT_EQ (g.getPublishedIndex(), 0u);
    for (size_t i = 1; i <= 15; ++i)
    {
        // Both setters must publish, and from i = 4 on setClosed (true) repeats a flag that is
        // already set, yet still advances the index.
        if (i % 2 == 0)
            g.setClosed (true);
        else
            g.setPoints ({ { (float) i / 16.0f, 0, 0 } });
        EXPECT_EQ (g.getPublishedIndex(), i);
    }
    g.setPoints ({ { 0.5f, 0.5f, 0.5f } });
    // The sixteenth build wraps round to slot 0, and the reader must find the new point there, not
    // the first contents.
    EXPECT_EQ (g.getPublishedIndex(), 0u);
    expectVec (publishedPolyline (g).at (0), { 0.5f, 0.5f, 0.5f });

    // One build, one publication.
    g.setPath (unitSquare (true), true);
    // setPath changes points and flag together, so no reader can meet new points with an old flag.
    // Two separate setter calls would have advanced the index twice.
    EXPECT_EQ (g.getPublishedIndex(), 1u);
}

TEST (PathGeometry, ProjectionIsRedoneOnlyForANewMatrixOrPath)
{
    PathGeometry g;
    g.setPath ({ { 0, 0, 0 }, { 1, 0, 0 } }, false);

    // Starts as the identity matrix, so only the x scale changed below affects the result.
    juce::Matrix3D<float> view;
    view.mat[0] = 0.5f; // halves view x
    g.projectPath (view);
    EXPECT_EQ (g.projected.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 0.5f, 0.0f));

    // A new path resets the cache so that the same matrix projects it afresh.
    g.setPath ({ { 0, 0, 0 }, { 0, 1, 0 } }, false);
    g.projectPath (view);
    // A stale cache would still give the old bounds, 0.5 wide and with no height.
    EXPECT_EQ (g.projected.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 1.0f));
}

TEST (PathGeometry, WalksThePolylineByArcLength)
{
    const PathGeometry::Polyline corner { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } };
    const PathGeometry::Polyline withRepeat { { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 } };
    struct Case { const PathGeometry::Polyline* line; float w; Vec expected; };
    // The corner line is 2 long, so 0.75 means 1.5 along it: past the first side and halfway up
    // the second. Fractions outside 0 to 1 stop at the ends and NaN gives the start. The repeated
    // vertex makes a step of zero length, which must not disturb the interpolation.
    const Case cases[] = {
        { &corner, 0.0f, { 0, 0, 0 } },    { &corner, 0.25f, { 0.5f, 0, 0 } }, { &corner, 0.5f, { 1, 0, 0 } },
        { &corner, 0.75f, { 1, 0.5f, 0 } }, { &corner, 1.0f, { 1, 1, 0 } },    { &corner, 2.0f, { 1, 1, 0 } },
        { &corner, -1.0f, { 0, 0, 0 } },   { &corner, NAN, { 0, 0, 0 } },      { &withRepeat, 0.5f, { 0.5f, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        expectVec (PathGeometry::pointAtFraction (*c.line, c.w), c.expected);
    }

    // An empty line gives the origin, and a single point is returned whatever the fraction.
    expectVec (PathGeometry::pointAtFraction ({}, 0.5f), { 0, 0, 0 });
    expectVec (PathGeometry::pointAtFraction ({ { 0.2f, 0.3f, 0.4f } }, 0.9f), { 0.2f, 0.3f, 0.4f });
}

TEST (PathGeometry, ReadingThePublishedPathAllocatesNothing)
{
    PathGeometry g;
    g.setPath (unitSquare (true), true);

    // Counting starts after setPath, which may allocate. Taking the Reader is counted too, since
    // the audio thread does that as well.
    testing_support::ScopedAllocationCounter counter;
    PathGeometry::Reader reader (g);
    const auto p = PathGeometry::pointAtFraction (reader.getPolyline(), reader.getLengths(), 0.125f);
    EXPECT_EQ (counter.count(), 0u);
    // An eighth of a closed square is the middle of its first side. The tolerance is wide because
    // the samples stop just short of the start point, which shortens the total length a little.
    expectVec (p, { 0.5f, -0.26516504f, 0.0f }, 1e-2f);
}

TEST (PathGeometry, PublishedLengthsWalkToTheSamePoints)
{
    PathGeometry g;
    g.setPath ({ { -1, 0.4f, 0 }, { 0.06f, 1, 0.3f }, { 1, 0.4f, 0 }, { -0.77f, -0.51f, 1 }, { 0.77f, -0.52f, 0 } }, true);
    PathGeometry::Reader reader (g);
    const auto& line = reader.getPolyline();
    ASSERT_GT (line.size(), 100u);

    // Includes both ends, values beyond them and NaN, so the two overloads must also agree on how
    // they limit the fraction.
    std::vector<float> fractions { -1.0f, 0.0f, 1.0f, 2.0f, NAN };
    for (int i = 1; i < 1000; ++i)
        fractions.push_back ((float) i / 1000.0f);
    for (const float w : fractions)
    {
        const auto walked = PathGeometry::pointAtFraction (line, w);
        const auto looked = PathGeometry::pointAtFraction (line, reader.getLengths(), w);
        // Exact equality is intended: the precomputed lengths may save work but must not move the
        // point by even a rounding error.
        ASSERT_TRUE (walked.x == looked.x && walked.y == looked.y && walked.z == looked.z) << w;
    }

    // Lengths of another polyline are not used.
    const PathGeometry::Polyline corner { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } };
    // The corner has 3 vertices and the lengths belong to a far longer line, so the result must
    // come from the corner's own geometry.
    expectVec (PathGeometry::pointAtFraction (corner, reader.getLengths(), 0.75f), { 1, 0.5f, 0 });
}

TEST (PathGeometry, UnsafeCoordinatesNeitherHangNorReachTheAudioSide)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The sets cover huge finite coordinates, NaN and infinity mixed with good points, and a set
    // with no ordinary point at all.
    const std::vector<std::vector<PathPoint>> inputs {
        { { -1e6f, 0, 0 }, { 1e6f, 0, 0 }, { 0, 1e30f, 0 }, { 0, 0, -50.0f } },
        { { NAN, 0, 0 }, { 0.5f, 0, 0 }, { 0, inf, 0 }, { 0, 0.5f, 0 }, { 0, 0, 0.5f } },
        { { inf, -inf, NAN }, { NAN, NAN, NAN }, { 1e38f, 1e38f, 1e38f } },
        // Coincident neighbours leave a smooth point's handle without a direction.
        { { 0, 0, 0 }, { 0.5f, 0, 0 }, { 0, 0, 0 } },
    };

    for (const auto& input : inputs)
    {
        PathGeometry g;
        g.setPath (input, true);
        // The sample count grows with the cube of the segment length, so far-off points need this
        // upper limit to keep a build finite in time and memory.
        EXPECT_LE (g.polyline.size(), (size_t) PathGeometry::maxVertices);
        for (const auto& v : publishedPolyline (g))
        {
            ASSERT_TRUE (std::isfinite (v.x) && std::isfinite (v.y) && std::isfinite (v.z));
            // Handles may lean a little outside the room, never far.
            ASSERT_TRUE (std::abs (v.x) <= 2.0f && std::abs (v.y) <= 2.0f && std::abs (v.z - 0.5f) <= 1.5f);
        }
    }

    // The stored points are left as they came; only the polyline is made safe.
    PathGeometry g;
    g.setPath ({ { NAN, 0, 0 }, { 0.5f, 0, 0 }, { 0, 0.5f, 0 }, { 0, 0, 0.5f } }, false);
    EXPECT_EQ (g.points.size(), 4u);
    // Four usable points in an open path would make three segments. Two starts show that the point
    // with NaN took no part in the curve.
    EXPECT_EQ (g.segmentStarts.size(), 2u);
}

// The message thread publishes while the audio thread walks the published
// polyline: a held slot must stay whole and unchanged however many
// publications pass meanwhile.
TEST (PathGeometryConcurrent, ReaderAlwaysSeesACompleteUnchangedPolyline)
{
    PathGeometry g;
    constexpr int publications = 4000;
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, faults { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
        {
            // Created anew in each round, so the slot is held for the three passes below and
            // released before the next one is taken.
            PathGeometry::Reader reader (g);
            const auto& line = reader.getPolyline();
            // Nothing has been published yet, so this round does not count as a read.
            if (line.empty())
                continue;

            // Every vertex of one publication carries the same height, and the
            // walk lands on it; the slot must not change while it is held.
            const float z = line.front().z;
            const auto size = line.size();
            for (int pass = 0; pass < 3; ++pass)
            {
                if (line.size() != size || std::abs (PathGeometry::pointAtFraction (line, 0.5f).z - z) > 1e-5f)
                    faults.fetch_add (1);
                for (const auto& v : line)
                    if (std::abs (v.z - z) > 1e-5f)
                        faults.fetch_add (1);
                // Gives the writer a chance to publish between passes, while this slot is still
                // held.
                std::this_thread::yield();
            }
            reads.fetch_add (1);
        }
    });

    for (int i = 0; i < publications; ++i)
    {
        // Successive heights differ by about 0.001, far more than the 1e-5 tolerance, so vertices
        // from two publications mixed in one slot would be noticed.
        const float z = (float) (i % 997) / 997.0f;
        // Lengths vary so that slots are reallocated as they are reused.
        const float halfLength = 0.1f + 0.8f * (float) (i % 7) / 7.0f;
        g.setPath ({ { -halfLength, 0, z, false }, { 0, 0.1f, z, false }, { halfLength, 0, z, false } }, i % 2 == 0);
        if (i % 16 == 0)
            std::this_thread::yield();
    }
    // Waits for real reads, so the test cannot pass merely because the reader thread started late.
    // The last path stays published, so the wait ends.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store (true);
    // The thread uses g and the counters by reference, so it must finish before they are checked
    // and destroyed.
    audio.join();

    EXPECT_EQ (faults.load(), 0);
}
