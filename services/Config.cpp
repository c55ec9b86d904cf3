/*
 * Turns catalogue rows into configuration objects and hands their texts to components.
 * createConfig picks the class for a row, the base constructor stores and hashes the id, and the
 * derived constructor then fills the base record and its own extended copy. ConfigRegistry owns
 * the objects, while its two maps only point at them.
 */
#include "services/Config.h"

#include <cstdio>

namespace tsy
{
namespace config
{
Config::Config (std::string idText, int typeIn, int modeIn, const ConfigInfo* source)
    : id (std::move (idText)), type (typeIn), mode (modeIn)
{
    // Without a source the record keeps its placeholder texts; Control and Parameter pass none and
    // overwrite info in their own bodies.
    if (source != nullptr)
        info = *source;

    idHash = hashId (id);
}

int Config::hashId (const std::string& text) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (const auto c : text)
    {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash
        // where char is signed.
        hash ^= static_cast<unsigned char> (c);
        hash *= 0x100000001b3ull;
    }

    const auto low = static_cast<int> (hash & 0x7fffffffull);
    return low == 0 ? 1 : low;
}

void fillConfigInfo (ConfigInfo* info, const Attribute& row)
{
    if (info == nullptr)
        return;

    info->name = Attribute::text (row.label);
    info->category = Attribute::text (row.group);
    info->description = Attribute::text (row.tooltip);
    info->defaultText = Attribute::text (row.defaultText);
    info->extra = static_cast<int> (row.flag);
}

namespace
{
ConfigInfo infoOf (const Attribute& row)
{
    ConfigInfo info;
    fillConfigInfo (&info, row);
    return info;
}
} // namespace

// The bit 8 wins over the bit 4: kind 13 (1 + 4 + 8) gives 2, kind 5 gives 1 and kind 1 gives 0.
int modeForKind (std::uint32_t kind) noexcept
{
    if ((kind & attributeKind::modeTwo) != 0)
        return 2;

    return (kind & attributeKind::modeOne) != 0 ? 1 : 0;
}

Control::Control (const Attribute& row)
    : Config (Attribute::text (row.key), static_cast<int> (row.kind), modeForKind (row.kind))
{
    info = infoOf (row);
    // Assigns only the inherited part of the record; the three texts that a control adds follow
    // below.
    static_cast<ConfigInfo&> (controlInfo) = info;
    controlInfo.onIcon = Attribute::text (row.onIcon);
    controlInfo.icon = Attribute::text (row.icon);
    controlInfo.disabledText = Attribute::text (row.disabledText);
}

Parameter::Parameter (const Attribute& row)
    : Config (Attribute::text (row.key), static_cast<int> (attributeKind::parameter), 0)
{
    info = infoOf (row);
    static_cast<ConfigInfo&> (parameterInfo) = info;

    // getFloatValue reads the leading number (0 when there is none) in single precision.
    parameterInfo.defaultValue = static_cast<double> (juce::String::fromUTF8 (row.defaultText).getFloatValue());

    // A default of "0.5" becomes "0.500000". The longest finite single-precision value needs 47
    // characters with its sign, so 64 are enough.
    char text[64];
    std::snprintf (text, sizeof (text), "%f", parameterInfo.defaultValue);
    parameterInfo.defaultText = text;
}

Config makeConfig (const Attribute& row)
{
    const auto info = infoOf (row);
    return Config (Attribute::text (row.key), static_cast<int> (row.kind), modeForKind (row.kind), &info);
}

std::unique_ptr<Config> createConfig (const Attribute& row)
{
    // The parameter bit decides alone, whatever other bits are set; setting rows without it become
    // a Control.
    if ((row.kind & attributeKind::parameter) != 0)
        return std::make_unique<Parameter> (row);

    return std::make_unique<Control> (row);
}

ConfigRegistry::~ConfigRegistry()
{
    // The maps hold plain pointers into configs, so they are emptied before the objects go.
    byHash.clear();
    byId.clear();

    for (auto& config : configs)
        config.reset();
}

// Rebuilds both maps in row order on every call, which lets the later of two equal keys win. The
// config must not be null, since the loop reads its id.
void ConfigRegistry::add (std::unique_ptr<Config> config)
{
    configs.push_back (std::move (config));

    byId.clear();
    byHash.clear();

    for (const auto& c : configs)
    {
        byId[c->id] = c.get();
        byHash[c->idHash] = c.get();
    }
}

const Config* ConfigRegistry::find (const std::string& id) const
{
    // Scans the list because byId would return the last object of a repeated id, not the first.
    for (const auto& c : configs)
        if (c->id == id)
            return c.get();

    return nullptr;
}
} // namespace config

void applyConfigToComponent (juce::Component& component, const Attribute& row)
{
    component.setName (juce::String::fromUTF8 (row.key));
    component.setTitle (juce::String::fromUTF8 (row.label));
    component.setDescription (juce::String::fromUTF8 (row.tooltip));
    component.setHelpText (juce::String::fromUTF8 (row.tooltip));
}

void applyConfigInfoToComponent (juce::Component& component, const config::Config* config)
{
    if (config == nullptr)
        return;

    // The call is virtual: a Parameter answers with its extended record.
    const auto* info = config->getInfo();
    const auto description = juce::String::fromUTF8 (info->description.c_str());

    component.setName (juce::String::fromUTF8 (config->id.c_str()));
    component.setTitle (juce::String::fromUTF8 (info->name.c_str()));
    component.setDescription (description);
    component.setHelpText (description);
}
} // namespace tsy
