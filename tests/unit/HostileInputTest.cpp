#include <gtest/gtest.h>

#include "HostileInput.h"
#include "PresetLibraryFixture.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "services/ApplicationFolders.h"
#include "services/XmlGate.h"

#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
using HostilePreset = testing_support::PresetLibraryTest;
using testing_support::printable;
using testing_support::stateBlockOf;
using testing_support::Watchdog;

juce::MemoryBlock saveState (trv::TravulonProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (trv::TravulonProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::String logOf (trv::TravulonProcessor& p)
{
    return p.logger->getLogFile().loadFileAsString();
}

// A processor whose folders and log lie in a temporary home folder.
struct HostileInputTest : ::testing::Test
{
    testing_support::TemporaryHome home;
    std::unique_ptr<trv::TravulonProcessor> processor = std::make_unique<trv::TravulonProcessor>();
    trv::TravulonProcessor& p = *processor;
};

// The saved text of the state with the given parameter children swapped in.
std::string stateWithParams (trv::TravulonProcessor& p, const std::string& params)
{
    auto text = treeOf (saveState (p)).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    const auto start = text.find ("<PARAM");
    const auto end = text.find ("<TRAVULON_CONFIG");
    return text.substr (0, start) + params + text.substr (end);
}
} // namespace

TEST (XmlGate, PassesPlainDocumentsAndRefusesWhatJuceCannotReadSafely)
{
    const auto rules = tsy::XmlGate::documentRules();
    const std::pair<const char*, bool> cases[] = {
        { "<a/>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c --><a x='1' y=\"&amp;&lt;&#65;&#x42;\">\n <b/><![CDATA[<<]]>t\xC3\xA9xt<!--x--></a>junk", true },
        { "<a><b><c><d><e><f><g><h/></g></f></e></d></c></b></a>", true },
        { "<a><b><c><d><e><f><g><h><i/></h></g></f></e></d></c></b></a>", false },
        { "<a\xC3", false },
        { "<a b=\"\xE2\x82\">", false },
        { "<a>\xF0\x9F\x98", false },
        { "<a b=\"\xC0\xBC\"/>", false },     // overlong
        { "<a b=\"\xED\xA0\x80\"/>", false }, // surrogate
        { "<a b=\"\x01\"/>", false },
        // References to what JUCE's writer escapes pass; to no character, not.
        { "<a b=\"&#1;&#27;&#x1F;&#65534;&#xFFFF;\"/>", true },
        { "<a b=\"&#0;\"/>", false },
        { "<a b=\"&#xD800;\"/>", false },
        { "<a b=\"&#x110000;\"/>", false },
        { "<a><?\?>x</a>", false },
        { "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false },
        { "<a>&<b><b><b>;</a>", false },
        { "<a>&unknown;</a>", false },
        { "<a b=1/>", false },
        { "<a b=\"<\"/>", false },
        { "<a></b>", false },
        { "<a><b></a>", false },
        { "<a>", false },
        { "<a b=\"1\"c=\"2\"/>", false },
        { "<a b=\"1\" c=\"2\" b=\"1\"/>", false },
        { "text", false },
        { "", false },
    };
    for (const auto& [text, passes] : cases)
        EXPECT_EQ (tsy::XmlGate::findFault (text, std::strlen (text), rules).isEmpty(), passes) << printable (text);

    // The text ends at its length or its first zero byte, whichever comes first.
    EXPECT_TRUE (tsy::XmlGate::findFault ("<a/>\0\xC3", 6, rules).isEmpty());
    EXPECT_FALSE (tsy::XmlGate::findFault ("<a></a>", 4, rules).isEmpty());
}

// A truncated UTF-8 sequence made JUCE's parser read past the end of the text.
TEST_F (HostileInputTest, StateWithTruncatedUtf8IsRefusedBeforeParsing)
{
    const auto before = saveState (p);
    for (const std::string text : { "<TRAVULON_PARAMS\xC3", "<TRAVULON_PARAMS a=\"\xE2", "<TRAVULON_PARAMS a=\"\xE2\">",
                                    "<TRAVULON_PARAMS/>\xF0" })
    {
        // Exactly the text, without a terminator, as a host may hand it over.
        auto block = stateBlockOf (text);
        block.setSize (block.getSize() - 1);
        restoreState (p, block);
        EXPECT_EQ (saveState (p), before) << printable (text);
    }
    EXPECT_TRUE (logOf (p).contains ("Refusing state: invalid UTF-8"));
}

// A processing instruction followed by text inside an element never returned.
TEST_F (HostileInputTest, ProcessingInstructionFollowedByTextIsRefused)
{
    const auto before = saveState (p);
    {
        Watchdog dog (2.0, [] { return std::string ("restore of <TRAVULON_PARAMS><?\?>x"); });
        restoreState (p, stateBlockOf ("<TRAVULON_PARAMS><?\?>x</TRAVULON_PARAMS>"));
    }
    EXPECT_EQ (saveState (p), before);
    EXPECT_TRUE (logOf (p).contains ("Refusing state: processing instruction inside an element"));
}

// Deep nesting overflowed the parser's stack, and took seconds well before that.
TEST_F (HostileInputTest, DeeplyNestedStateIsRefusedAtOnce)
{
    const auto before = saveState (p);
    for (const int levels : { 3000, 100000 })
    {
        Watchdog dog (1.0, [levels] { return "restore of a state nested " + std::to_string (levels) + " levels"; });
        restoreState (p, stateBlockOf (testing_support::deeplyNestedState (levels)));
    }
    EXPECT_EQ (saveState (p), before);
    EXPECT_TRUE (logOf (p).contains ("Refusing state: elements nested deeper than 8 levels"));
}

// A preset file that crashed or hung the parser made every new instance crash
// or hang in its constructor, which scans the folders.
TEST (HostilePresetFolder, ScanAtConstructionSurvivesAnyFileInTheFolders)
{
    testing_support::TemporaryHome home;
    const auto userFolder = tsy::getDocumentsFolder (trv::getProductInfo(), "Presets");
    const auto factoryFolder = tsy::getAppDataFolder (trv::getProductInfo(), "Presets");
    const auto write = [] (const juce::File& file, const std::string& text) {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
    };
    write (userFolder.getChildFile ("deep.trvpreset"), testing_support::deeplyNestedState (100000));
    write (userFolder.getChildFile ("loop.trvpreset"), "<TRAVULON_PARAMS preset_name=\"loop\"><?\?>x");
    write (factoryFolder.getChildFile ("utf8.trvpreset"), "<TRAVULON_PARAMS preset_name=\"\xE2");
    write (userFolder.getChildFile ("a/b/good.trvpreset"), "<TRAVULON_PARAMS preset_name=\"good\"/>");
#if ! JUCE_WINDOWS
    // Opening a pipe for reading waits for a writer.
    ASSERT_EQ (::mkfifo (userFolder.getChildFile ("pipe.trvpreset").getFullPathName().toRawUTF8(), 0600), 0);
#endif

    std::unique_ptr<trv::TravulonProcessor> p;
    {
        Watchdog dog (5.0, [] { return std::string ("construction with hostile preset files"); });
        p = std::make_unique<trv::TravulonProcessor>();
    }
    auto& presets = p->engine.presetManager;
    EXPECT_EQ (presets.getUserPresetCount(), 1);
    EXPECT_EQ (presets.getPresetName (presets.getFirstUserPresetIndex()), "good");
}

#if ! JUCE_WINDOWS
// The name of a preset swaps between a regular file and a pipe while it is
// read: wherever the swap lands, between a look at the file and its opening
// or anywhere else, the read never waits on the pipe.
TEST (HostilePresetFolder, PresetSwappedForAPipeWhileItIsReadBlocksNothing)
{
    testing_support::TemporaryHome home;
    const auto folder = home.getFolder();
    const auto preset = folder.getChildFile ("swapped.trvpreset").getFullPathName();
    const auto regular = folder.getChildFile ("regular.tmp"), pipe = folder.getChildFile ("pipe.tmp");

    std::atomic<bool> done { false };
    std::thread swapper ([&] {
        while (! done.load())
        {
            regular.replaceWithText ("<TRAVULON_PARAMS preset_name=\"x\"/>");
            ::rename (regular.getFullPathName().toRawUTF8(), preset.toRawUTF8());
            ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
            ::rename (pipe.getFullPathName().toRawUTF8(), preset.toRawUTF8());
        }
    });
    {
        Watchdog dog (30.0, [] { return std::string ("reading a preset swapped for a pipe"); });
        for (int i = 0; i < 2000; ++i)
            tsy::XmlGate::parseFile (juce::File (preset));
    }
    done.store (true);
    swapper.join();
}
#endif

// After a broken UTF-8 sequence in a name, the plug-in's own next save could
// not be parsed (an element name) or lost a character per save (an attribute
// name); after a root name in lower case every later save kept that name, so
// the next reload ignored the chain and the path; parameter values out of range
// or given twice were saved again as they came.
TEST_F (HostileInputTest, EverySaveIsAWellFormedStateThatRestoresToItself)
{
    const std::pair<const char*, std::string> cases[] = {
        { "element name", stateWithParams (p, "<PARAM id=\"scale\" value=\"300\"/><X\xC3/>") },
        { "attribute name", stateWithParams (p, "<PARAM id=\"scale\" value=\"300\" a\xC3=\"1\"/>") },
        { "lower-case root", juce::String (stateWithParams (p, "<PARAM id=\"scale\" value=\"300\"/>"))
                                 .replaceFirstOccurrenceOf ("<TRAVULON_PARAMS", "<travulon_params")
                                 .replace ("</TRAVULON_PARAMS>", "</travulon_params>")
                                 .toStdString() },
        { "an attribute twice", stateWithParams (p, "<PARAM id=\"anim-mode\" value=\"0.47\" value=\"0.47\"/>") },
        { "out of range and twice", stateWithParams (p, "<PARAM id=\"scale\" value=\"1e9\"/><PARAM id=\"scale\" value=\"7\"/>"
                                                        "<PARAM id=\"walk\" value=\"-3\"/><PARAM id=\"osc_type\" value=\"1.7\"/>") },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        restoreState (p, stateBlockOf (text));
        const auto first = saveState (p);
        const auto tree = treeOf (first);
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), "TRAVULON_PARAMS");

        restoreState (p, first);
        EXPECT_EQ (saveState (p), first);

        // Each parameter once, with a value it can hold.
        for (const auto* id : { "scale", "walk", "osc_type" })
        {
            int count = 0;
            for (const auto& child : tree)
                count += child.hasType ("PARAM") && child["id"].toString() == id;
            EXPECT_EQ (count, 1) << id;
        }
        const auto value = [&tree] (const char* id) { return (double) tree.getChildWithProperty ("id", id)["value"]; };
        if (juce::String (name) == "out of range and twice")
        {
            EXPECT_EQ (value ("scale"), 1000.0);
            EXPECT_EQ (value ("walk"), 0.0);
            EXPECT_EQ (value ("osc_type"), 2.0);
        }
    }
}

