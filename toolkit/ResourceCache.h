#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "services/ConfigCatalogue.h"

namespace trv::gui
{
// The process-wide index of the embedded resources. It hands out the SVG
// images as drawables, parsed and recoloured once and then kept, and builds
// the editor's icon buttons from catalogue rows. Message thread only.
class ResourceCache : public juce::DeletedAtShutdown
{
public:
    struct ResourceEntry
    {
        const char* data = nullptr; // into the resource table, never owned
        int size = 0;
    };

    ResourceCache();
    ~ResourceCache() override;

    JUCE_DECLARE_SINGLETON (ResourceCache, false)

    // The drawable of an SVG resource with opaque black replaced by `colour`.
    // The first request for a name fixes its colour for the cache's lifetime;
    // names that are not SVG give null, and stay null. The cache keeps
    // ownership: take a copy to change the drawable.
    juce::Drawable* getDrawable (const std::string& name, juce::Colour colour);

    // getDrawable on the instance, or null when there is none.
    static juce::Drawable* getSharedDrawable (const std::string& name, juce::Colour colour);

    // Replaces `button` by a new image-fitted icon button named and described
    // by `row`, showing the row's icon in `normalColour` and, under the mouse,
    // pressed or toggled on, in `highlightColour`.
    static void setupIconButton (std::unique_ptr<juce::DrawableButton>& button, tsy::Attribute row,
                                 juce::Colour normalColour, juce::Colour highlightColour,
                                 std::function<void()> onClick);

private:
    bool knows (const std::string& name);

    juce::ReadWriteLock lock;
    std::map<std::string, ResourceEntry> resources;
    std::map<std::string, std::unique_ptr<juce::Drawable>> drawables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceCache)
};
} // namespace trv::gui
