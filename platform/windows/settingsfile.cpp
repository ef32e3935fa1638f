// The settings file's save on Windows: LockFileEx on a lock file beside it, a new file written, flushed
// (FlushFileBuffers) and put in the file's place with ReplaceFileW, which keeps the old file's owner,
// security and attributes, or with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) where
// there was none.
#include "platform/settingsfile.h"

#include <wx/stdpaths.h>

#include "platform/process.h"
#include "platform/windows/internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform
{
using windows::AsHandle;
using windows::AsNative;

namespace
{
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring WideOf(const wxString& text)
{
    return std::wstring(text.wc_str(), text.length());
}

/// The final path of what `path` names, links and junctions resolved; `path` itself when it names nothing.
wxString Resolve(const wxString& path)
{
    HANDLE file = CreateFileW(WideOf(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;)
    {
        length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < buffer.size())
            break;
        buffer.resize(length + 1);
    }
    CloseHandle(file);
    if (length == 0)
        return path;
    std::wstring resolved(buffer.data(), length);
    // "\\?\C:\..." and "\\?\UNC\server\..." become the usual forms again where they are short enough.
    if (resolved.size() < MAX_PATH + 8)
    {
        if (resolved.compare(0, 8, L"\\\\?\\UNC\\") == 0)
            resolved = L"\\\\" + resolved.substr(8);
        else if (resolved.compare(0, 4, L"\\\\?\\") == 0)
            resolved = resolved.substr(4);
    }
    return wxString(resolved.c_str(), resolved.size());
}

} // namespace

SettingsFile::SettingsFile(const wxString& path, unsigned nWaitMs)
{
    m_path = Resolve(path);
    // A folder cannot be locked with LockFileEx: the lock is on a file of its own beside the settings, kept
    // (removing it would let a third instance lock a file the second one no longer sees).
    HANDLE file = CreateFileW((WideOf(m_path) + L".lock").c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    m_folder = AsNative(file);
    const ULONGLONG end = GetTickCount64() + nWaitMs;
    while (!windows::LockHandle(file, true, false))
    {
        if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() > end)
            return;
        Sleep(10);
    }
    m_bLocked = true;
}

SettingsFile::~SettingsFile()
{
    if (m_folder != -1)
        CloseHandle(AsHandle(m_folder)); // gives up the lock
}

SettingsFile::State SettingsFile::Look() const
{
    const std::wstring target = WideOf(m_path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return State::Missing;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
        return State::NotRegular;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return State::ReadOnly;
    // Whoever could not write into the file does not replace it either (opening it to write changes nothing).
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? State::ReadOnly : State::Writable;
    CloseHandle(file);
    return State::Writable;
}

bool SettingsFile::CanRead(ErrorCode& error) const
{
    HANDLE file =
        CreateFileW(WideOf(m_path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return true;
        error = static_cast<ErrorCode>(code);
        return false;
    }
    CloseHandle(file);
    return true;
}

bool SettingsFile::Replace(const std::string& bytes, ErrorCode& error)
{
    const std::wstring target = WideOf(m_path);
    const size_t separator = target.find_last_of(L"\\/");
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
    const std::wstring name = separator == std::wstring::npos ? target : target.substr(separator + 1);
    const bool bExists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;

    // A new file beside the settings, hidden, under a name nobody else has (made with CREATE_NEW).
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt)
    {
        temp =
            folder + L"." + name + L"." + std::to_wstring(GetProcessId()) + L"-" + std::to_wstring(attempt);
        file =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        error = static_cast<ErrorCode>(GetLastError());
        return false;
    }
    auto failAndRemove = [&](DWORD code, bool bOpen)
    {
        if (bOpen)
            CloseHandle(file);
        DeleteFileW(temp.c_str());
        error = static_cast<ErrorCode>(code);
        return false;
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0)
    {
        DWORD written = 0;
        if (!WriteFile(file, p, static_cast<DWORD>(std::min<size_t>(left, 1u << 30)), &written, nullptr))
            return failAndRemove(GetLastError(), true);
        if (written == 0)
            return failAndRemove(ERROR_DISK_FULL, true);
        p += written;
        left -= written;
    }
    if (!FlushFileBuffers(file))
        return failAndRemove(GetLastError(), true);
    if (!CloseHandle(file))
        return failAndRemove(GetLastError(), false);
    // The new file is not hidden once it is the settings file (ReplaceFileW gives it the old one's
    // attributes; a file made new gets the ordinary ones).
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (bExists)
    {
        if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr))
            return true;
        const DWORD code = GetLastError();
        if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT)
            return failAndRemove(code, false); // both files still have their names: nothing was replaced
        // Without a backup name this failure leaves no file at the name: the new one is moved there, and
        // is never removed while it is the only copy of the settings.
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        error = static_cast<ErrorCode>(GetLastError());
        return false;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failAndRemove(GetLastError(), false);
    return true;
}

wxString GetUserConfigFolder()
{
    wxString dir = wxStandardPaths::Get().GetUserConfigDir();
    if (!dir.empty() && dir.Last() != '\\' && dir.Last() != '/')
        dir += '\\';
    return dir;
}

} // namespace platform
