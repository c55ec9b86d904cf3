#include <gtest/gtest.h>

#include "dsp/MappingCurve.h"

#include <cmath>
#include <limits>
#include <random>

using trv::CurvePoint;
using trv::MappingCurve;

namespace
{
MappingCurve makeCurve (std::vector<CurvePoint> points)
{
    MappingCurve curve ("Gain", { -80.0, 0.0 }, 0.25, "dB");
    curve.setPoints (points);
    return curve;
}

juce::ValueTree pointTree (juce::var x, juce::var y, bool edge = false)
{
    return juce::ValueTree ("point", { { "x", x }, { "y", y }, { "edge", edge } });
}
} // namespace

TEST (MappingCurve, ConstantWithoutPoints)
{
    MappingCurve curve ("Gain", { -80.0, 0.0 }, 0.25, "dB");
    EXPECT_TRUE (curve.isConstant());
    EXPECT_EQ (curve.getStartText(), "-80 dB");
    EXPECT_EQ (curve.getEndText(), "0 dB");
    for (double v : { -1.0, 0.0, 0.5, 2.0 })
    {
        EXPECT_EQ (curve.getCurveValue (v), 0.25);
        EXPECT_DOUBLE_EQ (curve.getMappedValue (v), 0.0 + (-80.0 - 0.0) * 0.25);
    }

    MappingCurve sameEnds ("Mix", { 1.0, 1.0 }, 0.4, "");
    EXPECT_EQ (sameEnds.getMappedValue (0.3), 0.4); // equal ends give the curve value itself
    EXPECT_EQ (sameEnds.getStartText(), "1");
}

TEST (MappingCurve, TableShapes)
{
    // One point holds everywhere.
    auto single = makeCurve ({ { 0.3, 0.7 } });
    for (double entry : single.getTable())
        ASSERT_EQ (entry, 0.7);

    // Two smooth points: both end tangents are 0, so the curve is a smooth step.
    auto step = makeCurve ({ { 0.0, 0.0 }, { 1.0, 1.0 } });
    EXPECT_DOUBLE_EQ (step.getTable()[2048], 0.5);
    EXPECT_DOUBLE_EQ (step.getTable()[1024], 3 * 0.0625 - 2 * 0.015625);
    EXPECT_DOUBLE_EQ (step.getTable()[0], 0.0);

    // A peak: smooth, it is flat on top; as an edge, each side ends its own run.
    auto smoothPeak = makeCurve ({ { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } });
    EXPECT_DOUBLE_EQ (smoothPeak.getTable()[1024], 0.5);
    auto cornerPeak = makeCurve ({ { 1.0, 0.0 }, { 0.5, 1.0, true }, { 0.0, 0.0 } });
    EXPECT_DOUBLE_EQ (cornerPeak.getTable()[1024], 0.375);
    EXPECT_DOUBLE_EQ (cornerPeak.getTable()[3072], 0.375);
    EXPECT_DOUBLE_EQ (cornerPeak.getTable()[2048], 1.0);

    // Same x, different y: a jump.
    auto jump = makeCurve ({ { 0.0, 0.2 }, { 0.5, 0.2 }, { 0.5, 0.8 }, { 1.0, 0.8 } });
    EXPECT_DOUBLE_EQ (jump.getTable()[1000], 0.2);
    EXPECT_DOUBLE_EQ (jump.getTable()[3000], 0.8);
}

TEST (MappingCurve, LookupAtTheEnds)
{
    auto curve = makeCurve ({ { 0.0, 0.1 }, { 1.0, 0.9 } });
    const auto& t = curve.getTable();

    struct Case { double v; double expected; };
    for (const auto& c : { Case { 0.0, t[0] },
                           Case { 4094.0 / 4095.0, t[4095] },
                           Case { 1.0, t[4095] },
                           Case { 3.0, t[4095] },
                           Case { std::numeric_limits<double>::quiet_NaN(), t[4095] },
                           // Below 0 the curve holds its start rather than jumping to its end.
                           Case { -0.0001, t[0] },
                           Case { -0.5, t[0] },
                           Case { -std::numeric_limits<double>::infinity(), t[0] } })
        EXPECT_EQ (curve.getCurveValue (c.v), c.expected) << c.v;

    const double e = 0.5 * 4095;
    const auto i = (size_t) e;
    EXPECT_DOUBLE_EQ (curve.getCurveValue (0.5), t[i] + (t[i + 1] - t[i]) * (e - (double) i));
    EXPECT_DOUBLE_EQ (curve.getMappedValue (1.0), 0.0 + (-80.0) * t[4095]);
}

