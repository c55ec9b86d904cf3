#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "services/Config.h"
#include "services/ProductInfo.h"

namespace tsy
{
// The preset library over one plug-in's parameter state: the presets found in
// the factory and the user folder, which of them is current and whether the
// state has been changed since it was loaded.
//
// Preset ids: 0 is "Initialize", then the factory presets, then the user
// presets, in scan order. Ids are positions in the latest scan, never stored.
class PresetManager : public juce::ValueTree::Listener
{
public:
    class PresetListener
    {
    public:
        virtual ~PresetListener() = default;
        virtual void presetListChanged() {}
        virtual void presetStateChanged() {}
        virtual void presetLoaded() {}
    };

    PresetManager (juce::AudioProcessorValueTreeState& parameterState,
                   const ProductInfo& productInfo,
                   const juce::String& fileExtension);
    ~PresetManager() override;

    // Rebuilds the preset list from both folders.
    int updatePresetLists (juce::NotificationType notification);

    // Writes the current state as a preset; on success rescans and selects it.
    // A file whose name findPresetNameFault refuses in its folder is not
    // written: the fault is logged and the result is false.
    bool savePreset (const juce::File& file);

    // The file that holds the preset of this name in the folder: the name
    // with the preset extension appended unless it ends in it already, taken
    // as it is (no "~" read as a home folder, no ".." as a parent).
    juce::File getPresetFile (const juce::File& folder, const juce::String& name) const;
    // Why a preset of this name cannot be saved into the folder so that a scan
    // lists it and loads it back under the same name, or an empty text when it
    // can: it must have a name without control characters, stay a file of
    // that folder, and fit the folder's file system together with the
    // temporary sibling it is written through. Whatever else the file system
    // keeps, the library keeps too.
    juce::String findPresetNameFault (const juce::File& folder, const juce::String& name) const;

    bool isPresetValid (const juce::ValueTree& preset);

    void loadPreset (int presetId);
    bool loadStateFromXml (const juce::XmlElement* xml);
    void selectPresetByFile (const juce::File& file);

    juce::String getPresetName (int presetId) const;
    juce::String getCurrentPresetName() const;

    int getCurrentPresetIndex() const noexcept { return currentPresetIndex; }
    int getFirstUserPresetIndex() const noexcept { return firstUserPresetIndex; }
    int getUserPresetCount() const noexcept { return userPresetCount; }
    bool isModified() const noexcept { return modified; }

    int getPresetVersion() const noexcept { return presetVersion; }
    const juce::String& getFileExtension() const noexcept { return fileExtension; }
    const ProductInfo& getProductInfo() const noexcept { return productInfo; }
    const juce::ValueTree& getPresetList() const noexcept { return presetList; }
    const config::ConfigRegistry& getRegistry() const noexcept { return registry; }

    void addListener (PresetListener* listener) { listeners.add (listener); }
    void removeListener (PresetListener* listener) { listeners.remove (listener); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // Test, strip the library's attributes, merge into the parameter state.
    virtual bool applyPresetTree (juce::ValueTree preset);
    // The tree a saved preset holds; a fresh tree the library may change.
    virtual juce::ValueTree getStateForPreset();
    virtual bool isVersionSupported (const juce::String& version);

    // Merges properties and children of source into target, matching children
    // by the value of their first property, then by type; down to depth levels.
    static void mergeTreeInto (const juce::ValueTree& source, juce::ValueTree target, int depth);

protected:
    juce::AudioProcessorValueTreeState& parameterState;

private:
    juce::String getPresetFileName (const juce::String& name) const;
    int scanPresetFolder (const juce::File& folder, int firstId, juce::ValueTree parent, bool factory, int depth);
    void setPresetDirty (bool isDirty, juce::NotificationType notification);
    void setSelectedPresetIndex (int newIndex, juce::NotificationType notification);
    void announceStateChange (juce::NotificationType notification);
    juce::ValueTree findPresetNode (const juce::ValueTree& root, const juce::Identifier& property, const juce::var& value) const;
    juce::String getPresetVersionText() const;
    bool differsFromParameterDefault (const juce::String& id, const juce::String& valueText) const;

    int presetVersion = -1;
    juce::ValueTree presetList { "preset_list" };
    config::ConfigRegistry registry;
    ProductInfo productInfo;
    juce::ListenerList<PresetListener> listeners;
    juce::String fileExtension;
    int currentPresetIndex = -1;
    int userPresetCount = -1;
    int firstUserPresetIndex = -1;
    bool modified = true;
    bool checkProductAndVersion = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace tsy
