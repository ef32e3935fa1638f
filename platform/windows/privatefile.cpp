// The open files of the private folder: WriteFile, ReadFile, FlushFileBuffers, LockFileEx on a byte far
// past the data, GetFileSizeEx, GetFileTime.
#include "platform/privatefolder.h"

#include "platform/windows/internal.h"

#include <algorithm>
#include <string>

namespace platform
{
using windows::AsHandle;

namespace
{
// Owns one native file handle, hands it over by move and closes it on destruction. Writing,
// reading, syncing, locking and the queries first pass CheckOpen, so a closed or moved-from object
// fails without reaching the system. Failures show in the return value, with the reason left in
// the thread's last error.
constexpr DWORD kChunk = 1u << 30;

/// False with ERROR_INVALID_HANDLE for a handle that is not open (INVALID_HANDLE_VALUE would name this
/// process to some calls).
bool CheckOpen(const PrivateFile& file)
{
    if (file.IsOpen())
        return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}
} // namespace

PrivateFile::~PrivateFile()
{
    Close();
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : m_native(other.m_native)
{
    // The source gives up the handle, or both destructors would close it.
    other.m_native = kNone;
}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_native = other.m_native;
        other.m_native = kNone;
    }
    return *this;
}

bool PrivateFile::Write(const void* data, size_t size)
{
    if (!CheckOpen(*this))
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so a larger size is split: 5 GiB goes out as five 1 GiB
        // writes if each is written whole.
        const DWORD n = static_cast<DWORD>(std::min<size_t>(size, kChunk));
        if (!WriteFile(AsHandle(m_native), p, n, &written, nullptr))
            return false;
        // A success that wrote nothing would repeat this loop forever, so it ends as a failure.
        if (written == 0)
        {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

bool PrivateFile::ReadAll(std::string& data)
{
    data.clear();
    if (!CheckOpen(*this))
        return false;
    LARGE_INTEGER start;
    start.QuadPart = 0;
    // Earlier calls may have moved the file position; without the rewind only the rest would be
    // read.
    if (!SetFilePointerEx(AsHandle(m_native), start, nullptr, FILE_BEGIN))
        return false;
    char buffer[1 << 16];
    for (;;)
    {
        DWORD n = 0;
        if (!ReadFile(AsHandle(m_native), buffer, sizeof buffer, &n, nullptr))
        {
            if (GetLastError() == ERROR_HANDLE_EOF)
                return true;
            // A failed read leaves no partial contents behind.
            data.clear();
            return false;
        }
        if (n == 0)
            return true;
        data.append(buffer, n);
    }
}

bool PrivateFile::ReadRange(uint64_t offset, size_t size, std::string& data)
{
    data.clear();
    if (!CheckOpen(*this))
        return false;
    data.assign(size, '\0');
    size_t got = 0;
    while (got < size)
    {
        OVERLAPPED at = {};
        const uint64_t where = offset + got;
        // The 64-bit position is split in two: 0x100000005 gives Offset 5 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD n = 0;
        if (!ReadFile(AsHandle(m_native), &data[got],
                      static_cast<DWORD>(std::min<size_t>(size - got, kChunk)), &n, &at))
        {
            // Reading at an explicit offset at or past the end fails with this code, which here
            // just ends the range.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            data.clear();
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    // A short range still succeeds: 100 bytes asked at offset 950 of a 1000-byte file give 50, so
    // callers must check the size.
    data.resize(got);
    return true;
}

bool PrivateFile::Sync()
{
    return CheckOpen(*this) && FlushFileBuffers(AsHandle(m_native));
}

bool PrivateFile::Lock(bool exclusive, bool wait)
{
    return CheckOpen(*this) && windows::LockHandle(AsHandle(m_native), exclusive, wait);
}

int64_t PrivateFile::Size() const
{
    LARGE_INTEGER size;
    // Failure is -1 because 0 is the size of an empty file.
    if (!CheckOpen(*this) || !GetFileSizeEx(AsHandle(m_native), &size))
        return -1;
    return size.QuadPart;
}

FileTime PrivateFile::Modified() const
{
    FILETIME written;
    if (!CheckOpen(*this) || !GetFileTime(AsHandle(m_native), nullptr, nullptr, &written))
        return FileTime();
    return windows::FromFileTime(written);
}

void PrivateFile::Close()
{
    if (m_native == kNone)
        return;
    // The failure a caller is about to read stays as it was; the lock goes with the handle.
    const DWORD error = GetLastError();
    CloseHandle(AsHandle(m_native));
    // Makes a second Close, such as the destructor's, do nothing.
    m_native = kNone;
    SetLastError(error);
}

} // namespace platform
