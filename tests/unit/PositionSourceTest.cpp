#include <gtest/gtest.h>

#include "core/PositionSource.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using trv::RoomPoint;

TEST (ConstrainToBox, ScalesOutsidePointsTowardsTheCentre)
{
    const trv::RoomBox box { -0.75f, 0.75f, 0.75f, -0.75f, 0.75f, 0.0f };
    struct Case
    {
        RoomPoint in, out;
    };
    const Case cases[] = {
        { { 2.0f, 0.0f, 0.0f }, { 0.75f, 0.0f, 0.0f } },
        { { 0.8f, 0.9f, 0.9f }, { 0.8f * 0.8333333f, 0.9f * 0.8333333f, 0.9f * 0.8333333f } }, // y and z win over x
        { { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f } },
        { { 1e-8f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } },
        { { 0.75f, -0.75f, 0.75f }, { 0.75f, -0.75f, 0.75f } }, // on the bounds is inside
        { { 2.0f, 2.0f, -0.5f }, { 2.0f, 2.0f, -0.5f } }, // below the floor: factor 0 / z is not positive
        { { -3.0f, 0.0f, 0.0f }, { -0.75f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        const auto r = trv::constrainToBox (c.in, box);
        EXPECT_NEAR (r.x, c.out.x, 1e-6f) << c.in.x << " " << c.in.y << " " << c.in.z;
        EXPECT_NEAR (r.y, c.out.y, 1e-6f) << c.in.x << " " << c.in.y << " " << c.in.z;
        EXPECT_NEAR (r.z, c.out.z, 1e-6f) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
}

TEST (ConstrainToBox, RunsGiveWhatThePlainRuleGivesForEveryPoint)
{
    // The rule written out with branches, point by point; the run works on
    // bits to vectorise and must land on the same floats, the odd values too.
    const auto plain = [] (RoomPoint p, const trv::RoomBox& box) -> RoomPoint {
        constexpr auto eps = std::numeric_limits<float>::epsilon();
        if (std::abs (p.x) <= eps && std::abs (p.y) <= eps && std::abs (p.z) <= eps)
            return {};
        float f = 0.0f;
        if (p.x > box.xMax)
            f = box.xMax / p.x;
        else if (p.x < box.xMin)
            f = box.xMin / p.x;
        const auto fold = [&f] (float v, float lo, float hi) {
            float e;
            if (v > hi)
                e = hi / v;
            else if (v < lo)
                e = lo / v;
            else
                return;
            f = juce::approximatelyEqual (f, 0.0f) ? e : juce::jmin (e, f);
        };
        fold (p.y, box.yMin, box.yMax);
        fold (p.z, box.zMin, box.zMax);
        if (f > 0.0f)
            return { p.x * f, p.y * f, p.z * f };
        return p;
    };
    const auto bits = [] (float v) {
        std::uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    };

    const float odd[] = { 0.0f, -0.0f, 1e-8f, -1e-30f, 1e-38f, 0.75f, -0.75f, 0.7500001f, 3.0f, -2.5f, 1e30f, -1e38f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };
    std::vector<float> xs, ys, zs;
    for (const float x : odd)
        for (const float y : odd)
            for (const float z : odd)
            {
                xs.push_back (x);
                ys.push_back (y);
                zs.push_back (z);
            }
    juce::Random random (27);
    for (int i = 0; i < 20000; ++i)
    {
        xs.push_back (random.nextFloat() * 4.0f - 2.0f);
        ys.push_back (random.nextFloat() * 4.0f - 2.0f);
        zs.push_back (random.nextFloat() * 3.0f - 1.0f);
    }
    // Stretches inside the smaller box, the usual case, with now and then a
    // point on its bounds, near the centre or just outside.
    const float inner[] = { 0.0f, 1e-9f, 0.75f, -0.75f, 0.7500001f, -0.7500001f, 1e-38f };
    for (int i = 0; i < 4000; ++i)
    {
        const bool odd = random.nextInt (40) == 0;
        xs.push_back (odd ? inner[random.nextInt (7)] : random.nextFloat() * 1.4f - 0.7f);
        ys.push_back (odd ? inner[random.nextInt (7)] : random.nextFloat() * 1.4f - 0.7f);
        zs.push_back (odd ? std::abs (inner[random.nextInt (7)]) : random.nextFloat() * 0.7f);
    }

    for (const trv::RoomBox box : { trv::RoomBox { -0.75f, 0.75f, 0.75f, -0.75f, 0.75f, 0.0f },
                                    trv::RoomBox { -0.01f, 0.01f, 0.01f, -0.01f, 0.01f, 0.0f } })
    {
        // The whole list as one run, and in runs of 1 to 37 points as the engine hands them over.
        auto rx = xs, ry = ys, rz = zs;
        trv::constrainRunToBox (rx.data(), ry.data(), rz.data(), (int) rx.size(), box);
        auto sx = xs, sy = ys, sz = zs;
        for (size_t start = 0, length = 1; start < xs.size(); start += length, length = length % 37 + 1)
        {
            const auto count = (int) std::min (length, xs.size() - start);
            trv::constrainRunToBox (sx.data() + start, sy.data() + start, sz.data() + start, count, box);
        }
        for (size_t i = 0; i < xs.size(); ++i)
        {
            ASSERT_EQ (bits (sx[i]), bits (rx[i])) << xs[i] << " " << ys[i] << " " << zs[i];
            ASSERT_EQ (bits (sy[i]), bits (ry[i])) << xs[i] << " " << ys[i] << " " << zs[i];
            ASSERT_EQ (bits (sz[i]), bits (rz[i])) << xs[i] << " " << ys[i] << " " << zs[i];
            const auto want = plain ({ xs[i], ys[i], zs[i] }, box);
            ASSERT_EQ (bits (rx[i]), bits (want.x)) << xs[i] << " " << ys[i] << " " << zs[i];
            ASSERT_EQ (bits (ry[i]), bits (want.y)) << xs[i] << " " << ys[i] << " " << zs[i];
            ASSERT_EQ (bits (rz[i]), bits (want.z)) << xs[i] << " " << ys[i] << " " << zs[i];
        }
    }
}

TEST (WalkOscillator, OrbitRisesByTheIncrementAndWraps)
{
    float phase = 0.0f, walk = 0.0f;
    const float inc = 441.0f * 1.0f / 44100.0f;
    for (int block = 1; block <= 99; ++block)
    {
        walk = trv::advanceWalk (1, phase, walk, inc);
        ASSERT_NEAR (walk, 0.01f * block, 1e-4f) << block;
    }
    // Within two more blocks the walk wraps from near 1 to near 0.
    const auto next = trv::advanceWalk (1, phase, walk, inc);
    const auto wrapped = next < 0.02f ? next : trv::advanceWalk (1, phase, next, inc);
    EXPECT_GT (juce::jmax (walk, next), 0.99f);
    EXPECT_LT (wrapped, 0.02f);
}

TEST (WalkOscillator, ResynchronisesToAMovedWalkValue)
{
    struct Case
    {
        int mode;
        float movedWalk, expectedPhase;
        bool rises;
    };
    const Case cases[] = {
        { 3, 1.0f, 0.25f, false }, // Smooth at the top falls
        { 3, 0.5f, 0.0f, true },   // Smooth in the middle rises
        { 2, 0.3f, 0.15f, true },  // Ping Pong takes the rising half
        { 1, 0.7f, 0.7f, true },
    };
    const float inc = 0.001f;
    for (const auto& c : cases)
    {
        float phase = 0.6f;
        const auto walk = trv::advanceWalk (c.mode, phase, c.movedWalk, inc);
        EXPECT_NEAR (phase, c.expectedPhase + inc, 1e-5f) << c.mode << " " << c.movedWalk;
        EXPECT_EQ (walk > c.movedWalk, c.rises) << c.mode << " " << c.movedWalk;
    }

    float phase = 0.4f;
    EXPECT_EQ (trv::advanceWalk (0, phase, 0.3f, inc), 0.3f); // Stop
    EXPECT_EQ (phase, 0.4f);
}

TEST (PositionBuffer, GrowsWithoutInvalidatingConcurrentThreadReaders)
{
    trv::PositionBuffer buffer;
    EXPECT_EQ (buffer.find (0), nullptr);

    buffer.resize (4);
    buffer[3].set (0.0, 3.0, 4.0);
    ASSERT_NE (buffer.find (3), nullptr);
    EXPECT_FLOAT_EQ (buffer.find (3)->distance.load(), 5.0f);
    EXPECT_EQ (buffer.find (4), nullptr);

    std::atomic<bool> done { false };
    std::thread reader ([&] {
        while (! done.load())
            for (std::size_t i = 0; i < 600; ++i)
                if (auto* r = buffer.find (i))
                    (void) r->point();
    });
    for (std::size_t n : { 16u, 8u, 512u, 64u, 600u })
        buffer.resize (n);
    done = true;
    reader.join();

    EXPECT_EQ (buffer.size(), 600u);
    EXPECT_FLOAT_EQ (buffer.find (3)->y.load(), 3.0f); // kept across growth
    EXPECT_EQ (buffer.find (599)->x.load(), 0.0f);
}

TEST (PositionSmoother, FollowsTheTargetUnderTheSpeedLimit)
{
    {
        trv::PositionSmoother s; // smoothing time 0: jumps at once without a limit
        s.setSmoothingTime (0.0);
        s.setTargetPosition ({ 0.5f, -0.25f, 1.0f });
        const auto p = s.step();
        EXPECT_FLOAT_EQ (p.x, 0.5f);
        EXPECT_FLOAT_EQ (p.y, -0.25f);
        EXPECT_FLOAT_EQ (p.z, 1.0f);
    }
    {
        trv::PositionSmoother s; // 3 m/s in a 100 m room: 3 / 100 / 44100 room units per sample
        s.setSmoothingTime (0.0);
        s.setSpeedLimit (3.0);
        s.setScale (100.0);
        for (int i = 0; i < 44100 * 12; ++i) // let the scale smoother (1 s) settle
            s.step();
        s.setTargetPosition ({ 1.0f, 0.0f, 0.0f });
        const double before = s.getCurrent()[0];
        s.step();
        EXPECT_NEAR (s.getCurrent()[0] - before, 3.0 / 100.0 / 44100.0, 1e-11);
    }
    {
        trv::PositionSmoother s; // smoothed: moves part of the way
        s.setSmoothingTime (0.04);
        s.setTargetPosition ({ 1.0f, 0.0f, 0.0f });
        s.step();
        EXPECT_GT (s.getCurrent()[0], 0.0);
        EXPECT_LT (s.getCurrent()[0], 0.01);

        s.setTargetPosition ({ 1.0f + 1e-9f, 0.0f, 0.0f }); // below float tolerance: target untouched
        EXPECT_EQ (s.getTargetPosition().x, 1.0f);
    }
}

TEST (PositionSmoother, AtRestGivesThePositionsThatSteppingGives)
{
    // One smoother stepped every sample, the other skipping its axis steps
    // whenever it is at rest, as the engine's position stage does (with
    // denormals flushed, as there).
    const juce::ScopedNoDenormals noDenormals;
    trv::PositionSmoother stepped, skipping;
    struct Phase
    {
        const char* name;
        trv::RoomPoint target;
        double speedLimit, scale, smoothingTime;
        int samples;
        bool rests;
    };
    const Phase phases[] = {
        { "arrives and rests", { 0.5f, -0.25f, 1.0f }, 1000.0, 100.0, 0.04, 44100, true },
        { "rests while the scale moves", { 0.5f, -0.25f, 1.0f }, 1000.0, 20.0, 0.04, 22050, true },
        { "held back by the speed limit, which reads the scale", { -1.0f, 0.3f, 0.0f }, 30.0, 20.0, 0.04, 44100, false },
        // An axis heading for 0 creeps on until its distance flushes to zero.
        { "limit lifted", { -1.0f, 0.3f, 0.0f }, 1000.0, 20.0, 0.04, 20 * 44100, true },
        { "no smoothing: jumps", { 0.2f, 0.1f, 0.6f }, 1000.0, 20.0, 0.0, 1000, true },
        { "smoothing again", { 0.0f, 0.0f, 0.0f }, 1000.0, 20.0, 0.04, 20 * 44100, true },
    };
    for (const auto& phase : phases)
    {
        int restingSamples = 0;
        for (auto* s : { &stepped, &skipping })
        {
            s->setSmoothingTime (phase.smoothingTime);
            s->setSpeedLimit (phase.speedLimit);
            s->setScale (phase.scale);
            s->setTargetPosition (phase.target);
        }
        for (int i = 0; i < phase.samples; ++i)
        {
            stepped.step();
            if (skipping.isAtRest())
            {
                skipping.stepAtRest (1);
                ++restingSamples;
            }
            else
            {
                skipping.step();
            }
            for (int a = 0; a < 3; ++a)
                ASSERT_EQ (skipping.getCurrent()[a], stepped.getCurrent()[a]) << phase.name << ", sample " << i;
        }
        EXPECT_EQ (restingSamples > 0, phase.rests) << phase.name;
    }
}

TEST (PositionSmoother, SettlesWhereItsAxisSmoothersSettle)
{
    // Without a speed limit the position is the three axis smoothers' output
    // (taken when it moves by more than a rounding step), up to the sample it
    // comes to rest and beyond: a source arriving at its target is never put
    // onto it, as that would move it off the course that stepping takes.
    const juce::ScopedNoDenormals noDenormals; // as in the engine's position stage
    trv::PositionSmoother s;
    s.setSmoothingTime (0.04);
    tsy::dsp::OnePoleSmoother axes[3];
    for (auto& axis : axes)
    {
        axis.prepare ({ trv::PositionSmoother::referenceRate, 0, 2 });
        axis.setSmoothingTime (0.04);
    }
    double expected[3] {};

    const RoomPoint targets[] = { { 0.5f, -0.25f, 1.0f }, { 0.0f, 0.0f, 0.0f }, { -1.0f, 0.3f, 1e-7f } };
    for (const auto& target : targets)
    {
        s.setTargetPosition (target);
        const float t[] = { target.x, target.y, target.z };
        for (int a = 0; a < 3; ++a)
            axes[a].setTargetValue (t[a]);

        int restingSamples = 0;
        for (int i = 0; i < 20 * 44100 && restingSamples < 1000; ++i)
        {
            if (s.isAtRest())
            {
                s.stepAtRest (1);
                ++restingSamples;
            }
            else
            {
                s.step();
            }

            double next[3];
            for (int pass = 0; pass < 2; ++pass)
                for (int a = 0; a < 3; ++a)
                    next[a] = axes[a].process();
            bool same = true;
            for (int a = 0; a < 3; ++a)
                same = same && juce::approximatelyEqual (next[a], expected[a]);
            if (! same)
                std::copy (next, next + 3, expected);

            for (int a = 0; a < 3; ++a)
                ASSERT_EQ (s.getCurrent()[a], expected[a])
                    << "target " << t[0] << ", sample " << i << ", axis " << a << ": off by " << s.getCurrent()[a] - expected[a];
        }
        EXPECT_EQ (restingSamples, 1000) << "target " << t[0] << ": the source should come to rest";
    }
}

TEST (PositionSmoother, RunsOfStepsGiveTheRecordsThatSteppingGives)
{
    // The position stage steps a block at a time into the records; a second
    // smoother stepped one sample at a time is the reference, through a
    // glide, a speed limit and an arrival (runs longer and shorter than the
    // stretch the records are written in, ending early when the source rests).
    const juce::ScopedNoDenormals noDenormals;
    trv::PositionSmoother blocked, single;
    for (auto* s : { &blocked, &single })
    {
        s->setSmoothingTime (0.04);
        s->setScale (20.0);
    }
    struct Phase
    {
        const char* name;
        RoomPoint target;
        double speedLimit;
        int blockSize, blocks;
    };
    const Phase phases[] = {
        { "glides", { 0.5f, -0.25f, 1.0f }, 1000.0, 512, 4 },
        { "held back", { -1.0f, 0.3f, 0.0f }, 30.0, 100, 10 },
        { "arrives", { -0.6f, 0.3f, 0.5f }, 1000.0, 1000, 200 },
    };
    std::vector<trv::PositionRecord> records (1000);
    bool rested = false;
    for (const auto& phase : phases)
        for (int b = 0; b < phase.blocks; ++b)
        {
            for (auto* s : { &blocked, &single })
            {
                s->setSpeedLimit (phase.speedLimit);
                s->setTargetPosition (phase.target);
            }
            const int steps = blocked.stepInto (records.data(), phase.blockSize);
            ASSERT_TRUE (steps == phase.blockSize || blocked.isAtRest()) << phase.name;
            rested = rested || steps < phase.blockSize;
            for (int i = 0; i < steps; ++i)
            {
                ASSERT_FALSE (single.isAtRest()) << phase.name << ", block " << b << ", sample " << i;
                single.step();
                const auto* c = single.getCurrent();
                const auto p = records[(size_t) i].point();
                ASSERT_EQ (p.x, (float) c[0]) << phase.name << ", block " << b << ", sample " << i;
                ASSERT_EQ (p.y, (float) c[1]);
                ASSERT_EQ (p.z, (float) c[2]);
                ASSERT_EQ (records[(size_t) i].distance.load(), (float) std::sqrt (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
            }
            ASSERT_EQ (blocked.isAtRest(), single.isAtRest()) << phase.name << ", block " << b;
            for (int a = 0; a < 3; ++a)
                ASSERT_EQ (blocked.getCurrent()[a], single.getCurrent()[a]) << phase.name << ", block " << b;
            if (blocked.isAtRest())
            {
                blocked.stepAtRest (phase.blockSize - steps);
                single.stepAtRest (phase.blockSize - steps);
            }
        }
    EXPECT_TRUE (rested) << "the source should have come to rest within a block";
}
