// Failures of the platform layer's calls, as the platform itself reports them: a code of its own (errno on
// Linux, a Win32 error on Windows) whose message the platform gives, and the few kinds of failure that the
// program above acts on.
#pragma once

#include <wx/string.h>

namespace platform
{

/// The platform's own code for a failure (errno on Linux, a Win32 error code on Windows); 0 is none. Its
/// message comes from DescribeError, or from wxLogSysError, which asks the platform the same way.
using ErrorCode = int;

/// The failures the program tells apart; every other code is Other and is only shown.
enum class ErrorKind
{
    None,           ///< no failure (code 0)
    Other,          ///< shown with its message, not acted on
    NotFound,       ///< the file or a folder on its path is missing
    Exists,         ///< the name is taken
    AccessDenied,   ///< no right to do it
    OutOfHandles,   ///< the process or the system has no descriptor or handle left
    Replaced,       ///< another file is at the name by now than the one looked at
    TimeOutOfRange, ///< a time the file system cannot keep
    NotSupported,   ///< the file system cannot do it
    WouldBlock,     ///< a lock is held elsewhere and the call was not to wait
    BadHandle,      ///< the file or folder is not open
    Invalid,        ///< a value or an object of a kind the call does not take
    Io              ///< the device failed
};

/// The code of the calling thread's last failed platform call (a call that succeeds may leave it as it
/// was, so read it only right after a failure).
ErrorCode LastError();
/// Sets the calling thread's last failure, for a caller that passes one on after cleaning up.
void SetLastFailure(ErrorCode code);
/// The kind of failure `code` is.
ErrorKind KindOf(ErrorCode code);
/// The platform's code for a failure of `kind`, for failures the program decides itself (Other gives the
/// platform's code for a generic failure).
ErrorCode CodeFor(ErrorKind kind);
/// The platform's code for an errno value of the C runtime (its stream functions set one): the same value
/// on Linux.
ErrorCode FromRuntimeError(int value);
/// The platform's own message for `code`, in the user's language where the platform has one.
wxString DescribeError(ErrorCode code);

/// LastError, or the code for `fallback` when the last call left none.
inline ErrorCode LastErrorOr(ErrorKind fallback)
{
    const ErrorCode code = LastError();
    return code != 0 ? code : CodeFor(fallback);
}

} // namespace platform
