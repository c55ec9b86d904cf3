// A deterministic, structure-aware fuzzer over everything the plug-in reads
// from outside: states handed over by hosts (on the message thread and on
// another thread) and preset files in the user folder, each followed by audio
// processing and a save. It builds plausible documents and then spoils them
// the ways that once broke the plug-in. The seed is fixed and the runs are
// bounded by a count of inputs, so every run sees the same inputs.
//
// The bar for every input: no crash or sanitizer report, no input using more
// than 2 s of CPU, no growth of memory beyond a few hundred MB, no sample that is not
// finite before the block guard, and a save that is a well-formed state which
// restores to the same save.
//
// Every input that ever failed lies in tests/data/fuzz and is replayed. To add
// one, set TRAVULON_FUZZ_INPUT to a file name: each input is written there
// before it runs, so the last one is at hand after a crash.

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "HostileInput.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "services/ApplicationFolders.h"
#include "services/XmlGate.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testing_support::Bar;
using testing_support::checkAfterLoad;
using testing_support::FuzzTarget;
using testing_support::inputCount;
using testing_support::printable;
using testing_support::sanitizerSlowdown;
using testing_support::seed;

constexpr double cpuSecondsPerInput = 2.0;

//==============================================================================
class Generator
{
public:
    explicit Generator (juce::int64 seed) : random (seed) {}

    // A state or preset document as text, plausible or spoilt.
    std::string makeDocument (bool preset)
    {
        if (chance (0.03))
            return randomBytes (random.nextInt (400));

        auto text = makeTree (preset).createXml()->toString (chance (0.5) ? juce::XmlElement::TextFormat()
                                                                           : juce::XmlElement::TextFormat().singleLine())
                        .toStdString();
        for (int n = chance (0.5) ? random.nextInt (4) : 0; --n >= 0;)
            spoilText (text);
        return text;
    }

    // JUCE's state block around a document, its header sometimes wrong.
    juce::MemoryBlock makeBlock (const std::string& text)
    {
        auto length = (int) text.size() + 1;
        if (chance (0.05))
        {
            const int lengths[] = { 0, -1, -100000, (int) text.size() / 2, (int) text.size() * 3 + 1000, 0x7fffffff };
            length = lengths[random.nextInt ((int) std::size (lengths))];
        }
        auto block = testing_support::stateBlockOf (text, length);
        if (chance (0.01))
            static_cast<char*> (block.getData())[random.nextInt (4)] ^= 0x20;
        if (chance (0.03))
            block.setSize ((size_t) random.nextInt ((int) block.getSize() + 1));
        if (chance (0.03))
        {
            const auto tail = randomBytes (1 + random.nextInt (64));
            block.append (tail.data(), tail.size());
        }
        return block;
    }

    bool chance (double p) { return random.nextDouble() < p; }
    int nextInt (int n) { return random.nextInt (n); }

private:
    template <typename T, size_t N>
    const T& pick (const T (&items)[N])
    {
        return items[random.nextInt ((int) N)];
    }

    // A number within [lo, hi] as JUCE writes one, or now and then one that no
    // field should hold.
    juce::var number (double lo, double hi)
    {
        if (! chance (0.08))
            return lo + (hi - lo) * random.nextDouble();
        static const char* const hostile[] = { "nan", "NaN", "inf", "-inf", "1e308", "-1e308", "1e400", "-1e-320",
                                               "9223372036854775807", "-2147483649", "4294967296", "", "text",
                                               "0x10", " 1", "1,5", "--1", "1e", "-0" };
        return juce::String (pick (hostile));
    }

    // Coordinates usually in the room, sometimes far outside it.
    juce::var coordinate (double lo, double hi)
    {
        return chance (0.05) ? juce::var (pick ({ -1.0e6, 1.0e6, -50.0, 30.0, 1.0e30 })) : number (lo, hi);
    }

    int count (int usual, int huge)
    {
        return chance (0.02) ? huge : random.nextInt (usual + 1);
    }

    juce::ValueTree makeMapping (const char* name)
    {
        juce::ValueTree mapping ("mapping");
        mapping.setProperty ("name", chance (0.05) ? juce::String (pick ({ "", "Nope", "gain", "T " })) : juce::String (name), nullptr);
        if (chance (0.3))
            mapping.setProperty ("value", number (0.0, 1.0), nullptr);
        for (int i = count (6, pick ({ 300, 3000 })); --i >= 0;)
        {
            juce::ValueTree point ("point");
            point.setProperty ("x", number (0.0, 1.0), nullptr);
            point.setProperty ("y", number (0.0, 1.0), nullptr);
            point.setProperty ("edge", chance (0.9) ? juce::var (random.nextBool()) : number (-2.0, 2.0), nullptr);
            mapping.appendChild (point, nullptr);
        }
        return mapping;
    }

