#pragma once

namespace tsy
{
// The product's constant texts. A null text reads as empty.
struct ProductInfo
{
    const char* productName = nullptr;
    const char* version = nullptr;
    const char* description = nullptr;
    const char* companyName = nullptr;
    const char* webAddress = nullptr;
    const char* contactEmail = nullptr;
    const char* downloadBaseAddress = nullptr;
    const char* extraText = nullptr;
};
} // namespace tsy