// JUCE writes a character it cannot write plainly as a numeric reference.
// Each of them in a stored text survives the save, also into a fresh instance.
TEST_F (HostileInputTest, EveryCharacterAStoredTextHoldsRestores)
{
    std::vector<juce::juce_wchar> characters { 0xfffe, 0xffff };
    for (juce::juce_wchar c = 1; c < 32; ++c)
        characters.push_back (c);

    for (const auto c : characters)
    {
        SCOPED_TRACE ((int) c);
        const auto odd = juce::String::charToString (c);
        const auto impulse = "/responses/hall" + odd + ".wav";

        auto tree = treeOf (saveState (p));
        auto config = tree.getChildWithName ("TRAVULON_CONFIG");
        auto chain = config.getChildWithName ("Renderer");
        chain.removeAllChildren (nullptr);
        juce::ValueTree reverb ("Effect", { { "Type", "Reverb" }, { "Modulator", "3" + odd }, { "impulse", impulse } });
        reverb.appendChild (juce::ValueTree ("mapping", { { "name", "Mix" + odd }, { "value", 0.5 } }), nullptr);
        chain.appendChild (reverb, nullptr);
        chain.appendChild (juce::ValueTree ("Effect", { { "Type", "Gain" + odd } }), nullptr);
        config.getChildWithName ("path").setProperty ("name", "walk" + odd, nullptr);
        juce::MemoryBlock written;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), written);

        restoreState (p, written);
        const auto first = saveState (p);
        trv::TravulonProcessor fresh;
        restoreState (fresh, first);
        EXPECT_EQ (saveState (fresh), first);

        const auto restored = fresh.engine.renderer.getTree();
        ASSERT_EQ (restored.getNumChildren(), 2);
        EXPECT_EQ (restored.getChild (0)["impulse"].toString(), impulse);
        EXPECT_EQ (restored.getChild (0)["Modulator"].toString(), "3" + odd);
        EXPECT_TRUE (restored.getChild (0).getChildWithProperty ("name", "Mix" + odd).isValid());
        EXPECT_EQ (restored.getChild (1)["Type"].toString(), "Gain" + odd);
        EXPECT_EQ (fresh.engine.pathScene.getPathTree()["name"].toString(), "walk" + odd);
    }
}

