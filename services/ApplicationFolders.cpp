/*
 * Joins company, product and an optional subfolder into a relative path and resolves it below the
 * user's application-data or documents folder.
 */
#include "services/ApplicationFolders.h"

namespace tsy
{
juce::String getProductSubPath (const ProductInfo& info, const juce::String& subFolder, bool keepBlanks)
{
    auto path = ProductInfo::text (info.companyName) + "/" + ProductInfo::text (info.productName);
    if (subFolder.isNotEmpty())
        path << "/" << subFolder;
    // The replacement covers the whole joined path, subfolder included: "My Co/My App/My Sets"
    // becomes "My_Co/My_App/My_Sets".
    return keepBlanks ? path : path.replaceCharacter (' ', '_');
}

juce::File getAppDataFolder (const ProductInfo& info, const juce::String& subFolder)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (getProductSubPath (info, subFolder, false));
}

juce::File getDocumentsFolder (const ProductInfo& info, const juce::String& subFolder)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (getProductSubPath (info, subFolder, true));
}
} // namespace tsy
