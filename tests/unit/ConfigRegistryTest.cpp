/*
 * Checks the fixed table of configuration rows, the objects made from them and the registry that
 * keeps those objects. Rows go through createConfig into the registry, which holds them in table
 * order and indexes them by id and by a hash of the id. Other tests follow a single row into a
 * config's texts or onto a JUCE component. The expected keys and counts are written out here, so
 * adding, removing or renaming a row means changing these numbers too.
 */
#include <gtest/gtest.h>

#include "services/Config.h"
#include "services/ConfigCatalogue.h"

#include <set>

using tsy::Attribute;
using tsy::ConfigCatalogue;
using namespace tsy::config;

namespace
{
// Gives the first row with the key, which matters for the two keys that occur twice. An unknown
// key throws, so a mistyped name fails the test with a message instead of yielding some other row.
const Attribute& rowWithKey (const std::string& key)
{
    for (const auto& row : ConfigCatalogue)
        if (key == row.key)
            return row;

    throw std::runtime_error ("no row " + key);
}

// Adds one object per row, repeated keys included, in the order of the table.
void addCatalogue (ConfigRegistry& registry)
{
    for (const auto& row : ConfigCatalogue)
        registry.add (createConfig (row));
}
} // namespace

TEST (ConfigIdHash, KnownValuesAndZeroBecomesOne)
{
    // The hash is kept to 31 bits, so it fits an int without becoming negative. Zero is never
    // handed out: a text whose bits come to 0 gets 1 instead. The empty text is no special case
    // and has an ordinary hash.
    struct Case { const char* text; int hash; };
    const Case cases[] = {
        { "scale", 924458385 },
        { "input_gain", 1308071183 },
        { "", 69346085 },
        { "gdjvau", 1 }, // its low 31 bits are 0
    };

    for (const auto& c : cases)
        EXPECT_EQ (Config::hashId (c.text), c.hash) << '"' << c.text << '"';

    // The constructor has to apply the same rule as hashId.
    EXPECT_EQ (Config ("gdjvau", 1, 0).idHash, 1);
}

TEST (ConfigCatalogue, RowsHoldTheirStructure)
{
    // Both lists are compared as whole sets, so a row that is missing and a row too many each fail
    // the test.
    const std::set<std::string> parameterKeys { "input_gain", "output_gain", "left-right", "rear-front", "bottom-top",
                                                "walk", "speed-limit", "smooth_time", "scale", "pan-box",
                                                "osc_type", "osc_speed", "center" };
    const std::set<std::string> flaggedKeys { "delete_effect", "maximize_effect", "drag_effect", "add_effect", "select_effect" };

    std::set<std::string> parameters, flagged, keys;
    for (const auto& row : ConfigCatalogue)
    {
        // This comes first and is an ASSERT because the keys go into sets of std::string below,
        // and building a std::string from a null pointer is undefined.
        for (const char* text : { row.key, row.label, row.defaultText, row.group, row.onIcon, row.icon, row.tooltip, row.disabledText })
            ASSERT_NE (text, nullptr) << row.key;

        EXPECT_STREQ (row.group, "") << row.key;
        EXPECT_STREQ (row.disabledText, "") << row.key;
        EXPECT_TRUE (row.kind == 1 || row.kind == 2 || row.kind == 32) << row.key;
        // The lower bound for the number depends on the kind: rows of kind 2 may start lower than
        // the others.
        EXPECT_TRUE (row.number >= (row.kind == 2 ? 0x26a279u : 0x936281u)) << row.key;

        if (row.kind == 2)
            parameters.insert (row.key);
        if (row.flag == 1)
            flagged.insert (row.key);
        keys.insert (row.key);
    }

    EXPECT_EQ (parameters, parameterKeys);
    EXPECT_EQ (flagged, flaggedKeys);
    // Fewer than the 70 rows, since two keys occur twice.
    EXPECT_EQ (keys.size(), 68u);
    EXPECT_STREQ (ConfigCatalogue.front().key, "about");
    EXPECT_STREQ (ConfigCatalogue.back().key, "preset_lock_effects");
    EXPECT_STREQ (rowWithKey ("mapping_area").tooltip, "Click-Drag on a curve to add a point\nRight-Click to remove a point");
    // Two rows may share a number, so it cannot serve as a unique key.
    EXPECT_EQ (rowWithKey ("center").number, rowWithKey ("pan-box").number);
}