    juce::ValueTree makeEffect()
    {
        struct Kind
        {
            const char* type;
            std::vector<const char*> mappings;
        };
        static const Kind kinds[] = {
            { "Delay", { "T" } }, { "Gain", { "Gain" } },  { "eq", { "Freq", "Gain", "Q" } }, { "Filter", { "Freq", "Res" } },
            { "Reverb", { "Mix" } }, { "LFE", { "LFE" } }, { "Chorus", { "Rate" } },         { "", {} },
            { "delay", { "T" } },
        };
        const auto& kind = kinds[chance (0.9) ? random.nextInt (6) : 6 + random.nextInt (3)];

        juce::ValueTree effect ("Effect");
        effect.setProperty ("Type", kind.type, nullptr);
        effect.setProperty ("Modulator", chance (0.9) ? juce::var (random.nextInt (12)) : number (-100.0, 100.0), nullptr);
        effect.setProperty ("bypassed", chance (0.9) ? juce::var (random.nextBool()) : number (-2.0, 2.0), nullptr);
        if (chance (0.5))
            effect.setProperty ("eq", pick ({ "lowshelf", "highshelf", "bandpass", "notch", "" }), nullptr);
        if (chance (0.5))
            effect.setProperty ("filter", pick ({ "lowpass", "highpass", "bandpass", "comb", "" }), nullptr);
        if (juce::String (kind.type) == "Reverb" || chance (0.1))
            effect.setProperty ("impulse", pick ({ "Hall", "Courtyard", "Hallway", "Submarine", "Nowhere", "" }), nullptr);
        for (const auto* name : kind.mappings)
            if (chance (0.85))
                effect.appendChild (makeMapping (name), nullptr);
        return effect;
    }

    juce::ValueTree makeTree (bool preset)
    {
        static const char* const ids[] = { "anim-mode", "bottom-top", "center",  "input_gain", "left-right",
                                           "osc_speed", "osc_type",   "output_gain", "pan-box", "rear-front",
                                           "scale",     "speed-limit", "walk" };
        static const double ranges[][2] = { { 0, 1 }, { 0, 1 }, { 0, 100 }, { 0, 1 }, { -1, 1 }, { 0.1, 5 }, { 0, 2 },
                                            { 0, 1 }, { 0.01, 1 }, { -1, 1 }, { 1, 1000 }, { 3, 1000 }, { 0, 1 } };

        const auto rootName = chance (0.05) ? juce::String (pick ({ "travulon_params", "Travulon_Params", "trvpreset", "PARAM", "X" }))
                                            : juce::String (preset && chance (0.2) ? "trvpreset" : "TRAVULON_PARAMS");
        juce::ValueTree root (rootName);
        if (preset && ! chance (0.05))
            root.setProperty ("preset_name", chance (0.95) ? "Fuzz" : "", nullptr);

        for (int i = 0; i < (int) std::size (ids); ++i)
        {
            if (chance (0.1))
                continue;
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", chance (0.03) ? juce::String (pick ({ "future-param", "", "SCALE" })) : juce::String (ids[i]), nullptr);
            if (! chance (0.03))
                param.setProperty ("value", number (ranges[i][0], ranges[i][1]), nullptr);
            root.appendChild (param, nullptr);
            if (chance (0.03))
                root.appendChild (param.createCopy().setProperty ("value", number (-10.0, 10.0), nullptr), nullptr);
        }

        for (int i = count (0, 20000); --i >= 0;)
            root.appendChild (juce::ValueTree ("PARAM", { { "id", "p" + juce::String (i) }, { "value", i } }), nullptr);

        if (chance (0.05))
            return root;

        juce::ValueTree config ("TRAVULON_CONFIG");
        config.setProperty ("last_width", chance (0.9) ? juce::var (1600 + random.nextInt (900)) : number (-1.0e9, 1.0e9), nullptr);
        config.setProperty ("last_height", chance (0.9) ? juce::var (1000 + random.nextInt (1100)) : number (-1.0e9, 1.0e9), nullptr);
        root.appendChild (config, nullptr);

        if (! chance (0.1))
        {
            juce::ValueTree chain ("Renderer");
            for (int i = count (5, pick ({ 60, 200 })); --i >= 0;)
                chain.appendChild (makeEffect(), nullptr);
            config.appendChild (chain, nullptr);
        }
        if (! chance (0.1))
        {
            juce::ValueTree path ("path");
            path.setProperty ("close", chance (0.9) ? juce::var (random.nextBool()) : number (-2.0, 2.0), nullptr);
            const bool zigZag = chance (0.2);
            for (int i = count (8, pick ({ 120, 400 })); --i >= 0;)
            {
                juce::ValueTree point ("point");
                point.setProperty ("x", zigZag ? juce::var (i % 2 == 0 ? -1.0 : 1.0) : coordinate (-1.0, 1.0), nullptr);
                point.setProperty ("y", zigZag ? juce::var (i % 2 == 0 ? -1.0 : 1.0) : coordinate (-1.0, 1.0), nullptr);
                point.setProperty ("z", zigZag ? juce::var ((i / 2) % 2) : coordinate (0.0, 1.0), nullptr);
                if (chance (0.3))
                    point.setProperty ("smooth", chance (0.9) ? juce::var (random.nextBool()) : number (-2.0, 2.0), nullptr);
                path.appendChild (point, nullptr);
            }
            config.appendChild (path, nullptr);
        }
        return root;
    }

