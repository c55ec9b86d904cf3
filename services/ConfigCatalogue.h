#pragma once

#include <array>
#include <cstdint>

namespace tsy
{
// One row of the control catalogue: everything the editor and the preset
// library know about one control, parameter or setting. A row built without
// some or all of its fields has those texts empty and those numbers 0.
struct Attribute
{
    std::uint64_t number = 0;
    const char* key = "";          // widget name, parameter ID and registry id
    const char* label = "";
    const char* defaultText = "";
    std::uint32_t kind = 0;        // 1 control, 2 parameter, 32 setting; bits 4 and 8 pick a control's mode
    std::uint32_t flag = 0;        // carried into ConfigInfo::extra
    const char* group = "";
    const char* onIcon = "";       // resource name shown in a toggle's "on" state
    const char* icon = "";
    const char* tooltip = "";
    const char* disabledText = "";

    // A text of a row, empty for a null pointer that a row written by hand
    // may still carry.
    static const char* text (const char* t) noexcept { return t != nullptr ? t : ""; }
};

namespace attributeKind
{
    constexpr std::uint32_t control = 1;
    constexpr std::uint32_t parameter = 2;
    constexpr std::uint32_t modeOne = 4;
    constexpr std::uint32_t modeTwo = 8;
    constexpr std::uint32_t setting = 32;
} // namespace attributeKind

// The one place where the texts of every control and parameter live. Two keys
// appear twice with identical rows; the registry keeps an object for each row.
extern const std::array<Attribute, 70> ConfigCatalogue;
} // namespace tsy