TEST (ConfigRegistry, HoldsEveryRowInOrderWithCompleteIndexes)
{
    ConfigRegistry registry;
    addCatalogue (registry);

    // The size is asserted before the loop indexes the configs by row.
    ASSERT_EQ (registry.configs.size(), 70u);
    for (size_t i = 0; i < ConfigCatalogue.size(); ++i)
        EXPECT_EQ (registry.configs[i]->id, ConfigCatalogue[i].key);

    // Parameters are recognised by their class here, not by the kind in the row; the 13 match the
    // keys listed in the catalogue test.
    const auto parameterCount = std::count_if (registry.configs.begin(), registry.configs.end(),
                                               [] (const auto& c) { return dynamic_cast<const Parameter*> (c.get()) != nullptr; });
    EXPECT_EQ (parameterCount, 13);

    // 70 objects less the two repeats. The earlier object of a repeated key stays in the list,
    // although neither index leads to it.
    EXPECT_EQ (registry.byId.size(), 68u);
    EXPECT_EQ (registry.byHash.size(), 68u);

    // A repeated key is found first in row order, but indexed at its later row.
    for (const std::string key : { "open_log_folder", "scene_resizer" })
    {
        std::vector<const Config*> objects;
        for (const auto& c : registry.configs)
            if (c->id == key)
                objects.push_back (c.get());

        ASSERT_EQ (objects.size(), 2u) << key;
        EXPECT_EQ (registry.find (key), objects[0]);
        EXPECT_EQ (registry.byId.at (key), objects[1]);
        EXPECT_EQ (registry.byHash.at (objects[1]->idHash), objects[1]);
    }

    // A key that is in no row gives null and does not throw.
    EXPECT_EQ (registry.find ("anim-mode"), nullptr);
}

TEST (ConfigRegistry, ParameterRowsKeepTheirTextAndDeliverTheNumber)
{
    const auto parameter = createConfig (rowWithKey ("smooth_time"));
    ASSERT_NE (dynamic_cast<const Parameter*> (parameter.get()), nullptr);
    EXPECT_EQ (parameter->type, 2);
    EXPECT_EQ (parameter->mode, 0);
    // A parameter has two default texts: getInfo() gives the number written with six decimals,
    // while info keeps the text as the row has it.
    EXPECT_EQ (parameter->getInfo()->defaultText, "0.400000");
    EXPECT_EQ (parameter->info.defaultText, "0.4");
    EXPECT_EQ (parameter->getInfo()->description, "Smooth time to use on the position (inertia).");
    // The default passes through a float, so it is 0.4f widened to double, not the double 0.4. The
    // comparison is exact and would fail against a plain 0.4.
    EXPECT_EQ (static_cast<const Parameter&> (*parameter).parameterInfo.defaultValue, static_cast<double> (0.4f));

    struct Case { const char* key; const char* text; };
    for (const auto& c : { Case { "speed-limit", "1000.000000" }, Case { "scale", "50.000000" }, Case { "walk", "0.000000" } })
        EXPECT_EQ (createConfig (rowWithKey (c.key))->getInfo()->defaultText, c.text) << c.key;
}

TEST (ConfigRegistry, ControlRowsTakeKindModeIconsAndFlag)
{
    const auto setting = createConfig (rowWithKey ("scene_show_sliders"));
    EXPECT_EQ (setting->type, 32);
    EXPECT_EQ (setting->mode, 0);

    const auto control = createConfig (rowWithKey ("maximize_effect"));
    const auto& info = static_cast<const Control&> (*control).controlInfo;
    EXPECT_EQ (info.onIcon, "cc_btn_fold_in_svg");
    EXPECT_EQ (info.icon, "cc_btn_fold_out_svg");
    EXPECT_EQ (info.name, "Maximize Effect");
    // The row's flag arrives as extra. Unlike a parameter, a control has no second set of texts,
    // so getInfo() points at its own info.
    EXPECT_EQ (control->getInfo()->extra, 1);
    EXPECT_EQ (control->getInfo(), &control->info);

    // Bit 4 gives mode 1 and bit 8 gives mode 2, and bit 8 wins when both are set: 5 is 1 + 4 and
    // gives 1, 9 is 1 + 8 and gives 2, 13 is 1 + 4 + 8 and also gives 2. The catalogue itself only
    // holds kinds 1, 2 and 32, all with mode 0.
    struct Case { std::uint32_t kind; int mode; };
    for (const auto& c : { Case { 1, 0 }, Case { 5, 1 }, Case { 9, 2 }, Case { 13, 2 }, Case { 32, 0 } })
        EXPECT_EQ (modeForKind (c.kind), c.mode) << c.kind;
}

