/*
 * Turns the points kept in a "mapping" tree into a lookup table and reads that table with a
 * modulator value. The tree is the lasting state; points, value and table are copies that follow
 * it only when updateCurve runs, since nothing here listens to the tree. An edit passes through
 * readPoints and makeTable, which sorts the points, gives each knot a tangent and samples the
 * cubics between them, and exchangeTable then installs the result. Lookups only read these plain
 * members without a lock, so callers must keep them apart from updates.
 */
#include "dsp/MappingCurve.h"

#include <algorithm>
#include <cmath>

namespace trv
{
namespace
{
// These strings are the keys of the stored format: changing one leaves existing mappings unread.
const juce::Identifier mappingType { "mapping" };
const juce::Identifier pointType { "point" };
const juce::Identifier nameId { "name" };
const juce::Identifier valueId { "value" };
const juce::Identifier xId { "x" };
const juce::Identifier yId { "y" };
const juce::Identifier edgeId { "edge" };

juce::String rangeText (double end, const juce::String& unit)
{
    auto text = juce::String (end);
    return unit.isEmpty() ? text : text + " " + unit;
}

bool oppositeSigns (double a, double b)
{
    return (a < 0.0 && b > 0.0) || (a > 0.0 && b < 0.0);
}

// h and s describe the stretch to the right of the knot, so the last knot keeps 0 for both. flat
// marks a peak or trough.
struct Knot
{
    double x, y;
    double h = 0.0; // width to the next knot
    double s = 0.0; // slope to the next knot
    double t = 0.0; // tangent
    bool flat = false;
};

std::vector<Knot> makeKnots (const std::vector<CurvePoint>& sorted)
{
    std::vector<Knot> knots;
    knots.reserve (sorted.size() * 2);

    auto append = [&knots] (double x, double y)
    {
        if (! knots.empty())
        {
            // A knot's width and slope are known only once its successor arrives, so each append
            // completes the knot before it.
            auto& previous = knots.back();
            previous.h = x - previous.x;
            if (previous.h != 0.0)
                previous.s = (y - previous.y) / previous.h;

            // For y values 0.2, 0.8, 0.4 the slope changes sign at the middle knot; a level
            // tangent there keeps the peak at 0.8. The pair of an edge has slope 0 between its
            // knots, so a corner is never marked flat.
            if (knots.size() >= 2 && oppositeSigns (knots[knots.size() - 2].s, previous.s))
                previous.flat = true;
        }
        knots.push_back ({ x, y });
    };

    // A zero-width knot pair splits the curve into runs meeting at a corner.
    for (const auto& p : sorted)
    {
        append (p.x, p.y);
        if (p.edge)
            append (p.x, p.y);
    }
    return knots;
}

void computeTangents (std::vector<Knot>& k)
{
    const auto n = k.size();
    for (size_t i = 0; i < n; ++i)
    {
        auto& knot = k[i];
        if (knot.flat)
        {
            knot.t = 0.0;
            continue;
        }

        // A zero width on the left means that a new run starts here, and nothing before it may
        // shape the tangent.
        const bool hasIncoming = i > 0 && k[i - 1].h != 0.0;
        if (hasIncoming)
        {
            const bool hasOutgoing = i + 1 < n && knot.h != 0.0;
            double t;
            if (hasOutgoing)
            {
                // Example: points (0, 0), (0.5, 0.08), (1, 0.58) have slopes 0.16 and 1 and
                // weights 0.2 and 0.5, so t = (0.2 * 1 + 0.5 * 0.16) / 0.7 = 0.4. Both weights are
                // 0 when the neighbours are level with the knot; the second form then avoids 0 /
                // 0.
                const double wL = std::sqrt (std::abs (k[i - 1].h * (knot.y - k[i - 1].y)));
                const double wR = std::sqrt (std::abs (knot.h * (k[i + 1].y - knot.y)));
                // The left weight goes with the right slope and vice versa.
                t = wL + wR > 0.0 ? (wL * knot.s + wR * k[i - 1].s) / (wL + wR)
                                  : (knot.s * k[i - 1].h + k[i - 1].s * knot.h) / (k[i - 1].h + knot.h);
                if (std::abs (t) > 3.0 * std::abs (knot.s))
                    t = 3.0 * knot.s;
            }
            else if (i == 1 || k[i - 2].h == 0.0)
            {
                // The run has a single stretch, so its end takes that stretch's slope. Testing i
                // == 1 first keeps k[i - 2] within the vector.
                t = k[i - 1].s;
            }
            else
            {
                // The end tangent continues the change of slope: 0.4 followed by 1 gives 0.6 * 1.5
                // + 0.4 = 1.3. A result that would turn against the last stretch becomes level.
                const double p = k[i - 1].flat ? 0.0 : k[i - 2].s;
                t = (k[i - 1].s - p) * 1.5 + p;
                if (oppositeSigns (t, k[i - 1].s))
                    t = 0.0;
            }

            // Tangents within three times a stretch's slope, and of its sign, keep the cubic from
            // overshooting its end points.
            if (std::abs (t) > 3.0 * std::abs (k[i - 1].s))
                t = 3.0 * k[i - 1].s;
            knot.t = t;
        }
        else if (i + 2 < n && k[i + 1].h != 0.0)
        {
            const double q = k[i + 1].flat ? 0.0 : k[i + 1].s;
            double t = (knot.s - q) * 1.5 + q;
            if (oppositeSigns (t, knot.s))
                t = 0.0;
            // No factor-3 bound here, unlike a run's end: stored curves rely on
            // this shape. Where two points nearly share an x the overshoot is
            // caught by the clamp of mapped values into the parameter's range.
            knot.t = t;
        }
        else if (i + 1 < n && knot.h != 0.0)
        {
            knot.t = knot.s;
        }
    }

    // The outermost knots become level, so two smooth points give an S shape. When an end point is
    // an edge, only its outer duplicate is levelled and the run keeps its own tangent. The vector
    // must not be empty.
    k.front().t *= 0.0;
    k.back().t *= 0.0;
}

struct Segment
{
    double x0, h, y0, a1, c2, c3;

