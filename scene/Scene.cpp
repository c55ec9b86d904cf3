/*
 * Tells listeners about scene changes and converts between room coordinates, view units and screen
 * pixels. Projection applies the view matrix and then the screen transform. Unprojection undoes
 * both in reverse order, which gives a line of sight, and cuts that line with a plane to recover
 * the lost depth.
 */
#include "scene/Scene.h"

#include "toolkit/SceneEditor.h"

namespace tsy
{
Scene::~Scene()
{
    // Views holding this scene by weak reference see it gone from here on.
    masterReference.clear();
}

void Scene::sendSceneRebuilt()
{
    listeners.call ([this] (Listener& l) { l.sceneRebuilt (*this); });
}

void Scene::sendSceneChanged()
{
    listeners.call ([this] (Listener& l) { l.sceneChanged (*this); });
}

juce::Point<float> projectToView (const juce::Matrix3D<float>& viewMatrix, juce::Vector3D<float> p) noexcept
{
    const auto* m = viewMatrix.mat;
    // The matrix is stored by columns, with the translation in 12 and 13. Depth is dropped without
    // a perspective divide.
    return { m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
             m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] };
}

juce::Point<float> projectToScreen (const SceneEditor& view, juce::Vector3D<float> p)
{
    return projectToView (view.viewMatrix, p).transformedBy (view.screenTransform);
}

juce::Vector3D<float> getViewDirection (const SceneEditor& view)
{
    const auto* m = view.viewMatrix.mat;
    return { m[2], m[6], m[10] };
}

juce::Vector3D<float> unprojectToPlane (const SceneEditor& view, juce::Point<float> pixel,
                                        juce::Vector3D<float> planePoint, juce::Vector3D<float> normal)
{
    // The view matrix turns the room about (0, 0, 0.5): its transposed
    // rotation maps view coordinates back, and the 0.5 restores the height.
    const auto v = pixel.transformedBy (view.screenTransform.inverted());
    const auto* m = view.viewMatrix.mat;
    const juce::Vector3D<float> origin (m[0] * v.x + m[1] * v.y + m[3],
                                        m[4] * v.x + m[5] * v.y + m[7],
                                        m[8] * v.x + m[9] * v.y + m[11] + 0.5f);
    const auto direction = getViewDirection (view);

    // Vector3D's product of two vectors is the dot product. Near zero, the line of sight runs
    // along the plane and there is no usable intersection, so origin is returned.
    const float d = normal * direction;
    if (std::abs (d) < std::numeric_limits<float>::epsilon())
        return origin;

    // From height 0.5 with direction z = -1 and the plane z = 0, t = -0.5 / -1 = 0.5, which lands
    // at height 0.
    const float t = (normal * (planePoint - origin)) / d;
    return origin + direction * t;
}

juce::Vector3D<float> unprojectMouse (const SceneEditor& view, juce::Point<float> pixel,
                                      juce::Vector3D<float> planePoint, bool facingCamera)
{
    const auto normal = facingCamera ? getViewDirection (view) : juce::Vector3D<float> (0.0f, 0.0f, 1.0f);
    return unprojectToPlane (view, pixel, planePoint, normal);
}
} // namespace tsy
