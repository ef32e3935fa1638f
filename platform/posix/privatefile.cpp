// The open files of the private folder: plain descriptor calls, retried where a signal cut them short.
#include "platform/privatefolder.h"

#include "platform/posix/internal.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform
{

// Owns one descriptor, held in m_native, and closes it when the object goes; a move hands it over
// and leaves the source with kNone, so it is not closed twice. Failure is reported by false, -1 or
// a time not marked valid, with errno left for the caller, which is why Close restores it. Write
// and ReadAll move the file's own position, while ReadRange leaves it alone.
PrivateFile::~PrivateFile()
{
    Close();
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : m_native(other.m_native)
{
    other.m_native = kNone;
}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept
{
    // Without this test a self-move would close the file and lose it.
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
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(static_cast<int>(m_native), p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
        {
            // Nothing written and no error named: the file system has no room.
            errno = ENOSPC;
            return false;
        }
        // A write may take less than asked: if 60 of 100 bytes went, 40 remain. After a later
        // failure the part already written stays in the file.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// On a read error data keeps the part read so far, unlike ReadRange, which empties it.
bool PrivateFile::ReadAll(std::string& data)
{
    data.clear();
    const int fd = static_cast<int>(m_native);
    if (lseek(fd, 0, SEEK_SET) != 0)
        return false;
    char buffer[1 << 16];
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        data.append(buffer, static_cast<size_t>(n));
    }
}

bool PrivateFile::ReadRange(uint64_t offset, size_t size, std::string& data)
{
    data.assign(size, '\0');
    size_t got = 0;
    while (got < size)
    {
        const ssize_t n =
            pread(static_cast<int>(m_native), &data[got], size - got, static_cast<off_t>(offset + got));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            data.clear();
            return false;
        }
        // End of file is no failure: 20 bytes asked for at offset 90 of a 100-byte file give 10
        // bytes and true.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return true;
}

bool PrivateFile::Sync()
{
    return fdatasync(static_cast<int>(m_native)) == 0;
}

bool PrivateFile::Lock(bool exclusive, bool wait)
{
    // Without wait, a conflicting lock held elsewhere fails at once with EWOULDBLOCK. The lock
    // belongs to the open file and goes when its last descriptor is closed.
    const int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    while (flock(static_cast<int>(m_native), op) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

int64_t PrivateFile::Size() const
{
    struct stat st;
    return fstat(static_cast<int>(m_native), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

FileTime PrivateFile::Modified() const
{
    struct stat st;
    FileTime t;
    if (fstat(static_cast<int>(m_native), &st) != 0)
        return t;
    t.sec = st.st_mtim.tv_sec;
    t.nsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
    t.valid = true;
    return t;
}

void PrivateFile::Close()
{
    if (m_native == kNone)
        return;
    // The failure a caller is about to read stays as it was.
    const int error = errno;
    close(static_cast<int>(m_native));
    m_native = kNone;
    errno = error;
}

} // namespace platform
