// Failures as Win32 error codes; NT status codes become Win32 codes on their way out of the native calls.
#include "platform/windows/internal.h"

#include <cerrno>

namespace platform
{

// Translates between the calling thread's Win32 last-error value, the portable ErrorKind that
// shared code branches on, and readable text. An ErrorCode here is the Win32 number itself, so
// storing or reading one is only a cast. Shared code such as TreeCursor raises a failure by kind,
// through CodeFor and SetLastFailure, and KindOf turns it back into that kind. The value is one
// slot per thread, so it has to be read before another system call overwrites it.
ErrorCode LastError()
{
    return static_cast<ErrorCode>(GetLastError());
}

void SetLastFailure(ErrorCode code)
{
    SetLastError(static_cast<DWORD>(code));
}

// Folds many codes into one kind; a code not listed is Other. Moving a code changes behaviour
// elsewhere: TreeCursor::Enter closes a folder and tries again on OutOfHandles alone.
ErrorKind KindOf(ErrorCode code)
{
    switch (static_cast<DWORD>(code))
    {
    case ERROR_SUCCESS:
        return ErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
        return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return ErrorKind::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return ErrorKind::AccessDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
        return ErrorKind::OutOfHandles;
    case ERROR_FILE_INVALID:
        return ErrorKind::Replaced;
    case ERROR_INVALID_TIME:
    case ERROR_ARITHMETIC_OVERFLOW:
        return ErrorKind::TimeOutOfRange;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return ErrorKind::NotSupported;
    case ERROR_LOCK_VIOLATION:
        return ErrorKind::WouldBlock;
    case ERROR_INVALID_HANDLE:
        return ErrorKind::BadHandle;
    case ERROR_INVALID_PARAMETER:
    case ERROR_REPARSE_POINT_ENCOUNTERED:
        return ErrorKind::Invalid;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
        return ErrorKind::Io;
    default:
        return ErrorKind::Other;
    }
}

// Picks a code that KindOf maps back to the same kind: Replaced becomes ERROR_FILE_INVALID, which
// reads as Replaced again. Other is the exception: it shares ERROR_IO_DEVICE with Io and comes
// back as Io.
ErrorCode CodeFor(ErrorKind kind)
{
    switch (kind)
    {
    case ErrorKind::None:
        return ERROR_SUCCESS;
    case ErrorKind::NotFound:
        return ERROR_FILE_NOT_FOUND;
    case ErrorKind::Exists:
        return ERROR_FILE_EXISTS;
    case ErrorKind::AccessDenied:
        return ERROR_ACCESS_DENIED;
    case ErrorKind::OutOfHandles:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ErrorKind::Replaced:
        return ERROR_FILE_INVALID;
    case ErrorKind::TimeOutOfRange:
        return ERROR_INVALID_TIME;
    case ErrorKind::NotSupported:
        return ERROR_NOT_SUPPORTED;
    case ErrorKind::WouldBlock:
        return ERROR_LOCK_VIOLATION;
    case ErrorKind::BadHandle:
        return ERROR_INVALID_HANDLE;
    case ErrorKind::Invalid:
        return ERROR_INVALID_PARAMETER;
    case ErrorKind::Io:
    case ErrorKind::Other:
        break;
    }
    return ERROR_IO_DEVICE;
}

// Maps an errno value. ENOSPC, EPIPE, ENOMEM and EFBIG keep codes of their own for the sake of
// DescribeError's text, though KindOf calls them Other.
ErrorCode FromRuntimeError(int value)
{
    switch (value)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EIO:
    default:
        return ERROR_IO_DEVICE;
    }
}

wxString DescribeError(ErrorCode code)
{
    wchar_t* buffer = nullptr;
    // IGNORE_INSERTS is needed because some system texts hold placeholders such as %1 and no
    // arguments are passed for them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || !buffer)
        return wxString::Format("error %d", code);
    // System texts usually end in a line break, which would split a message they are put into.
    size_t length = n;
    while (length > 0 &&
           (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
        --length;
    // Copied first, since the system's buffer is gone after LocalFree.
    wxString message(buffer, length);
    LocalFree(buffer);
    return message;
}

} // namespace platform