TEST (MappingCurve, BadStoredPointsAreDroppedOrClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    juce::ValueTree mapping ("mapping", { { "name", "Gain" } });
    for (auto p : { pointTree (0.0, 0.0), pointTree (nan, 0.5), pointTree (0.3, -inf), pointTree (2.0, 5.0), pointTree (inf, 0.1) })
        mapping.appendChild (p, nullptr);
    juce::ValueTree effect ("Effect");
    effect.appendChild (mapping, nullptr);

    MappingCurve curve ("Gain", { -80.0, 0.0 }, 0.25, "dB");
    curve.attachToEffect (effect);

    // What is left is (0, 0) and (1, 1): the smooth step, every entry finite and in range.
    EXPECT_FALSE (curve.isConstant());
    EXPECT_DOUBLE_EQ (curve.getTable()[2048], 0.5);
    for (double entry : curve.getTable())
        ASSERT_TRUE (entry >= 0.0 && entry <= 1.0) << entry;

    // Nothing usable left: the curve stays constant.
    EXPECT_EQ (MappingCurve::makeTable ({ { nan, 0.5 }, { 0.5, inf } }), nullptr);
}

TEST (MappingCurve, AttachAdoptsTheLastMatchOrAppendsItsOwn)
{
    juce::ValueTree effect ("Effect");
    effect.appendChild ({ "mapping", { { "name", "Gain" }, { "value", 0.1 } } }, nullptr);
    effect.appendChild ({ "mapping", { { "name", "gain" }, { "value", 0.2 } } }, nullptr);
    effect.appendChild ({ "mapping", { { "name", "Gain" }, { "value", 0.3 } } }, nullptr);

    MappingCurve adopted ("Gain", { -80.0, 0.0 }, 0.0, "dB");
    adopted.attachToEffect (effect);
    EXPECT_EQ (adopted.getTree(), effect.getChild (2));
    EXPECT_EQ (adopted.getValue(), 0.3);

    juce::ValueTree bare ("Effect");
    MappingCurve own ("Res", { 0.1, 10.0 }, 0.6, "");
    own.attachToEffect (bare);
    ASSERT_EQ (bare.getNumChildren(), 1);
    EXPECT_EQ (bare.getChild (0).getProperty ("name").toString(), "Res");
    EXPECT_EQ ((double) bare.getChild (0).getProperty ("value"), 0.6);
    EXPECT_TRUE (own.isConstant());
}

TEST (MappingCurve, AddingAndRemovingPointsSwitchesBetweenConstantAndTable)
{
    juce::ValueTree effect ("Effect");
    MappingCurve curve ("Gain", { -80.0, 0.0 }, 0.0, "dB");
    curve.attachToEffect (effect);
    juce::UndoManager undo;

    EXPECT_EQ (curve.addPoint ({ 0.5, 0.75 }, false, &undo), 0);
    EXPECT_FALSE (curve.isConstant());
    EXPECT_DOUBLE_EQ (curve.getCurveValue (0.9), 0.75);
    EXPECT_EQ (curve.addPoint ({ 0.9, 0.1 }, true, nullptr), 1);

    EXPECT_EQ (curve.findPointAt ({ 0.5, 0.75 }, 0.0), -1);
    EXPECT_EQ (curve.findPointAt ({ 0.52, 0.75 }, 0.05), 0);
    EXPECT_EQ (curve.findPointAt ({ 0.9, 0.12 }, 0.05), 1);

    effect.getChild (0).removeAllChildren (nullptr);
    curve.updateCurve();
    EXPECT_TRUE (curve.isConstant());
    EXPECT_EQ (curve.getCurveValue (0.9), 0.0);
}

