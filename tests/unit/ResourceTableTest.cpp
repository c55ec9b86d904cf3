#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "BinaryData.h"

TEST (ResourceTable, FindsTheDefaultPresetByName)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource ("DefaultEffects_xml", size);

    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data, BinaryData::DefaultEffects_xml);
    EXPECT_EQ (size, BinaryData::DefaultEffects_xmlSize);

    const auto onDisk = juce::File (TRAVULON_SOURCE_DIR "/resources/DefaultEffects.xml").loadFileAsString();
    EXPECT_EQ (juce::String::fromUTF8 (data, size), onDisk);

    auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TRAVULON_PARAMS");
}

TEST (ResourceTable, UnknownNamesGiveNothing)
{
    for (const char* name : { static_cast<const char*> (nullptr), "", "DefaultEffects.xml", "defaulteffects_xml", "nope" })
    {
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ (size, 0);
    }
}

TEST (ResourceTable, ListsNamesAndOriginalFileNamesInTableOrder)
{
    const std::pair<const char*, const char*> expected[] = {
        { "DefaultEffects_xml", "DefaultEffects.xml" },
        { "B39SubmarineEngineRoom_wav", "B-39-Submarine-Engine-Room.wav" },
        { "CasaGrandeDomesArizona_wav", "Casa-Grande-Domes-Arizona.wav" },
        { "GraffitiHallwayUCSanDiegoCalifornia_wav", "Graffiti-Hallway-UC-San-Diego-California.wav" },
        { "HumanitiesCourtyardCalifornia_wav", "Humanities-Courtyard-California.wav" },
    };

    ASSERT_GE (BinaryData::namedResourceListSize, (int) std::size (expected));
    for (const auto& [name, file] : expected)
    {
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name), file);
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 44) << name;
    }

    EXPECT_STREQ (BinaryData::namedResourceList[0], "DefaultEffects_xml");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "DefaultEffects.xml");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Casa"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (ResourceTable, ImpulseResponsesAreReadableWaveFiles)
{
    for (const char* name : { "B39SubmarineEngineRoom_wav", "CasaGrandeDomesArizona_wav",
                              "GraffitiHallwayUCSanDiegoCalifornia_wav", "HumanitiesCourtyardCalifornia_wav" })
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (juce::String (data, 4), "RIFF") << name;
        EXPECT_EQ (juce::String (data + 8, 4), "WAVE") << name;
    }
}
