// Opening a file relative to an open folder (NtCreateFile with the folder as root, reparse points opened
// themselves), the lock byte of LockFileEx, and the text and time conversions these files share.
#include "platform/windows/internal.h"

#include <winternl.h>

#include <string>

namespace platform
{
namespace windows
{
namespace
{
using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

/// ntdll's calls, looked up once (ntdll is in every process; no import library needed).
struct NtCalls
{
    NtCreateFileFn create = nullptr;
    RtlNtStatusToDosErrorFn toDosError = nullptr;

    // A pointer stays null when ntdll or the export is not found. OpenRelative tests both before
    // it calls either.
    NtCalls()
    {
        if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
        {
            // The cast goes through void (*)() because GCC's function-type cast warning takes that
            // type as matching every other.
            create = reinterpret_cast<NtCreateFileFn>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateFile")));
            toDosError = reinterpret_cast<RtlNtStatusToDosErrorFn>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
    }
};

const NtCalls& Nt()
{
    // A function-local static is built on the first call, and C++ makes that safe when several
    // threads arrive together.
    static const NtCalls calls;
    return calls;
}
} // namespace

std::wstring Wide(const std::string& bytes)
{
    return FromStoredName(bytes);
}

std::string Narrow(const wchar_t* text, size_t length)
{
    return ToStoredName(NativeString(text, length));
}

FileTime FromFileTime(const FILETIME& ft)
{
    // The high word is widened to 64 bits before the shift, since shifting a 32-bit DWORD by 32 is
    // undefined. The subtraction moves the zero point from 1601 to 1970, so earlier instants
    // become negative.
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
        116444736000000000ll;
    FileTime t;
    t.sec = ticks / 10000000;
    int64_t rest = ticks % 10000000;
    // Division in C++ truncates towards zero, so an instant before 1970 leaves a negative rest.
    // Ticks of -1 give sec 0 and rest -1, which become sec -1 and rest 9999999, thus nsec
    // 999999900; nsec is never negative.
    if (rest < 0)
    {
        rest += 10000000;
        --t.sec;
    }
    t.nsec = static_cast<int32_t>(rest * 100);
    t.valid = true;
    return t;
}

bool IsPlainName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // The length 4 is passed because the set itself holds a NUL; without it the string would end
    // before that character.
    return name.find_first_of(std::wstring(L"\\/:\0", 4)) == std::wstring::npos;
}

HANDLE OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security)
{
    // UNICODE_STRING counts bytes in a USHORT: 32767 characters are 65534 bytes and fit, while
    // 32768 would wrap to 0.
    if (!IsPlainName(name) || name.size() > 32767)
    {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const NtCalls& nt = Nt();
    if (!nt.create || !nt.toDosError)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    // The buffer is borrowed from `name`, not copied. Lengths are in bytes and no terminator is
    // counted.
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, security);
    IO_STATUS_BLOCK status = {};
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Synchronous I/O requires SYNCHRONIZE in the access mask, so it is added here whatever the
    // caller asked for.
    const NTSTATUS result =
        nt.create(&handle, access | SYNCHRONIZE, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                  disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    // Errors and warnings are the negative NTSTATUS values; success and informational codes are
    // not.
    if (result < 0)
    {
        SetLastError(nt.toDosError(result));
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool LockHandle(HANDLE file, bool exclusive, bool wait)
{
    // LockFileEx takes the start of the range from the OVERLAPPED even for a synchronous handle.
    // For 1 << 62 the low half is 0 and the high half is 0x40000000.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(kLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

void UnlockHandle(HANDLE file)
{
    // The range must be exactly the one LockHandle took, one byte at kLockOffset, as Windows does
    // not release part of a lock or a different range.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(kLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    UnlockFileEx(file, 0, 1, 0, &at);
}

} // namespace windows
} // namespace platform