TEST (MappingCurve, APointBeyondTheLastOneReadIsNotAdded)
{
    juce::ValueTree effect ("Effect");
    MappingCurve curve ("Gain", { -80.0, 0.0 }, 0.0, "dB");
    curve.attachToEffect (effect);
    for (int i = 0; i < MappingCurve::maxPoints; ++i)
        ASSERT_EQ (curve.addPoint ({ (i + 0.5) / MappingCurve::maxPoints, 0.5 }, false, nullptr), i);

    EXPECT_EQ (curve.addPoint ({ 0.5, 0.9 }, false, nullptr), -1);
    EXPECT_EQ (effect.getChild (0).getNumChildren(), MappingCurve::maxPoints);
    EXPECT_DOUBLE_EQ (curve.getCurveValue (0.5), 0.5);
}

TEST (MappingCurve, ExchangingTablesAllocatesNothingAndHandsTheOldOneBack)
{
    auto curve = makeCurve ({ { 0.0, 0.2 } });
    const auto* before = &curve.getTable();

    auto next = MappingCurve::makeTable ({ { 0.0, 0.9 } });
    curve.exchangeTable (next);
    EXPECT_EQ (next.get(), before);
    EXPECT_EQ (curve.getCurveValue (0.5), 0.9);

    std::unique_ptr<MappingCurve::Table> none;
    curve.exchangeTable (none);
    EXPECT_TRUE (curve.isConstant());
    EXPECT_EQ (curve.getCurveValue (0.5), 0.25);
}