    double valueAt (double x) const
    {
        const double u = (x - x0) / h;
        return ((c3 * u + c2) * u + a1) * u + y0;
    }
};

std::vector<Segment> makeSegments (const std::vector<Knot>& k)
{
    std::vector<Segment> segments;
    segments.reserve (k.size());
    for (size_t i = 0; i + 1 < k.size(); ++i)
    {
        const auto& a = k[i];
        const auto& b = k[i + 1];
        // A zero-width pair spans no x and would make valueAt divide by zero.
        if (a.x == b.x)
            continue;

        const double h = b.x - a.x;
        // valueAt runs u from 0 to 1 across the segment, so tangents are scaled by its width.
        const double a1 = a.t * h;
        const double b1 = b.t * h;
        segments.push_back ({ a.x, h, a.y, a1, 3.0 * (b.y - a.y) - 2.0 * a1 - b1, 2.0 * (a.y - b.y) + a1 + b1 });
    }
    return segments;
}
} // namespace

const juce::Identifier MappingCurve::treeType = mappingType;
const juce::Identifier MappingCurve::nameProperty = nameId;

// The texts read the member unit, because curveUnit has been moved from by then; unit must stay
// declared before them.
MappingCurve::MappingCurve (juce::String curveName, juce::Range<double> range, double curveValue, juce::String curveUnit)
    : name (std::move (curveName)),
      unit (std::move (curveUnit)),
      startText (rangeText (range.getStart(), unit)),
      endText (rangeText (range.getEnd(), unit)),
      rangeStart (range.getStart()),
      rangeEnd (range.getEnd()),
      tree (mappingType),
      value (curveValue),
      table (std::make_unique<Table>())
{
    // A table exists from the start, so getTable and the lookup can dereference it even while the
    // curve is constant.
    table->fill (0.0);
    tree.setProperty (nameId, name, nullptr);
}

void MappingCurve::attachToEffect (const juce::ValueTree& effect)
{
    juce::ValueTree match;
    for (const auto& child : effect)
        if (child.getProperty (nameId).toString() == name)
            match = child;

    if (match.isValid())
    {
        tree = match;
        updateCurve();
        return;
    }

    // No points exist yet, so the constant alone is stored. Both changes bypass undo. The
    // temporary ValueTree refers to the same effect and only lifts the const.
    tree.setProperty (valueId, value, nullptr);
    juce::ValueTree (effect).appendChild (tree, nullptr);
}

void MappingCurve::updateCurve()
{
    points = readPoints (tree);
    // A missing or non-finite stored value leaves the present constant in place.
    value = limitCurveValue (static_cast<double> (tree.getProperty (valueId, value)), value);
    setPoints (points);
}

std::vector<CurvePoint> MappingCurve::readPoints (const juce::ValueTree& mapping)
{
    std::vector<CurvePoint> result;
    if (! mapping.isValid())
        return result;

    const auto count = juce::jmin (mapping.getNumChildren(), maxPoints);
    result.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto child = mapping.getChild (i);
        result.push_back ({ static_cast<double> (child.getProperty (xId, 0.0)),
                            static_cast<double> (child.getProperty (yId, 0.0)),
                            static_cast<bool> (child.getProperty (edgeId, false)) });
    }
    return result;
}