TEST (ConfigRegistry, MakeConfigAndDefaults)
{
    const auto about = makeConfig (rowWithKey ("about"));
    EXPECT_EQ (about.id, "about");
    EXPECT_EQ (about.type, 1);
    EXPECT_EQ (about.mode, 0);
    EXPECT_EQ (about.info.name, "About");
    EXPECT_EQ (about.info.category, "");
    EXPECT_EQ (about.info.description, "About Travulon...");

    // A config built without a row carries these placeholder texts, whereas one made from a row
    // takes the row's texts even where they are empty, as the category of "about" shows.
    const Config plain ("x", 1, 0);
    EXPECT_EQ (plain.info.name, "Formal Name");
    EXPECT_EQ (plain.info.category, "Unknown Category");
    EXPECT_EQ (plain.info.description, "Description");

    ConfigInfo untouched;
    // A null target must be accepted and do nothing. The second call does fill the object, in
    // spite of its name.
    fillConfigInfo (nullptr, rowWithKey ("about"));
    fillConfigInfo (&untouched, rowWithKey ("undo"));
    EXPECT_EQ (untouched.category, "");
    EXPECT_EQ (untouched.defaultText, "0");
}

TEST (ConfigRegistry, ComponentsTakeNameTitleAndHelp)
{
    juce::Component component;
    tsy::applyConfigToComponent (component, rowWithKey ("undo"));
    EXPECT_EQ (component.getName(), "undo");
    EXPECT_EQ (component.getTitle(), "Undo");
    // The row's tooltip goes to two places, the description and the help text.
    EXPECT_EQ (component.getDescription(), "Undo previous action.");
    EXPECT_EQ (component.getHelpText(), "Undo previous action.");

    const auto parameter = createConfig (rowWithKey ("walk"));
    juce::Component fromConfig;
    tsy::applyConfigInfoToComponent (fromConfig, parameter.get());
    EXPECT_EQ (fromConfig.getName(), "walk");
    EXPECT_EQ (fromConfig.getTitle(), "Walk");
    EXPECT_EQ (fromConfig.getHelpText(), "Distance into the current path (amount walked).");

    // A null config leaves the component as the previous call set it, rather than clearing its
    // name.
    tsy::applyConfigInfoToComponent (fromConfig, nullptr);
    EXPECT_EQ (fromConfig.getName(), "walk");
}

TEST (ConfigCatalogue, RowsBuiltWithoutTextsHoldEmptyTextsAndZeros)
{
    struct Case
    {
        const char* name;
        Attribute row;
    };
    // A default row, a row given only its first fields, and a hand-written
    // row that names its texts null.
    const Case cases[] = {
        { "default", Attribute {} },
        { "number and key only", Attribute { 7, "seven" } },
        { "null texts", Attribute { 9, nullptr, nullptr, nullptr, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr } },
    };

    // Fields that are not given default to empty texts, not to null pointers, so they can be read
    // as they are.
    const Attribute fresh {};
    for (const char* text : { fresh.key, fresh.label, fresh.defaultText, fresh.group, fresh.onIcon, fresh.icon, fresh.tooltip, fresh.disabledText })
        ASSERT_STREQ (text, "");
    EXPECT_EQ (fresh.number, 0u);
    EXPECT_EQ (fresh.kind, 0u);
    EXPECT_EQ (fresh.flag, 0u);
    const Attribute partial { 7, "seven" };
    EXPECT_STREQ (partial.key, "seven");
    ASSERT_STREQ (partial.tooltip, "");

    for (const auto& c : cases)
    {
        // Attribute::text turns a null text into an empty one, so the key expected for the third
        // case is "". Taking c.row.key directly would build a std::string from null.
        const std::string key = Attribute::text (c.row.key);
        const auto config = createConfig (c.row);
        EXPECT_EQ (config->id, key) << c.name;
        EXPECT_EQ (config->info.name, "") << c.name;
        EXPECT_EQ (config->info.description, "") << c.name;
        EXPECT_EQ (makeConfig (c.row).id, key) << c.name;

        juce::Component component;
        tsy::applyConfigToComponent (component, c.row);
        EXPECT_EQ (component.getName(), juce::String (key)) << c.name;
        EXPECT_TRUE (component.getHelpText().isEmpty()) << c.name;
    }
}