TEST (MappingCurve, SmoothSegmentsTakeTheirTangentsFromTheNeighbouringSlopes)
{
    // Each table entry below lies in the middle of a segment from knot a to
    // knot b of width h, where the cubic gives (ya + yb) / 2 + h (ta - tb) / 8.
    // The first and the last knot always have the tangent 0.
    const auto middle = [] (double ya, double yb, double h, double ta, double tb) { return (ya + yb) / 2.0 + h * (ta - tb) / 8.0; };
    const double root3 = std::sqrt (3.0), root6 = std::sqrt (6.0);
    struct Case
    {
        const char* name;
        std::vector<CurvePoint> points;
        std::vector<std::pair<int, double>> entries;
    };
    const Case cases[] = {
        // Slopes 0.4 and 1.6 with weights sqrt 0.1 and sqrt 0.4: the left
        // weight goes with the right slope, t = (1.6 + 2 * 0.4) / 3 = 0.8.
        { "weighted tangent", { { 0.0, 0.0 }, { 0.5, 0.2 }, { 1.0, 1.0 } },
          { { 1024, middle (0.0, 0.2, 0.5, 0.0, 0.8) }, { 3072, middle (0.2, 1.0, 0.5, 0.8, 0.0) } } },
        // Slopes 1.5 and 0.1: the weighted 0.39 is cut to 3 times the outgoing 0.1.
        { "limit by the outgoing slope", { { 0.0, 0.0 }, { 0.5, 0.75 }, { 1.0, 0.8 } },
          { { 1024, middle (0.0, 0.75, 0.5, 0.0, 0.3) }, { 3072, middle (0.75, 0.8, 0.5, 0.3, 0.0) } } },
        // Slopes 0.1 and 1.5: cut to 3 times the incoming 0.1.
        { "limit by the incoming slope", { { 0.0, 0.0 }, { 0.5, 0.05 }, { 1.0, 0.8 } },
          { { 1024, middle (0.0, 0.05, 0.5, 0.0, 0.3) }, { 3072, middle (0.05, 0.8, 0.5, 0.3, 0.0) } } },
        // Slopes 0.4, 1.2 | 1.2, 0.4 around a corner at 0.5: the run's end
        // takes (1.2 - 0.4) * 1.5 + 0.4 = 1.6, the next run's start
        // (1.2 - 0.4) * 1.5 + 0.4 = 1.6; the interior knots 0.4 sqrt 3.
        { "1.5 rules at a run's end and start",
          { { 0.0, 0.0 }, { 0.25, 0.1 }, { 0.5, 0.4, true }, { 0.75, 0.7 }, { 1.0, 0.8 } },
          { { 1536, middle (0.1, 0.4, 0.25, 0.4 * root3, 1.6) }, { 2560, middle (0.4, 0.7, 0.25, 1.6, 0.4 * root3) } } },
        // Slopes 2.4, 0.4 | 0.2, 1.0: the run's end (0.4 - 2.4) * 1.5 + 2.4 =
        // -0.6 and the next start (0.2 - 1.0) * 1.5 + 1.0 = -0.2 turn against
        // their slopes, so both corner tangents are 0; the interior knots
        // take 0.4 sqrt 6 and sqrt 0.2.
        { "1.5 rules turning against the slope",
          { { 0.0, 0.0 }, { 0.25, 0.6 }, { 0.5, 0.7, true }, { 0.75, 0.75 }, { 1.0, 1.0 } },
          { { 1536, middle (0.6, 0.7, 0.25, 0.4 * root6, 0.0) }, { 2560, middle (0.7, 0.75, 0.25, 0.0, std::sqrt (0.2)) } } },
        // A peak at 0.25 is flat (tangent 0); the run's end after it takes
        // 1.5 times its slope -1.6 alone.
        { "run end after a flat knot", { { 0.0, 0.0 }, { 0.25, 0.8 }, { 0.5, 0.4, true }, { 1.0, 0.4 } },
          { { 512, 0.4 }, { 1536, middle (0.8, 0.4, 0.25, 0.0, -2.4) } } },
        // The same mirrored: the run's start before a flat peak takes 1.5
        // times its slope 1.6.
        { "run start before a flat knot", { { 0.0, 0.4 }, { 0.5, 0.4, true }, { 0.75, 0.8 }, { 1.0, 0.0 } },
          { { 1024, 0.4 }, { 2560, middle (0.4, 0.8, 0.25, 2.4, 0.0) } } },
        // A level segment after a corner, before a slope 2: the run's start
        // takes (0 - 2) * 1.5 + 2 = -1, with no factor-3 bound (3 * 0 would
        // flatten it), so the level stretch dips to 0.46875 in its middle.
        { "level run start after a corner", { { 0.0, 0.0 }, { 0.5, 0.5, true }, { 0.75, 0.5 }, { 1.0, 1.0 } },
          { { 2560, middle (0.5, 0.5, 0.25, -1.0, 0.0) } } },
        // Runs of one segment: the end takes its incoming slope 1, the start
        // its outgoing slope 0.2.
        { "one-segment runs", { { 0.0, 0.0 }, { 0.5, 0.5, true }, { 1.0, 0.6 } },
          { { 1024, middle (0.0, 0.5, 0.5, 0.0, 1.0) }, { 3072, middle (0.5, 0.6, 0.5, 0.2, 0.0) } } },
    };
    for (const auto& c : cases)
    {
        const auto curve = makeCurve (c.points);
        for (const auto& [index, expected] : c.entries)
            EXPECT_NEAR (curve.getTable()[(size_t) index], expected, 1.0e-12) << c.name << ", entry " << index;
    }
}

namespace
{
// The table the curve's formula gives, transcribed step by step on its own:
// knots (an edge point twice), tangents, cubic Hermite segments, sampling.
// Points of equal x keep their given order.
std::vector<double> tableByTheFormula (std::vector<CurvePoint> points)
{
    std::stable_sort (points.begin(), points.end(), [] (auto& a, auto& b) { return a.x < b.x; });
    struct K { double x, y, h = 0, s = 0, t = 0; bool flat = false; };
    std::vector<K> k;
    const auto opposite = [] (double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); };
    for (const auto& p : points)
        for (int copy = 0; copy < (p.edge ? 2 : 1); ++copy)
        {
            if (! k.empty())
            {
                auto& prev = k.back();
                prev.h = p.x - prev.x;
                if (prev.h != 0)
                    prev.s = (p.y - prev.y) / prev.h;
                if (k.size() >= 2 && opposite (k[k.size() - 2].s, prev.s))
                    prev.flat = true;
            }
            k.push_back ({ p.x, p.y });
        }