// A preset's parameter with an id this version does not know took over the
// first "PARAM" of the state ("anim-mode") through the merge's match by type;
// parameter values that were not numbers were taken as they were, values out
// of range were kept in the state's tree.
TEST_F (HostilePreset, ParametersAreCheckedLikeAStatesBeforeTheyAreMerged)
{
    makeManager();
    setPlainValue ("center", 30.0f);
    flushParameters();
    const auto animMode = processor.state.state.getChildWithProperty ("id", "anim-mode")["value"];

    auto file = writePreset (userFolder.getChildFile ("Future.trvpreset"), "Future",
                             { { "future-param", 1.0f }, { "center", std::numeric_limits<float>::quiet_NaN() },
                               { "scale", 1.0e9f }, { "walk", 0.25f } });
    manager->updatePresetLists (juce::dontSendNotification);
    manager->loadPreset (idOfPresetNamed ("Future"));
    flushParameters();

    const auto& state = processor.state.state;
    EXPECT_EQ (state.getChildWithProperty ("id", "anim-mode")["value"], animMode);
    EXPECT_FALSE (state.getChildWithProperty ("id", "future-param").isValid());
    EXPECT_FLOAT_EQ (plainValue ("center"), 30.0f);
    EXPECT_EQ (plainValue ("scale"), 1000.0f);
    EXPECT_EQ ((double) state.getChildWithProperty ("id", "scale")["value"], 1000.0);
    EXPECT_EQ (plainValue ("walk"), 0.25f);

    // A "PARAM" whose first property is its value was merged into whichever
    // parameter held that value ("pan-box" holds 0.75).
    userFolder.getChildFile ("Reordered.trvpreset")
        .replaceWithText ("<TRAVULON_PARAMS preset_name=\"Reordered\"><PARAM value=\"0.75\" id=\"walk\"/></TRAVULON_PARAMS>");
    manager->updatePresetLists (juce::dontSendNotification);
    manager->loadPreset (idOfPresetNamed ("Reordered"));
    flushParameters();
    EXPECT_EQ (plainValue ("walk"), 0.75f);
    EXPECT_TRUE (state.getChildWithProperty ("id", "pan-box").isValid());

    juce::StringArray ids;
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            ids.addIfNotAlreadyThere (child["id"].toString());
    EXPECT_EQ (ids.size(), 13) << ids.joinIntoString (" ");
    EXPECT_EQ (state.getNumChildren(), 13);
}
