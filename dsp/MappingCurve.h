#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <vector>

namespace trv
{
// One point of a mapping curve: x on the modulator axis, y the curve value,
// both nominally 0 to 1; an edge point is a corner rather than a smooth knot.
struct CurvePoint
{
    double x = 0.0;
    double y = 0.0;
    bool edge = false;
};

// One modulated effect parameter. The curve turns a modulator value into a
// curve value c (constant while its "mapping" tree has no points, else looked
// up in a table sampled from a piecewise-cubic curve through the points) and
// c into a parameter value: rangeEnd + (rangeStart - rangeEnd) * c.
//
// The tree format: a "mapping" tree with "name", an optional "value" (the
// constant) and "point" children holding "x", "y" and "edge".
class MappingCurve
{
public:
    static constexpr int tableSize = 4096;
    using Table = std::array<double, tableSize>;

    // The "mapping" tree's type and its "name" property.
    static const juce::Identifier treeType;
    static const juce::Identifier nameProperty;

    // A curve reads at most this many points: a point every few pixels of
    // the editor's curve view. Far more are never drawn by hand, and a chain
    // of curves with thousands each would take seconds to load.
    static constexpr int maxPoints = 128;

    MappingCurve (juce::String name, juce::Range<double> range, double value, juce::String unit);

    // Adopts the effect's mapping of this name (the last one when several
    // match), or appends the curve's own mapping to the effect. Message thread.
    void attachToEffect (const juce::ValueTree& effect);

    // Re-reads points, constant and table from the tree. Message thread.
    void updateCurve();

    // The first maxPoints points of a "mapping" tree.
    static std::vector<CurvePoint> readPoints (const juce::ValueTree& mapping);

    // A stored curve value made usable: within 0 to 1, or the fallback when
    // it is not a finite number.
    static double limitCurveValue (double value, double fallback) noexcept;

    // Builds the table for a point list; allocates, so never call it on the
    // audio thread. Points that are not finite are dropped, the rest clamped to
    // 0..1. Gives null when no usable point is left.
    static std::unique_ptr<Table> makeTable (const std::vector<CurvePoint>& points);

    // Takes a table made by makeTable without allocating: null makes the curve
    // constant, otherwise the curve follows the new table and the old one is
    // handed back through the same pointer, to be destroyed by the caller's
    // owner off the audio thread.
    void exchangeTable (std::unique_ptr<Table>& newTable) noexcept;

    // makeTable followed by exchangeTable; allocates.
    void setPoints (const std::vector<CurvePoint>& newPoints);

    // Why a "mapping" tree cannot take one more point, or an empty text when
    // it can: a curve reads no more than maxPoints.
    static juce::String findAdditionFault (const juce::ValueTree& mapping);
    // Appends a point; -1, adding nothing, when findAdditionFault refuses it.
    int addPoint (juce::Point<double> position, bool edge, juce::UndoManager* undoManager);
    int findPointAt (juce::Point<double> position, double radius) const;

    double getCurveValue (double modulatorValue) const noexcept;
    // Always within the range, whatever the curve holds.
    double getMappedValue (double modulatorValue) const noexcept;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getUnit() const noexcept { return unit; }
    const juce::String& getStartText() const noexcept { return startText; }
    const juce::String& getEndText() const noexcept { return endText; }
    juce::Justification getJustification() const noexcept { return justification; }
    void setStartText (const juce::String& text) { startText = text; }
    void setEndText (const juce::String& text) { endText = text; }
    void setJustification (juce::Justification j) noexcept { justification = j; }
    double getRangeStart() const noexcept { return rangeStart; }
    double getRangeEnd() const noexcept { return rangeEnd; }
    const juce::ValueTree& getTree() const noexcept { return tree; }
    double getValue() const noexcept { return value; }
    bool isConstant() const noexcept { return constant; }
    const std::vector<CurvePoint>& getPoints() const noexcept { return points; }
    const Table& getTable() const noexcept { return *table; }

private:
    juce::String name;
    juce::String unit;
    juce::String startText;
    juce::String endText;
    juce::Justification justification { juce::Justification::left };
    double rangeStart;
    double rangeEnd;
    juce::ValueTree tree;
    double value;
    bool constant = true;
    std::vector<CurvePoint> points;
    std::unique_ptr<Table> table;
};
} // namespace trv
