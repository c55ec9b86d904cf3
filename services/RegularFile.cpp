#include "services/RegularFile.h"

#include <functional>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tsy
{
namespace
{
// An open descriptor, closed when it goes.
struct RegularFileHandle
{
   #if JUCE_WINDOWS
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~RegularFileHandle() { if (handle != INVALID_HANDLE_VALUE) ::CloseHandle (handle); }
    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }
   #else
    int descriptor = -1;
    ~RegularFileHandle() { if (descriptor >= 0) ::close (descriptor); }
    bool isOpen() const { return descriptor >= 0; }
   #endif
};

// Up to size bytes at dest; the count read, 0 at the end, -1 on an error.
juce::int64 readRegularFileChunk (RegularFileHandle& file, char* dest, size_t size)
{
   #if JUCE_WINDOWS
    DWORD got = 0;
    const auto ask = (DWORD) std::min (size, (size_t) (1u << 30));
    return ::ReadFile (file.handle, dest, ask, &got, nullptr) ? (juce::int64) got : -1;
   #else
    for (;;)
    {
        const auto got = ::read (file.descriptor, dest, size);
        if (got >= 0 || errno != EINTR)
            return (juce::int64) got;
    }
   #endif
}
} // namespace

namespace
{
// Reads into storage that resize makes n bytes long, keeping what it holds,
// and returns the start of.
juce::String readRegularFileInto (const juce::File& file, size_t maxBytes, bool* tooLarge, const std::function<char* (size_t)>& resize)
{
    bool refusedForSize = false;
    if (tooLarge == nullptr)
        tooLarge = &refusedForSize;
    *tooLarge = false;
    RegularFileHandle handle;
    juce::int64 size = 0;

   #if JUCE_WINDOWS
    handle.handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (! handle.isOpen())
        return "cannot be opened";
    BY_HANDLE_FILE_INFORMATION info {};
    if (::GetFileType (handle.handle) != FILE_TYPE_DISK || ! ::GetFileInformationByHandle (handle.handle, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "not a regular file";
    size = ((juce::int64) info.nFileSizeHigh << 32) | (juce::int64) info.nFileSizeLow;
   #else
    // Without O_NONBLOCK, opening a pipe waits for a writer.
    handle.descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (! handle.isOpen())
        return errno == ENOENT ? "not found" : "cannot be opened";
    struct stat info;
    if (::fstat (handle.descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        return "not a regular file";
    size = (juce::int64) info.st_size;
   #endif

    const auto tooLargeFault = [&]
    {
        *tooLarge = true;
        return "larger than " + juce::String ((juce::int64) maxBytes) + " bytes";
    };
    if (size < 0 || (juce::uint64) size > (juce::uint64) maxBytes)
        return tooLargeFault();

    // One byte beyond the size tells a file that grew since it was measured.
    size_t capacity = (size_t) size + 1;
    auto* bytes = resize (capacity);
    size_t filled = 0;
    for (;;)
    {
        if (filled == capacity)
        {
            if (filled > maxBytes)
                return tooLargeFault();
            capacity = std::min (maxBytes + 1, filled * 2);
            bytes = resize (capacity);
        }
        const auto got = readRegularFileChunk (handle, bytes + filled, capacity - filled);
        if (got < 0)
            return "cannot be read";
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    if (filled > maxBytes)
        return tooLargeFault();

    resize (filled);
    return {};
}

// The whole file into out, which is empty when it cannot be read; resize
// (bytes, n) makes bytes n long, keeping what they hold, and returns their start.
template <typename Bytes, typename Resize>
juce::String readRegularFileAs (const juce::File& file, size_t maxBytes, Bytes& out, bool* tooLarge, Resize&& resize)
{
    out = Bytes();
    Bytes bytes;
    auto fault = readRegularFileInto (file, maxBytes, tooLarge, [&bytes, &resize] (size_t n) { return resize (bytes, n); });
    if (fault.isEmpty())
        std::swap (out, bytes);
    return fault;
}
} // namespace

juce::String readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, bool* tooLarge)
{
    return readRegularFileAs (file, maxBytes, out, tooLarge, [] (juce::MemoryBlock& bytes, size_t n) {
        bytes.setSize (n, false);
        return static_cast<char*> (bytes.getData());
    });
}

juce::String readRegularFile (const juce::File& file, size_t maxBytes, PageBytes& out, bool* tooLarge)
{
    return readRegularFileAs (file, maxBytes, out, tooLarge, [] (PageBytes& bytes, size_t n) {
        bytes.resize (n);
        return bytes.data();
    });
}

bool HeldFile::create (const juce::File& file)
{
    release();
    const auto path = file.getFullPathName();
   #if JUCE_WINDOWS
    // Shared for reading and writing, so that the owner's own appends open,
    // but not for deleting.
    const auto made = ::CreateFileW (path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return false;
    handle = made;
    return true;
   #else
    // A deleter that opened the new file before the lock was taken may have
    // deleted it since: the name is free again, and is made once more.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;

        // Waits only while a deleter holds the file, for the time of one deletion.
        while (::flock (descriptor, LOCK_SH) != 0)
            if (errno != EINTR)
                return true; // no locks here: made, but unmarked

        struct stat info;
        if (::fstat (descriptor, &info) != 0 || info.st_nlink > 0)
            return true;
        release();
    }
    return false;
   #endif
}

void HeldFile::release()
{
   #if JUCE_WINDOWS
    if (handle != nullptr)
        ::CloseHandle (handle);
    handle = nullptr;
   #else
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
   #endif
}

Deletion deleteFileUnlessHeld (const juce::File& file)
{
   #if JUCE_WINDOWS
    if (::DeleteFileW (file.getFullPathName().toWideCharPointer()))
        return Deletion::deleted;
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? Deletion::held : Deletion::failed;
   #else
    // Held exclusively while it is deleted, so that no holder can take it in
    // between. A file that cannot be opened or locked is deleted as before.
    RegularFileHandle probe;
    probe.descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe.isOpen() && ::flock (probe.descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Deletion::held;
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0 ? Deletion::deleted : Deletion::failed;
   #endif
}
} // namespace tsy
