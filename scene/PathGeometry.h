#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <vector>

namespace trv
{
// One control point of the path, in room coordinates.
struct PathPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool smooth = true;
};

// Turns the path's control points into a polyline of cubic Bezier segments
// and hands every new polyline to the audio thread without a lock, through a
// ring of slots and an atomic index. Everything but PathGeometry::Reader runs
// on the message thread.
class PathGeometry
{
public:
    using Polyline = std::vector<juce::Vector3D<float>>;
    static constexpr int ringSize = 16;
    // Bounds on the cost of one build. The default path needs about 23000
    // vertices and a segment across the whole room about 28000; a path whose
    // segments would ask for more than maxVertices in all is sampled more
    // coarsely, every segment in the same proportion. Points beyond maxPoints
    // are left out (with a logged fault): clicking them in one by one would
    // take hours.
    static constexpr int maxVertices = 1 << 16;
    static constexpr int maxPoints = 1024;

    PathGeometry() = default;

    void setClosed (bool shouldBeClosed);
    void setPoints (std::vector<PathPoint> newPoints);
    // Replaces points and closed flag with one build and one publication.
    void setPath (std::vector<PathPoint> newPoints, bool shouldBeClosed);
    void buildSmoothPath();
    // Brings the 2D projection up to date for a view matrix.
    void projectPath (const juce::Matrix3D<float>& view);

    // The ring slot published last.
    size_t getPublishedIndex() const noexcept { return currentIndex.load(); }
    // How many polylines have been built so far (for tests and diagnostics).
    int getBuildCount() const noexcept { return builds; }

    // A polyline's segment lengths and the distance walked before each
    // segment, summed in order, so that a walk along it needs no square roots.
    struct PolylineLengths
    {
        std::vector<float> lengths; // segment i runs from vertex i to vertex i + 1
        std::vector<float> before;
        float total = 0.0f;

        void build (const Polyline& line);
    };

    // The audio side's view of the published polyline, held for one block.
    // Only one reader at a time (the audio thread); while it lives, its slot
    // is never written. Lock-free and allocation-free.
    class Reader
    {
    public:
        explicit Reader (const PathGeometry& geometry) noexcept;
        ~Reader() noexcept;
        const Polyline& getPolyline() const noexcept { return *polyline; }
        const PolylineLengths& getLengths() const noexcept { return *lengths; }

    private:
        const PathGeometry& owner;
        const Polyline* polyline;
        const PolylineLengths* lengths;
        JUCE_DECLARE_NON_COPYABLE (Reader)
    };

    // The point at fraction w (0 to 1) of a polyline's length: the first
    // vertex at 0, the last at 1, the room centre for an empty polyline.
    static juce::Vector3D<float> pointAtFraction (const Polyline& line, float w) noexcept;
    // The same point from the polyline's lengths, as they were built for it.
    static juce::Vector3D<float> pointAtFraction (const Polyline& line, const PolylineLengths& lengths, float w) noexcept;

    bool closed = false;
    std::vector<PathPoint> points;
    Polyline polyline;
    std::vector<int> segmentStarts;
    juce::Matrix3D<float> cachedView;
    juce::Path projected;
    // Counts the builds, so that drawings of the polyline know when theirs is out of date.
    juce::uint32 revision = 0;

private:
    void publish();

    int builds = 0;
    std::atomic<size_t> currentIndex { 0 };
    std::array<Polyline, ringSize> ring;
    std::array<PolylineLengths, ringSize> ringLengths; // of the polyline in the same slot
    // The slot the reader holds, or -1: the writer skips it.
    mutable std::atomic<int> readerSlot { -1 };

    JUCE_DECLARE_NON_COPYABLE (PathGeometry)
};
} // namespace trv
