// The program's private folder on Windows: made with a protected DACL that lets its owner alone in, an
// existing one accepted only when it is this user's, lets nobody else in and is no reparse point; its files
// opened relative to its handle without following reparse points, locked with LockFileEx.
#include "platform/privatefolder.h"

#include "platform/windows/internal.h"

#include <shlobj.h>

#include <aclapi.h>
#include <winternl.h>

#include <memory>
#include <string>
#include <vector>

namespace platform
{
using windows::AsHandle;
using windows::AsNative;

namespace
{
/// The file the folder's own lock is taken on (a folder cannot be locked with LockFileEx); never listed.
const wchar_t kFolderLockName[] = L"folder.lock";

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
/// FileDispositionInfoEx (Windows 10 1607), which the headers name only for builds that require it.
const FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

/// The SID of the user this process runs as, or null.
std::unique_ptr<char[]> CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(size ? new char[size] : nullptr);
    const bool ok = buffer && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    CloseHandle(token);
    if (!ok)
        return nullptr;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid;
    const DWORD length = GetLengthSid(sid);
    std::unique_ptr<char[]> copy(new char[length]);
    CopySid(length, copy.get(), sid);
    return copy;
}

/// A security descriptor that makes `user` the owner and gives it alone full control, protected from the
/// parent's inheritable entries, inherited by everything made inside.
class OwnerOnlySecurity
{
public:
    explicit OwnerOnlySecurity(PSID user)
    {
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
        m_acl.reset(new char[aclSize]);
        PACL acl = reinterpret_cast<PACL>(m_acl.get());
        m_ok = InitializeAcl(acl, aclSize, ACL_REVISION) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                     FILE_ALL_ACCESS, user) &&
               InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorOwner(&m_descriptor, user, FALSE) &&
               SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    bool IsOk() const { return m_ok; }
    SECURITY_ATTRIBUTES* Attributes() { return &m_attributes; }
    PSECURITY_DESCRIPTOR Descriptor() { return &m_descriptor; }

private:
    std::unique_ptr<char[]> m_acl;
    SECURITY_DESCRIPTOR m_descriptor;
    SECURITY_ATTRIBUTES m_attributes;
    bool m_ok = false;
};

/// True when the open folder belongs to `user` and its DACL lets nobody else in (no entry that allows
/// anything to another SID than the user's, the system's or the administrators', inheritable ones included:
/// they would let others into the files made inside).
bool IsOwnersAlone(HANDLE folder, PSID user)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool alone = owner && EqualSid(owner, user) && dacl; // a null DACL lets everybody in
    for (DWORD i = 0; alone && i < dacl->AceCount; ++i)
    {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
        {
            alone = false;
            break;
        }
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
        {
            alone = false; // an entry of a kind not looked into (object, callback) is not trusted
            break;
        }
        const auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        // The system itself and the administrators may open any file anyway (they can take ownership), as
        // root may on Linux: an entry for them lets nobody in who could not come in otherwise. Windows
        // gives every folder of the profile such entries, and Wine every folder it makes.
        if (ace->Mask != 0 && !EqualSid(sid, user) && !IsWellKnownSid(sid, WinLocalSystemSid) &&
            !IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            alone = false;
    }
    LocalFree(descriptor);
    return alone;
}

bool IsAbsolute(const std::wstring& path)
{
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc =
        path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
    return drive || unc;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

/// The attribute word and deletion state of an open file, or false.
bool LookAt(HANDLE file, DWORD& attributes, bool* deletePending = nullptr)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    attributes = tag.FileAttributes;
    if (deletePending)
    {
        FILE_STANDARD_INFO standard;
        if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
            return false;
        *deletePending = standard.DeletePending != FALSE;
    }
    return true;
}

bool IsRegular(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

/// Removes the file open as `file` (opened with DELETE access): its name goes at once where the file system
/// can (POSIX semantics), else when its last handle is closed.
bool DeleteByHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO_EX disposition = {};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    if (SetFileInformationByHandle(file, kDispositionInfoEx, &disposition, sizeof disposition))
        return true;
    FILE_DISPOSITION_INFO old = {};
    old.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &old, sizeof old) != 0;
}