    const auto n = k.size();
    for (size_t i = 0; i < n; ++i)
    {
        double t = 0;
        if (k[i].flat)
            t = 0;
        else if (i > 0 && k[i - 1].h != 0)
        {
            if (i + 1 < n && k[i].h != 0)
            {
                const double wL = std::sqrt (std::abs (k[i - 1].h * (k[i].y - k[i - 1].y)));
                const double wR = std::sqrt (std::abs (k[i].h * (k[i + 1].y - k[i].y)));
                t = wL + wR > 0 ? (wL * k[i].s + wR * k[i - 1].s) / (wL + wR)
                                : (k[i].s * k[i - 1].h + k[i - 1].s * k[i].h) / (k[i - 1].h + k[i].h);
                if (std::abs (t) > 3 * std::abs (k[i].s))
                    t = 3 * k[i].s;
            }
            else if (i == 1 || k[i - 2].h == 0)
                t = k[i - 1].s;
            else
            {
                const double p = k[i - 1].flat ? 0 : k[i - 2].s;
                t = (k[i - 1].s - p) * 1.5 + p;
                if (opposite (t, k[i - 1].s))
                    t = 0;
            }
            if (std::abs (t) > 3 * std::abs (k[i - 1].s))
                t = 3 * k[i - 1].s;
        }
        else if (i + 2 < n && k[i + 1].h != 0)
        {
            const double q = k[i + 1].flat ? 0 : k[i + 1].s;
            t = (k[i].s - q) * 1.5 + q;
            if (opposite (t, k[i].s))
                t = 0;
        }
        else if (i + 1 < n && k[i].h != 0)
            t = k[i].s;
        k[i].t = t;
    }
    k.front().t = 0;
    k.back().t = 0;

    std::vector<double> table (MappingCurve::tableSize);
    for (size_t e = 0; e < table.size(); ++e)
    {
        const double x = (double) e / MappingCurve::tableSize;
        table[e] = x <= k.front().x ? k.front().y : x >= k.back().x ? k.back().y : k.front().y;
        if (x <= k.front().x || x >= k.back().x)
            continue;
        for (size_t i = n - 1; i-- > 0;)
        {
            const auto& a = k[i];
            const auto& b = k[i + 1];
            if (a.x == b.x || a.x > x)
                continue;
            const double h = b.x - a.x, u = (x - a.x) / h, a1 = a.t * h, b1 = b.t * h;
            const double c3 = 2 * (a.y - b.y) + a1 + b1, c2 = 3 * (b.y - a.y) - 2 * a1 - b1;
            // Where the cubic overshoots, the table holds the curve within 0 to 1.
            table[e] = juce::jlimit (0.0, 1.0, ((c3 * u + c2) * u + a1) * u + a.y);
            break;
        }
    }
    return table;
}
} // namespace

// Random point sets with corners, points sharing an x and level stretches.
TEST (MappingCurve, TablesEqualTheFormulaForRandomPointSets)
{
    std::mt19937 random (20261213);
    const auto uniform = [&random] { return std::uniform_real_distribution<double> (0.0, 1.0) (random); };
    for (int set = 0; set < 400; ++set)
    {
        std::vector<CurvePoint> points;
        const int count = 1 + (int) (uniform() * 12);
        for (int i = 0; i < count; ++i)
        {
            CurvePoint p { uniform() < 0.3 ? std::round (uniform() * 8) / 8 : uniform(), uniform(), uniform() < 0.25 };
            if (! points.empty() && uniform() < 0.25)
                p.y = points.back().y; // a level stretch
            if (! points.empty() && uniform() < 0.1)
                p.x = points.back().x; // a jump
            points.push_back (p);
        }

        const auto curve = makeCurve (points);
        const auto expected = tableByTheFormula (points);
        for (size_t e = 0; e < expected.size(); ++e)
            ASSERT_NEAR (curve.getTable()[e], expected[e], 1e-12) << "set " << set << ", entry " << e;
    }
}
