/*
 * Indexes the non-empty embedded resources by name at construction and parses an image only when
 * it is first asked for. getDrawable looks among the finished drawables, then in the index, and
 * stores what parsing gave, so later requests are a single map lookup. setupIconButton builds on
 * this: it configures the button from the row, fetches its icons in the normal colour and makes
 * recoloured copies for the mouse-over state. Pointers handed out stay valid only while the cache
 * lives.
 */
#include "toolkit/ResourceCache.h"

#include <algorithm>

#include "BinaryData.h"
#include "services/Config.h"
#include "services/Logger.h"
#include "services/XmlGate.h"

namespace trv::gui
{
JUCE_IMPLEMENT_SINGLETON (ResourceCache)

ResourceCache::ResourceCache()
{
    const juce::ScopedWriteLock sl (lock);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);

        // An entry only points into the embedded data, so nothing is copied here. If a name came
        // twice, emplace would keep the first entry.
        if (data != nullptr && size > 0)
            resources.emplace (name, ResourceEntry { data, size });
    }
}

ResourceCache::~ResourceCache()
{
    // Clears the pointer that getInstance returns before the maps behind it are emptied.
    clearSingletonInstance();

    const juce::ScopedWriteLock sl (lock);
    drawables.clear();
    resources.clear();
}

juce::Drawable* ResourceCache::getDrawable (const std::string& name, juce::Colour colour)
{
    // Even a lookup that finds its drawable takes the write lock, because a miss goes on to insert
    // into the map.
    const juce::ScopedWriteLock sl (lock);

    if (const auto cached = drawables.find (name); cached != drawables.end())
        return cached->second.get();

    const auto resource = resources.find (name);
    // An unknown name is not cached as null. It needs no entry, because the index does not grow
    // after construction and the answer costs only two lookups.
    if (resource == resources.end())
        return nullptr;

    // The product's own images may nest deeper than its documents and may
    // carry a document type.
    tsy::XmlGate::Rules imageRules;
    imageRules.maxDepth = 64;
    imageRules.documentTypeAllowed = true;

    const auto& entry = resource->second;
    std::unique_ptr<juce::Drawable> drawable;
    if (const auto xml = tsy::XmlGate::parse (entry.data, static_cast<size_t> (entry.size), "image " + juce::String (name), imageRules))
        drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable != nullptr && colour != juce::Colours::black)
        drawable->replaceColour (juce::Colours::black, colour);

    // A name that gave nothing stays cached as null, so it is never parsed again.
    return drawables.emplace (name, std::move (drawable)).first->second.get();
}

bool ResourceCache::knows (const std::string& name)
{
    const juce::ScopedReadLock sl (lock);
    return resources.find (name) != resources.end();
}

juce::Drawable* ResourceCache::getSharedDrawable (const std::string& name, juce::Colour colour)
{
    auto* cache = getInstance();
    return cache != nullptr ? cache->getDrawable (name, colour) : nullptr;
}

namespace
{
    std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable& drawable, juce::Colour from, juce::Colour to)
    {
        // The cached drawable is shared by everyone who asks for that name, so the recolouring is
        // done on a copy.
        auto copy = drawable.createCopy();
        copy->replaceColour (from, to);
        return copy;
    }

    bool isAbsent (const char* text) { return text == nullptr || *text == 0; }
} // namespace

void ResourceCache::setupIconButton (std::unique_ptr<juce::DrawableButton>& button, tsy::Attribute row,
                                     juce::Colour normalColour, juce::Colour highlightColour,
                                     std::function<void()> onClick)
{
    button = std::make_unique<juce::DrawableButton> (juce::String::fromUTF8 (row.key != nullptr ? row.key : ""),
                                                     juce::DrawableButton::ImageFitted);
    tsy::applyConfigToComponent (*button, row);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->onClick = std::move (onClick);
    button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));

    // A row without an icon is no failure: the button stays usable without images and nothing is
    // logged.
    if (isAbsent (row.icon))
        return;

    auto* cache = getInstance();
    auto* icon = cache != nullptr ? cache->getDrawable (row.icon, normalColour) : nullptr;
    if (icon == nullptr)
    {
        // Only the images are missing at this point. The caller still gets a configured button
        // with its click handler.
        tsy::Logger::logFault ("Problem creating button");
        return;
    }

    const auto iconOver = recoloured (*icon, normalColour, highlightColour);

    juce::Drawable* onIcon = nullptr;
    // Declared outside the condition so that the copy lives until setImages has read it.
    std::unique_ptr<juce::Drawable> onIconOver;
    // The cache cannot be null here, since a null cache leaves the icon null and returns above. An
    // unknown toggled-on icon is skipped without a log entry, and the button then shows its normal
    // images when toggled on.
    if (! isAbsent (row.onIcon) && cache->knows (row.onIcon))
        if ((onIcon = cache->getDrawable (row.onIcon, normalColour)) != nullptr)
            onIconOver = recoloured (*onIcon, normalColour, highlightColour);

    // The button copies every image; a missing down image makes it show the over image while pressed.
    button->setImages (icon, iconOver.get(), nullptr, onIcon, onIconOver.get());
}
} // namespace trv::gui
