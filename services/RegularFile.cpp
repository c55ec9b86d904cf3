#include "services/RegularFile.h"

#if JUCE_WINDOWS
 #include <filesystem>
#else
 #include <sys/stat.h>
#endif

namespace tsy
{
juce::int64 regularFileSize (const juce::File& file)
{
   #if JUCE_WINDOWS
    std::error_code error;
    const std::filesystem::path fsPath (file.getFullPathName().toWideCharPointer());
    if (! std::filesystem::is_regular_file (fsPath, error))
        return -1;
    const auto size = std::filesystem::file_size (fsPath, error);
    return error ? -1 : (juce::int64) size;
   #else
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;
    return (juce::int64) info.st_size;
   #endif
}
} // namespace tsy
