/*
 * Checks how company, product and subfolder names become folder paths, where the application data
 * and documents roots lie, and what the product's own texts contain. Path building is tested first
 * by itself, then below a temporary home, where asking for a folder must not create it.
 */
#include <gtest/gtest.h>

#include "services/ApplicationFolders.h"
#include "TemporaryHome.h"

namespace
{
struct SubPathCase
{
    const char* company;
    const char* product;
    const char* subFolder;
    // False turns blanks into underscores, in the subfolder as well as in the names.
    bool keepBlanks;
    const char* expected;
};

TEST (ApplicationFolders, SubPathJoinsCompanyProductAndSubFolder)
{
    // Only blanks are replaced; hyphens, dots and underscores stay. A null company counts as empty
    // but keeps its separator, hence "/Travulon".
    const SubPathCase cases[] = {
        { "Brenlow", "Travulon", "log", false, "Brenlow/Travulon/log" },
        { "Brenlow", "Travulon", "", false, "Brenlow/Travulon" },
        { "Alpha Beta", "Gamma Delta", "log", false, "Alpha_Beta/Gamma_Delta/log" },
        { "Alpha Beta", "Gamma Delta", "log", true, "Alpha Beta/Gamma Delta/log" },
        { "Alpha Beta", "Gamma Delta", "My Presets", false, "Alpha_Beta/Gamma_Delta/My_Presets" },
        { "A-b.c", "P_q", "x y", true, "A-b.c/P_q/x y" },
        { nullptr, "Travulon", "", false, "/Travulon" },
    };

    for (const auto& c : cases)
    {
        tsy::ProductInfo info;
        info.companyName = c.company;
        info.productName = c.product;
        EXPECT_EQ (tsy::getProductSubPath (info, c.subFolder, c.keepBlanks), juce::String (c.expected))
            << c.company << " / " << c.product << " / " << c.subFolder;
    }
}

TEST (ApplicationFolders, RootsComeFromTheUserProfileAndNothingIsCreated)
{
    // Must exist before the folders are requested, as the expected paths lie below it.
    testing_support::TemporaryHome home;
    tsy::ProductInfo info;
    info.companyName = "Alpha Beta";
    info.productName = "Gamma";

    const auto appData = tsy::getAppDataFolder (info, "log");
    const auto documents = tsy::getDocumentsFolder (info, "Presets");

    // The same company gives "Alpha_Beta" under the application data but keeps its blank under the
    // documents.
    EXPECT_EQ (appData, home.getFolder().getChildFile (".config/Alpha_Beta/Gamma/log"));
    EXPECT_EQ (documents, home.getFolder().getChildFile ("Documents/Alpha Beta/Gamma/Presets"));
    EXPECT_EQ (tsy::getAppDataFolder (info, ""), home.getFolder().getChildFile (".config/Alpha_Beta/Gamma"));
    EXPECT_EQ (tsy::getAppDataFolder (info, "log"), appData);

    // Searches the whole home for files and folders, so even an empty parent folder would be
    // found.
    juce::Array<juce::File> created;
    home.getFolder().findChildFiles (created, juce::File::findFilesAndDirectories, true);
    EXPECT_TRUE (created.isEmpty());
}

TEST (ProductInfo, ProductTextsAreCompleteAndDownloadBaseIsTheProductFolder)
{
    const auto& info = trv::getProductInfo();
    EXPECT_EQ (tsy::ProductInfo::text (info.productName), "Travulon");
    EXPECT_EQ (tsy::ProductInfo::text (info.version), "0.9.0");
    EXPECT_EQ (tsy::ProductInfo::text (info.description), "Pan modulator.");
    EXPECT_EQ (tsy::ProductInfo::text (info.companyName), "Brenlow");
    EXPECT_TRUE (tsy::ProductInfo::text (info.legalLine).isNotEmpty());
    EXPECT_TRUE (tsy::ProductInfo::text (info.webAddress).startsWith ("https://"));
    EXPECT_TRUE (tsy::ProductInfo::text (info.contactEmail).contains ("@"));
    EXPECT_TRUE (tsy::ProductInfo::text (info.extraText).isEmpty());

    const auto download = tsy::ProductInfo::text (info.downloadBaseAddress);
    EXPECT_TRUE (download.endsWith ("/"));
    // The environment variable can replace the download base, so the product folder is expected
    // only when it is unset.
    if (std::getenv (trv::downloadBaseVariable) == nullptr)
        EXPECT_TRUE (download.endsWith ("/Travulon/"));

    // An unset text reads as an empty string, so callers need no null check.
    EXPECT_EQ (tsy::ProductInfo::text (nullptr), juce::String());
}
} // namespace
