/*
 * Runs a preset library over real plug-in parameters without touching the user's own folders. A
 * test writes its preset files first and then calls makeManager, whose new library scans them and
 * reports to the shared callback counter. Later parameter edits go through setPlainValue and then
 * flushParameters, which brings them into the state's tree where the library sees them. TearDown
 * detaches the counter before the library is destroyed.
 */
#pragma once

#include <gtest/gtest.h>

#include "ParameterStateFixture.h"
#include "TemporaryHome.h"
#include "services/ApplicationFolders.h"
#include "services/PresetManager.h"
#include "services/ProductInfo.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace testing_support
{
// Counts the preset library's callbacks.
struct PresetCallbackCounter : tsy::PresetManager::PresetListener
{
    void presetListChanged() override { ++listChanged; }
    void presetStateChanged() override { ++stateChanged; }
    void presetLoaded() override { ++loaded; }

    int listChanged = 0;
    int stateChanged = 0;
    int loaded = 0;
};

// Keeps the lines written to the log while it lives.
class LogCapture : public juce::Logger
{
public:
    // Captures nest like a stack: each puts back the logger it found, so they must end in reverse
    // order of creation.
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;

private:
    juce::Logger* previous;
};

// A preset library over the plug-in's real parameters, with its factory and
// user folders inside a temporary home folder.
class PresetLibraryTest : public ::testing::Test
{
protected:
    const tsy::ProductInfo& info = trv::getProductInfo();
    // Must stay above the folder members: members are initialised in declaration order, and the
    // folders have to be resolved inside this home.
    TemporaryHome home;
    ParameterStateProcessor processor;
    juce::File factoryFolder = tsy::getAppDataFolder (info, "Presets");
    juce::File userFolder = tsy::getDocumentsFolder (info, "Presets");
    std::unique_ptr<tsy::PresetManager> manager;
    PresetCallbackCounter callbacks;

    void TearDown() override
    {
        if (manager != nullptr)
            manager->removeListener (&callbacks);
        manager.reset();
    }

    tsy::PresetManager& makeManager()
    {
        // A second call replaces the library and ends references from the first. The counter keeps
        // its totals, and it joins after construction, so the initial scan is not counted.
        if (manager != nullptr)
            manager->removeListener (&callbacks);
        manager = std::make_unique<tsy::PresetManager> (processor.state, info, "trvpreset");
        manager->addListener (&callbacks);
        return *manager;
    }

    // Writes a preset file holding "PARAM" children with the given values.
    static juce::File writePreset (const juce::File& file, const juce::String& presetName,
                                   std::initializer_list<std::pair<const char*, float>> values = {})
    {
        juce::ValueTree tree ("TRAVULON_PARAMS");
        // An empty name leaves the property out, which is how tests make a well-formed file that
        // is not a valid preset.
        if (presetName.isNotEmpty())
            tree.setProperty ("preset_name", presetName, nullptr);
        for (const auto& [id, value] : values)
        {
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", id, nullptr);
            param.setProperty ("value", value, nullptr);
            tree.appendChild (param, nullptr);
        }
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (tree.createXml()->writeTo (file));
        return file;
    }

    float plainValue (const char* id) const
    {
        return processor.state.getRawParameterValue (id)->load();
    }

    void setPlainValue (const char* id, float value)
    {
        auto* parameter = processor.state.getParameter (id);
        // The host side works with 0 to 1, so the plain value is converted through the parameter's
        // own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Writes pending parameter values into the state's tree now, as the
    // parameter state's timer would.
    void flushParameters() { processor.state.copyState(); }

    int idOfPresetNamed (const juce::String& name) const
    {
        int found = -1;
        std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node)
        {
            // The walk does not stop at a match: with duplicate names the last one in depth-first
            // order wins, and -1 means none.
            if (node.hasType ("preset_data") && node["preset_name"].toString() == name)
                found = node["preset_id"];
            for (const auto& child : node)
                visit (child);
        };
        visit (manager->getPresetList());
        return found;
    }
};
} // namespace testing_support