void SetKind(ErrorKind kind)
{
    SetLastFailure(CodeFor(kind));
}
} // namespace

PrivateFolder::PrivateFolder(const std::string& pathBytes) : m_path(pathBytes)
{
    std::wstring path = windows::Wide(pathBytes);
    if (!IsAbsolute(path))
    {
        m_error = CodeFor(ErrorKind::Invalid);
        return;
    }
    while (path.size() > 3 && IsSeparator(path.back()))
        path.pop_back();
    std::unique_ptr<char[]> user = CurrentUserSid();
    if (!user)
    {
        m_error = GetLastError() ? GetLastError() : CodeFor(ErrorKind::Other);
        return;
    }
    OwnerOnlySecurity security(user.get());
    if (!security.IsOk())
    {
        m_error = GetLastError();
        return;
    }
    // Missing parents are made one by one, for this user alone; the last folder is ours.
    for (size_t end = path.find_first_of(L"\\/", 3); end != std::wstring::npos;
         end = path.find_first_of(L"\\/", end + 1))
        if (!CreateDirectoryW(path.substr(0, end).c_str(), security.Attributes()) &&
            GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_ACCESS_DENIED)
            break;
    if (!CreateDirectoryW(path.c_str(), security.Attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
    {
        m_error = GetLastError();
        return;
    }
    // Opened without sharing its deletion: while it is open nobody can move or remove it, so the name
    // checked is the folder used.
    HANDLE folder = CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
    {
        m_error = GetLastError();
        return;
    }
    DWORD attributes = 0;
    if (!LookAt(folder, attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsOwnersAlone(folder, user.get()))
    {
        CloseHandle(folder);
        m_bRefused = true;
        m_error = CodeFor(ErrorKind::AccessDenied);
        return;
    }
    m_folder = AsNative(folder);
}

PrivateFolder::~PrivateFolder()
{
    m_nLocks = 1;
    Unlock();
    if (IsOpen())
        CloseHandle(AsHandle(m_folder));
}

PrivateFile PrivateFolder::CreateNewFile(const std::string& name) const
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end. The file inherits the folder's
    // owner-only entry.
    HANDLE file = windows::OpenRelative(AsHandle(m_folder), windows::Wide(name),
                                        FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES |
                                            FILE_WRITE_ATTRIBUTES,
                                        kShareAll, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    return PrivateFile(file == INVALID_HANDLE_VALUE ? PrivateFile::kNone : AsNative(file));
}

PrivateFile PrivateFolder::OpenFile(const std::string& name, bool write) const
{
    const ACCESS_MASK access =
        FILE_READ_DATA | FILE_READ_ATTRIBUTES | (write ? FILE_WRITE_DATA | FILE_APPEND_DATA : 0);
    HANDLE file =
        windows::OpenRelative(AsHandle(m_folder), windows::Wide(name), access, kShareAll, FILE_OPEN, 0);
    if (file == INVALID_HANDLE_VALUE)
        return PrivateFile();
    DWORD attributes = 0;
    if (!LookAt(file, attributes) || !IsRegular(attributes))
    {
        CloseHandle(file);
        SetKind(ErrorKind::Invalid);
        return PrivateFile();
    }
    return PrivateFile(AsNative(file));
}

bool PrivateFolder::RemoveFile(const std::string& name) const
{
    HANDLE file =
        windows::OpenRelative(AsHandle(m_folder), windows::Wide(name), DELETE | FILE_READ_ATTRIBUTES,
                              kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = DeleteByHandle(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

std::vector<std::string> PrivateFolder::ListFiles() const
{
    std::vector<std::string> names;
    if (!IsOpen())
        return names;
    std::vector<char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(AsHandle(m_folder), kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size())))
    {
        kind = FileFullDirectoryInfo;
        for (size_t offset = 0;;)
        {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + offset);
            const size_t length = entry->FileNameLength / sizeof(wchar_t);
            if (IsRegular(entry->FileAttributes) && std::wstring(entry->FileName, length) != kFolderLockName)
                names.push_back(windows::Narrow(entry->FileName, length));
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
    return names;
}

bool PrivateFolder::Lock()
{
    if (m_lock != PrivateFile::kNone)
    {
        ++m_nLocks;
        return true;
    }
    // A handle of its own: two objects on one folder exclude each other.
    HANDLE file = windows::OpenRelative(AsHandle(m_folder), kFolderLockName,
                                        FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES, kShareAll,
                                        FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!windows::LockHandle(file, true, true))
    {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return false;
    }
    m_lock = AsNative(file);
    m_nLocks = 1;
    return true;
}

void PrivateFolder::Unlock()
{
    if (m_nLocks > 1)
    {
        --m_nLocks;
        return;
    }
    if (m_lock != PrivateFile::kNone)
        CloseHandle(AsHandle(m_lock));
    m_lock = PrivateFile::kNone;
    m_nLocks = 0;
}

PrivateFile PrivateFolder::LockFile(const std::string& name) const
{
    const std::wstring wide = windows::Wide(name);
    for (;;)
    {
        HANDLE file = windows::OpenRelative(AsHandle(m_folder), wide,
                                            FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | DELETE,
                                            kShareAll, FILE_OPEN_IF, 0);
        if (file == INVALID_HANDLE_VALUE)
        {
            // The holder before is removing it (its deletion is pending until its handle is closed).
            if (GetLastError() == ERROR_ACCESS_DENIED)
            {
                HANDLE probe = windows::OpenRelative(AsHandle(m_folder), wide, FILE_READ_ATTRIBUTES,
                                                     kShareAll, FILE_OPEN, 0);
                if (probe != INVALID_HANDLE_VALUE)
                {
                    CloseHandle(probe);
                    SetLastError(ERROR_ACCESS_DENIED);
                }
                else if (GetLastError() == ERROR_ACCESS_DENIED)
                {
                    Sleep(1);
                    continue;
                }
            }
            return PrivateFile();
        }
        PrivateFile held(AsNative(file));
        if (!windows::LockHandle(file, true, false))
        {
            if (GetLastError() == ERROR_LOCK_VIOLATION)
                SetKind(ErrorKind::WouldBlock);
            return PrivateFile();
        }
        DWORD attributes = 0;
        bool deletePending = false;
        if (!LookAt(file, attributes, &deletePending))
            return PrivateFile();
        if (!IsRegular(attributes))
        {
            SetKind(ErrorKind::Invalid);
            return PrivateFile();
        }
        // The holder before marked it for removal between our open and our lock: a lock on a file that is
        // going excludes nobody, so it is taken again on the file that has the name next.
        if (!deletePending)
            return held;
    }
}

void PrivateFolder::ReleaseLockFile(const std::string& name, PrivateFile& file) const
{
    if (!file)
        return;
    // Through the handle that holds the lock: exactly the file locked goes, whatever has the name.
    DeleteByHandle(AsHandle(file.GetNative()));
    file.Close();
}

bool PrivateFolder::IsFileLocked(const std::string& name) const
{
    HANDLE file =
        windows::OpenRelative(AsHandle(m_folder), windows::Wide(name), FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                              kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool free = windows::LockHandle(file, false, false);
    const bool locked = !free && GetLastError() == ERROR_LOCK_VIOLATION;
    if (free)
        windows::UnlockHandle(file);
    CloseHandle(file);
    return locked;
}

std::string GetUserStateFolder()
{
    // The local (not roaming) application-data folder: journals name this machine's files.
    std::wstring folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &known)) && known)
        folder = known;
    CoTaskMemFree(known);
    if (folder.empty())
    {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
        if (length > 0 && length < 32768)
            folder.assign(buffer, length);
    }
    if (folder.empty())
        return std::string();
    if (folder.back() != L'\\')
        folder += L'\\';
    folder += L"qvtouch";
    return windows::Narrow(folder.data(), folder.size());
}

} // namespace platform