    std::string randomBytes (int n)
    {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += (char) (chance (0.5) ? random.nextInt (256) : pick ({ '<', '>', '/', '"', '=', '&', '?', '!', 'a', ' ', '\xC3', '\xE2', '\xF0', '\x80' }));
        return bytes;
    }

    // A position just after a '<' that opens an element, or the text's end.
    size_t somewhereInAName (const std::string& text)
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '<' && std::isalpha ((unsigned char) text[i + 1]))
                starts.push_back (i + 1);
        if (starts.empty())
            return text.size();
        auto p = starts[(size_t) random.nextInt ((int) starts.size())];
        while (p < text.size() && (std::isalnum ((unsigned char) text[p]) || text[p] == '_' || text[p] == '-'))
            ++p;
        return p;
    }

    size_t somewhere (const std::string& text) { return (size_t) random.nextInt ((int) text.size() + 1); }

    size_t somewhereBefore (const std::string& text, char c)
    {
        std::vector<size_t> found;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == c)
                found.push_back (i);
        return found.empty() ? text.size() : found[(size_t) random.nextInt ((int) found.size())];
    }

    void spoilText (std::string& text)
    {
        switch (random.nextInt (14))
        {
            case 13: // a great many attributes
            {
                std::string attributes;
                for (int i = 0, n = pick ({ 100, 60000 }); i < n; ++i)
                    attributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
                text.insert (somewhereInAName (text), attributes);
                break;
            }
            case 0: // truncated
                text.resize (somewhere (text));
                break;
            case 1: // random bytes inside
                text.insert (somewhere (text), randomBytes (1 + random.nextInt (8)));
                break;
            case 2: // a truncated UTF-8 sequence in a name, before a quote, at the end
            {
                const std::string lead (1, pick ({ '\xC3', '\xE2', '\xF0', '\xF4', '\xDF' }));
                const std::string sequence = lead + (chance (0.5) ? std::string() : std::string (1, '\x82'));
                const size_t where[] = { somewhereInAName (text), somewhereBefore (text, '"'), text.size() };
                text.insert (pick (where), sequence);
                break;
            }
            case 3: // a processing instruction followed by text inside an element
                text.insert (somewhereBefore (text, '<'), pick ({ "<?\?>x", "<?pi data?>text", "<?xml?>y" }));
                break;
            case 4: // deep nesting
            {
                const int levels = pick ({ 3, 7, 9, 40, 3000, 20000 });
                std::string nest;
                for (int i = 0; i < levels; ++i)
                    nest += "<n a=\"1\">";
                for (int i = 0; i < levels && chance (0.99); ++i)
                    nest += "</n>";
                text.insert (somewhereBefore (text, '<'), nest);
                break;
            }
            case 5: // garbage after a valid header
                text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + randomBytes (1 + random.nextInt (40)) + (chance (0.5) ? text : std::string());
                break;
            case 6: // an attribute duplicated
            case 7: // an attribute removed
            {
                const auto quote = text.find ("=\"", somewhere (text));
                if (quote == std::string::npos)
                    break;
                const auto start = text.rfind (' ', quote);
                const auto end = text.find ('"', quote + 2);
                if (start == std::string::npos || end == std::string::npos)
                    break;
                const auto attribute = text.substr (start, end + 1 - start);
                if (random.nextBool())
                    text.insert (end + 1, attribute);
                else
                    text.erase (start, end + 1 - start);
                break;
            }
            case 8: // a document type declaring entities
                text = pick ({ "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]>", "<!DOCTYPE TRAVULON_PARAMS SYSTEM \"/dev/zero\">" }) + text;
                break;
            case 9: // entities of all kinds
                text.insert (somewhereBefore (text, '"'), pick ({ "&amp;", "&#0;", "&#x110000;", "&#xD800;", "&bogus;", "&<a><a>;", "&#99999999999999;" }));
                break;
            case 10: // a byte changed
                if (! text.empty())
                    text[somewhere (text) % text.size()] = (char) random.nextInt (256);
                break;
            case 11: // the root renamed
            {
                const auto end = text.find_first_of (" >/", text.find ("<TRAVULON_PARAMS"));
                const auto start = text.find ("<TRAVULON_PARAMS");
                if (start != std::string::npos && end != std::string::npos)
                    text.replace (start + 1, end - start - 1, pick ({ "travulon_params", "TRAVULON_PARAMS2", "trvpreset" }));
                break;
            }
            default: // an empty element or text between elements
                text.insert (somewhereBefore (text, '<'), pick ({ "<x/>", "text", "<![CDATA[<<>>]]>", "<!-- - -->", "</x>" }));
                break;
        }
    }

    juce::Random random;
};