std::unique_ptr<MappingCurve::Table> MappingCurve::makeTable (const std::vector<CurvePoint>& given)
{
    // Points from stored files may hold "nan", "inf" or stray values; sorting
    // with NaN is undefined and one bad knot would poison the whole table.
    std::vector<CurvePoint> sorted;
    sorted.reserve (given.size());
    for (const auto& p : given)
        if (std::isfinite (p.x) && std::isfinite (p.y))
            sorted.push_back ({ juce::jlimit (0.0, 1.0, p.x), juce::jlimit (0.0, 1.0, p.y), p.edge });

    if (sorted.empty())
        return nullptr;

    // Stability matters for points that share an x: their given order decides whether the jump
    // goes up or down.
    std::stable_sort (sorted.begin(), sorted.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });

    auto knots = makeKnots (sorted);
    computeTangents (knots);
    const auto segments = makeSegments (knots);

    auto result = std::make_unique<Table>();
    const auto& first = knots.front();
    const auto& last = knots.back();
    // Segment starts rise strictly and so do the table's x, so the segment
    // with the largest start not above x is found walking forward once.
    size_t segment = 0;
    for (int i = 0; i < tableSize; ++i)
    {
        const double x = i / static_cast<double> (tableSize);
        double y = first.y;
        // The curve holds the first point's y up to that point and the last point's y from there
        // on; a single point gives a level table.
        if (x >= last.x && x > first.x)
        {
            y = last.y;
        }
        else if (x > first.x && ! segments.empty())
        {
            while (segment + 1 < segments.size() && segments[segment + 1].x0 <= x)
                ++segment;
            if (segments[segment].x0 <= x)
                y = segments[segment].valueAt (x);
        }

        (*result)[(size_t) i] = std::isfinite (y) ? juce::jlimit (0.0, 1.0, y) : first.y;
    }
    return result;
}

void MappingCurve::exchangeTable (std::unique_ptr<Table>& newTable) noexcept
{
    // On null the old table stays in place, unused, so table itself never becomes null.
    constant = newTable == nullptr;
    if (! constant)
        std::swap (table, newTable);
}

void MappingCurve::setPoints (const std::vector<CurvePoint>& newPoints)
{
    // Only the table and the constant flag change here; points and the tree keep what they held.
    // The replaced table is freed on return.
    auto newTable = makeTable (newPoints);
    exchangeTable (newTable);
}

juce::String MappingCurve::findAdditionFault (const juce::ValueTree& mapping)
{
    if (mapping.getNumChildren() >= maxPoints)
        return "A curve holds at most " + juce::String (maxPoints) + " points";
    return {};
}

int MappingCurve::addPoint (juce::Point<double> position, bool edge, juce::UndoManager* undoManager)
{
    // The point is filled before it joins the tree, so the append is the one step to undo. After
    // an undo, updateCurve must run again for the curve to follow.
    juce::ValueTree point (pointType);
    point.setProperty (xId, position.x, nullptr);
    point.setProperty (yId, position.y, nullptr);
    point.setProperty (edgeId, edge, nullptr);

    // The curve reads only its first maxPoints points, so a point beyond them
    // would be drawn but never heard: it is not added.
    const bool added = tree.isValid() && findAdditionFault (tree).isEmpty();
    if (added)
        tree.appendChild (point, undoManager);

    updateCurve();
    return added ? tree.getNumChildren() - 1 : -1;
}

int MappingCurve::findPointAt (juce::Point<double> position, double radius) const
{
    int index = 0;
    for (const auto& p : readPoints (tree))
    {
        // The first match in tree order wins, not the nearest, and a radius of 0 finds nothing.
        if (position.getDistanceFrom ({ p.x, p.y }) < radius)
            return index;
        ++index;
    }
    return -1;
}

double MappingCurve::getCurveValue (double modulatorValue) const noexcept
{
    if (constant)
        return value;

    const auto& t = *table;
    // Below 0 the curve holds its start; NaN and the top end give the last entry.
    if (modulatorValue < 0.0)
        return t[0];

    // At 0.25, e is 1023.75, so the result lies three quarters of the way from entry 1023 to entry
    // 1024. Leaving early for NaN and large values keeps the cast defined and i + 1 inside the
    // table.
    const double e = modulatorValue * (tableSize - 1);
    if (! (e == e) || e >= tableSize - 2)
        return t[tableSize - 1];

    const auto i = static_cast<size_t> (e);
    const double a = t[i];
    const double b = t[i + 1];
    if (juce::approximatelyEqual (a, b))
        return a;
    return a + (b - a) * (e - static_cast<double> (i));
}

double MappingCurve::getMappedValue (double modulatorValue) const noexcept
{
    // The curve's own values are kept within 0 to 1 where they are made; this
    // holds the parameter inside its range whatever reaches it.
    const double c = limitCurveValue (getCurveValue (modulatorValue), 0.0);
    if (rangeStart == rangeEnd)
        return c;
    // The curve runs backwards: 1 gives rangeStart and 0 gives rangeEnd. With -80 to 0, c = 0.25
    // gives -20.
    return rangeEnd + (rangeStart - rangeEnd) * c;
}

double MappingCurve::limitCurveValue (double v, double fallback) noexcept
{
    // NaN would pass through jlimit unchanged, hence the test first. Infinity also gives the
    // fallback, which is returned unclamped.
    return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : fallback;
}
} // namespace trv
