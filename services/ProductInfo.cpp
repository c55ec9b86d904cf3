/*
 * Builds the product's texts on the first call and returns that same instance ever after, its
 * download address coming from the environment or a default.
 */
#include "services/ProductInfo.h"

#include <cstdlib>
#include <string>

namespace trv
{
namespace
{
std::string readDownloadBase()
{
    const char* fromEnvironment = std::getenv (downloadBaseVariable);
    // A variable set to nothing counts as unset, so back() below never meets an empty string.
    std::string base = fromEnvironment != nullptr && *fromEnvironment != 0 ? fromEnvironment
                                                                           : "https://downloads.example.com/Travulon/";
    if (base.back() != '/')
        base += '/';
    return base;
}
} // namespace

const tsy::ProductInfo& getProductInfo()
{
    // Static and built before info, which keeps only a pointer into this string.
    static const std::string downloadBase = readDownloadBase();
    static const tsy::ProductInfo info {
        "Travulon",
        "0.9.0",
        "Pan modulator.",
        "Brenlow",
        "Copyright (c) 2026 Brenlow. All rights reserved.",
        "https://www.example.com/",
        "contact@example.com",
        downloadBase.c_str(),
        "",
    };
    return info;
}
} // namespace trv
