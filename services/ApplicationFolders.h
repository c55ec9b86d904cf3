#pragma once

#include <juce_core/juce_core.h>

#include "services/ProductInfo.h"

namespace tsy
{
// Folders of a product below the user's profile: "<company>/<product>[/<subFolder>]".
// These only compute paths; creating the folders is the caller's business.

// The relative path; unless keepBlanks is set every blank becomes "_".
juce::String getProductSubPath (const ProductInfo& info, const juce::String& subFolder, bool keepBlanks);

// Below the application-data root, blanks replaced: files the product manages itself.
juce::File getAppDataFolder (const ProductInfo& info, const juce::String& subFolder);

// Below the documents root, blanks kept: files the user manages.
juce::File getDocumentsFolder (const ProductInfo& info, const juce::String& subFolder);
} // namespace tsy
