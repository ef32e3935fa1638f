// Failures as errno values.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform
{

// Carries failures as plain errno values and translates between them and the system-independent
// ErrorKind. KindOf folds several codes into one kind while CodeFor picks a single code per kind,
// so a round trip can change the code: EPERM becomes AccessDenied and comes back as EACCES.
// LastError must run before another call overwrites errno.
ErrorCode LastError()
{
    return errno;
}

void SetLastFailure(ErrorCode code)
{
    errno = code;
}

ErrorKind KindOf(ErrorCode code)
{
    switch (code)
    {
    case 0:
        return ErrorKind::None;
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::Exists;
    case EACCES:
    case EPERM:
        return ErrorKind::AccessDenied;
    case EMFILE:
    case ENFILE:
        return ErrorKind::OutOfHandles;
    // FileHandle sets ESTALE when the name now leads to a different device and inode than before.
    case ESTALE:
        return ErrorKind::Replaced;
    case EOVERFLOW:
        return ErrorKind::TimeOutOfRange;
    // Where both names share one number, as on Linux, a second case label would not compile.
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return ErrorKind::NotSupported;
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
        return ErrorKind::WouldBlock;
    case EBADF:
        return ErrorKind::BadHandle;
    case EINVAL:
        return ErrorKind::Invalid;
    case EIO:
        return ErrorKind::Io;
    default:
        return ErrorKind::Other;
    }
}

ErrorCode CodeFor(ErrorKind kind)
{
    switch (kind)
    {
    case ErrorKind::None:
        return 0;
    case ErrorKind::NotFound:
        return ENOENT;
    case ErrorKind::Exists:
        return EEXIST;
    case ErrorKind::AccessDenied:
        return EACCES;
    case ErrorKind::OutOfHandles:
        return EMFILE;
    case ErrorKind::Replaced:
        return ESTALE;
    case ErrorKind::TimeOutOfRange:
        return EOVERFLOW;
    case ErrorKind::NotSupported:
        return EOPNOTSUPP;
    case ErrorKind::WouldBlock:
        return EWOULDBLOCK;
    case ErrorKind::BadHandle:
        return EBADF;
    case ErrorKind::Invalid:
        return EINVAL;
    case ErrorKind::Io:
    // Other has no errno of its own, so it turns into EIO and KindOf then reads it as Io.
    case ErrorKind::Other:
        break;
    }
    return EIO;
}

ErrorCode FromRuntimeError(int value)
{
    return value;
}

wxString DescribeError(ErrorCode code)
{
    char buffer[256];
    // The GNU strerror_r returns the message, which need not be in the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    // The message may lie in the local buffer, so it is copied into the wxString before returning.
    return wxString::FromUTF8(message);
}

} // namespace platform
