/*
 * Checks the table of files embedded in the program: the lookup from a name to bytes and size, the
 * way back to the original file name, and whether the bytes are usable. Names and original file
 * names are parallel arrays that share an index. The tests fix counts and some positions, so
 * adding, removing or reordering an asset means changing the numbers here. The last test reads the
 * icons as text, because recolouring depends on the exact colour written in them.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

TEST (ResourceTable, FindsTheDefaultPresetByName)
{
    // Starts at a value no lookup gives, so that a size left unwritten shows up.
    int size = -1;
    const char* data = BinaryData::getNamedResource ("DefaultEffects_xml", size);

    ASSERT_NE (data, nullptr);
    // The same address, not just equal bytes: the lookup hands out the embedded array itself, so
    // the caller has nothing to free.
    EXPECT_EQ (data, BinaryData::DefaultEffects_xml);
    EXPECT_EQ (size, BinaryData::DefaultEffects_xmlSize);

    // The macro has to be a string literal, since it is joined to the path at compile time. A file
    // that cannot be read gives an empty string, which fails the comparison below.
    const auto onDisk = juce::File (TRAVULON_SOURCE_DIR "/resources/DefaultEffects.xml").loadFileAsString();
    EXPECT_EQ (juce::String::fromUTF8 (data, size), onDisk);

    auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TRAVULON_PARAMS");
}

TEST (ResourceTable, UnknownNamesGiveNothing)
{
    // The cast gives the list one element type, which a bare nullptr would prevent. The file name
    // with its dot and the lower-case spelling show that only an exact, case-sensitive name
    // matches.
    for (const char* name : { static_cast<const char*> (nullptr), "", "DefaultEffects.xml", "defaulteffects_xml", "nope" })
    {
        // A failed lookup must overwrite this with 0, so that a caller who looks only at the size
        // does not read on.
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
    // The beginning of a held name is not enough; the whole name has to match.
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
        // A RIFF file starts with this tag in bytes 0 to 3, then a length of four bytes, then the
        // form type in bytes 8 to 11, hence the offset of 8 below.
        EXPECT_EQ (juce::String (data, 4), "RIFF") << name;
        EXPECT_EQ (juce::String (data + 8, 4), "WAVE") << name;
    }
}

TEST (ResourceTable, HoldsEveryAssetNamedAfterItsFile)
{
    // 53 drawings, 30 fonts, 4 sounds and 1 preset make 88, so the four counts at the end leave no
    // room for a file of another kind.
    ASSERT_EQ (BinaryData::namedResourceListSize, 88);

    int svg = 0, ttf = 0, wav = 0, xml = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        const juce::String file (BinaryData::originalFilenames[i]);
        // Names the file in a failure message, as the loop's checks look the same for each entry.
        SCOPED_TRACE (file.toStdString());

        // "DMSans-BlackItalic.ttf" is found as "DMSansBlackItalic_ttf".
        EXPECT_EQ (name, file.removeCharacters ("-").upToLastOccurrenceOf (".", false, false) + "_"
                             + file.fromLastOccurrenceOf (".", false, false));

        int size = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 0);

        if (file.endsWith (".svg"))
        {
            ++svg;
            const auto xmlDoc = juce::parseXML (juce::String::fromUTF8 (data, size));
            ASSERT_NE (xmlDoc, nullptr);
            // Well-formed XML is not enough: a drawing must also come out of it, or the image
            // could not be shown.
            EXPECT_NE (juce::Drawable::createFromSVG (*xmlDoc), nullptr);
        }
        else if (file.endsWith (".ttf"))
        {
            ++ttf;
            // The font is loaded from memory with its exact size, so bytes that are present but
            // damaged or cut short can be noticed.
            EXPECT_NE (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)), nullptr);
        }
        else if (file.endsWith (".wav"))
            ++wav;
        else if (file.endsWith (".xml"))
            ++xml;
    }

    EXPECT_EQ (svg, 53);
    EXPECT_EQ (ttf, 30);
    EXPECT_EQ (wav, 4);
    EXPECT_EQ (xml, 1);

    // The neighbours of the impulse responses and the fonts in the table.
    EXPECT_STREQ (BinaryData::namedResourceList[30], "pres_fx_off_svg");
    // Four places, 31 to 34, lie between this entry and the one before, as many as there are wave
    // files.
    EXPECT_STREQ (BinaryData::namedResourceList[35], "cc_btn_info_svg");
    EXPECT_STREQ (BinaryData::namedResourceList[57], "tsy_logo_invert_svg");
    // Places 58 to 87 are 30, the number of fonts counted above, so the fonts fill the end of the
    // table.
    EXPECT_STREQ (BinaryData::namedResourceList[58], "DMSansBlack_ttf");
    EXPECT_STREQ (BinaryData::namedResourceList[87], "RobotoMonoRegular_ttf");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("arrowshoriz_svg"), "arrows-horiz.svg");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("DMSansBlackItalic_ttf"), "DMSans-BlackItalic.ttf");
}

// Icon buttons swap exactly the icon grey for their highlight colour, so the
// line icons must be drawn in it (the few exceptions carry their own tones;
// the resize corner's icon is black, which the cache recolours for the look).
TEST (ResourceTable, LineIconsAreDrawnInTheIconGrey)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (! name.startsWith ("cc_"))
            continue;

        int size = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        const auto svgText = juce::String::fromUTF8 (data, size);
        // The colour is compared as text and with case, so an icon saved with lower-case hex
        // digits fails here though it would look the same.
        const auto* expected = name == "cc_resizer_svg"         ? "#000000"
                             : name == "cc_btn_move_svg"      ? "#41413D"
                             : name == "cc_btn_walk_sine_svg" ? "#D5D4CC"
                                                              : "#C3C2B7";
        // One stroke in the expected colour is enough; an icon may hold further colours.
        EXPECT_TRUE (svgText.contains (juce::String ("stroke=\"") + expected + "\"")) << name;
        EXPECT_TRUE (svgText.contains ("viewBox=\"0 0 24 24\"")) << name;
    }
}
