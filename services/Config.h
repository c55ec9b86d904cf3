#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/ConfigCatalogue.h"

namespace tsy
{
namespace config
{
struct ConfigInfo
{
    std::string name = "Formal Name";
    std::string category = "Unknown Category";
    std::string description = "Description";
    std::string defaultText;
    int extra = 0;
};

// A control's or a parameter's description, built from one catalogue row.
struct Config
{
    Config (std::string id, int type, int mode, const ConfigInfo* source = nullptr);
    virtual ~Config() = default;

    virtual const ConfigInfo* getInfo() const { return &info; }

    // 64-bit FNV-1a of the text reduced to its low 31 bits; never 0.
    static int hashId (const std::string& text) noexcept;

    std::string id;
    int idHash = 1;
    int type = 0;
    int mode = 0;
    ConfigInfo info;
};

struct ControlInfo : ConfigInfo
{
    std::string onIcon;
    std::string icon;
    std::string disabledText;
};

struct Control : Config
{
    explicit Control (const Attribute& row);

    ControlInfo controlInfo;
};

struct ParameterInfo : ConfigInfo
{
    int valueKind = 0;
    double defaultValue = 0.0;
    double rangeStart = 0.0;
    double rangeEnd = 1.0;
    double displayStart = 0.0;
    double displayEnd = 1.0;
    std::string unit;
    std::string format;
};

struct Parameter : Config
{
    explicit Parameter (const Attribute& row);

    // The default written the way numbers are written in this record ("%f"),
    // while the base record keeps the row's own text.
    const ConfigInfo* getInfo() const override { return &parameterInfo; }

    ParameterInfo parameterInfo;
};

void fillConfigInfo (ConfigInfo* info, const Attribute& row);

// A plain configuration of the row, for widgets that need no registry.
Config makeConfig (const Attribute& row);

// The registry object for a row: a Parameter for parameter rows, else a Control.
std::unique_ptr<Config> createConfig (const Attribute& row);

// Mode of a control kind: 2 with the bit 8, else 1 with the bit 4, else 0.
int modeForKind (std::uint32_t kind) noexcept;

// Every row of a catalogue turned into a configuration, in row order.
class ConfigRegistry
{
public:
    ConfigRegistry() = default;
    ~ConfigRegistry();
    ConfigRegistry (const ConfigRegistry&) = delete;
    ConfigRegistry& operator= (const ConfigRegistry&) = delete;

    void add (std::unique_ptr<Config> config);

    // The first configuration with exactly this id, in row order.
    const Config* find (const std::string& id) const;

    std::vector<std::unique_ptr<Config>> configs;
    // Complete indexes; under a repeated key the later object is indexed.
    std::unordered_map<std::string, Config*> byId;
    std::unordered_map<int, Config*> byHash;
};
} // namespace config

void applyConfigToComponent (juce::Component& component, const Attribute& row);
void applyConfigInfoToComponent (juce::Component& component, const config::Config* config);
} // namespace tsy