// A state, restored on the message thread or from another thread.
juce::String runState (FuzzTarget& target, const juce::MemoryBlock& block, bool fromAnotherThread)
{
    if (fromAnotherThread)
        target.restoreFromAnotherThread (block);
    else
        target.restore (block);
    return checkAfterLoad (target);
}

// A preset file in the user folder, found by a scan and loaded; with
// construction, the scan that every new instance runs.
juce::String runPreset (FuzzTarget& target, const std::string& text, int flags, bool construct)
{
    const auto file = tsy::getDocumentsFolder (trv::getProductInfo(), "Presets").getChildFile ("Fuzz.trvpreset");
    file.replaceWithData (text.data(), text.size());

    if (construct)
        target.makeProcessor();
    auto& presets = target.p().engine.presetManager;
    presets.includeParameters = (flags & 1) != 0;
    presets.includeEffects = (flags & 2) != 0;
    presets.includePath = (flags & 4) != 0;
    presets.updatePresetLists (juce::dontSendNotification);
    if (presets.getUserPresetCount() > 0)
        presets.loadPreset (presets.getFirstUserPresetIndex());
    return checkAfterLoad (target);
}

juce::File corpusFolder()
{
    return juce::File (TRAVULON_TEST_DATA_DIR).getChildFile ("fuzz");
}

std::string bytesOfFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return testing_support::bytesOf (block);
}

// One plug-in instance in a temporary home folder, whose user preset folder
// the preset inputs are written to.
struct StateFuzz : ::testing::Test
{
    testing_support::TemporaryHome home;
    FuzzTarget target;

    // Runs the usual count of inputs from the usual seed, each made and
    // checked by oneInput.
    static void fuzz (const char* name, juce::int64 usualSeed, int usualCount, const std::function<void (Generator&, Bar&)>& oneInput)
    {
        Bar bar (name, cpuSecondsPerInput);
        Generator generator (seed (usualSeed));
        for (int i = 0, n = inputCount (usualCount); i < n; ++i)
            oneInput (generator, bar);
    }
};
} // namespace

// Every input that once failed: ".state" files hold a document restored as a
// state, ".block" files a whole state block as a host hands it over, and
// ".trvpreset" files a preset put in the user folder.
TEST_F (StateFuzz, RegressionCorpusPassesTheBar)
{
    Bar bar ("corpus", cpuSecondsPerInput);
    const auto files = corpusFolder().findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto bytes = bytesOfFile (file);
        if (file.hasFileExtension ("state"))
            bar.check (bytes, [&] { return runState (target, testing_support::stateBlockOf (bytes), false); });
        else if (file.hasFileExtension ("block"))
            bar.check (bytes, [&] { return runState (target, juce::MemoryBlock (bytes.data(), bytes.size()), false); });
        else if (file.hasFileExtension ("trvpreset"))
            bar.check (bytes, [&] { return runPreset (target, bytes, 7, true); });
    }
}

TEST_F (StateFuzz, HostileStatesPassTheBar)
{
    fuzz ("state", 0x7a3e5, 500, [this] (Generator& generator, Bar& bar) {
        const auto block = generator.makeBlock (generator.makeDocument (false));
        const bool fromAnotherThread = generator.chance (0.15);
        bar.check (testing_support::bytesOf (block), [&] { return runState (target, block, fromAnotherThread); });
    });
}

TEST_F (StateFuzz, HostilePresetsPassTheBar)
{
    fuzz ("preset", 0x51c0, 200, [this] (Generator& generator, Bar& bar) {
        const auto text = generator.makeDocument (true);
        const int flags = generator.chance (0.7) ? 7 : generator.nextInt (8);
        const bool construct = generator.chance (0.02);
        bar.check (text, [&] { return runPreset (target, text, flags, construct); });
    });
}
