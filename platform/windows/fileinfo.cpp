// A file's attribute word, times, size and identity as one look through a handle of it reports them, and
// the look-ups by path.
#include "platform/windows/internal.h"

#include <atomic>
#include <cstring>

namespace platform
{
namespace windows
{
namespace
{

std::atomic<testing::FaultHook> g_faultHook{nullptr};

uint64_t Bytes8(const BYTE* bytes)
{
    uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

} // namespace

bool Identify(HANDLE handle, FileId& id)
{
    FILE_ID_INFO info;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info))
    {
        id.volume = info.VolumeSerialNumber;
        id.low = Bytes8(info.FileId.Identifier);
        id.high = Bytes8(info.FileId.Identifier + 8);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION basic;
    if (!GetFileInformationByHandle(handle, &basic))
        return false;
    id.volume = basic.dwVolumeSerialNumber;
    id.high = 0;
    id.low = (static_cast<uint64_t>(basic.nFileIndexHigh) << 32) | basic.nFileIndexLow;
    return true;
}

bool LookAt(HANDLE handle, Look& look, bool byPath)
{
    look = Look();
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !Identify(handle, look.id))
    {
        // A device, pipe or console named by a path ("\\.\COM1", "NUL") has no such information: it is
        // there, but no file. (GetFileType would tell too, but Wine reads the file for it, which moves its
        // access time.)
        const DWORD error = GetLastError();
        if (byPath && (error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
                       error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_HANDLE))
        {
            look = Look();
            look.disk = false;
            return true;
        }
        return false;
    }
    look.attributes = basic.FileAttributes;
    look.creation = basic.CreationTime.QuadPart;
    look.access = basic.LastAccessTime.QuadPart;
    look.modification = basic.LastWriteTime.QuadPart;
    look.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    if (look.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
            return false;
        look.reparseTag = tag.ReparseTag;
    }
    return true;
}

void FillInfo(const Look& look, bool follow, FileInfo& info)
{
    info.attributes = HasAttributes(look, follow) ? look.attributes : platform::kInvalidAttributes;
    info.exactCreation = FromNtTime(look.creation);
    info.exactAccess = FromNtTime(look.access);
    info.exactModification = FromNtTime(look.modification);
    info.creation = info.exactCreation.ToDateTime();
    info.access = info.exactAccess.ToDateTime();
    info.modification = info.exactModification.ToDateTime();
    info.size = look.size;
    info.id = look.id;
    info.mount = 0;
    info.timeStorage = 0;
    info.note.type = look.attributes;
    info.note.owner = look.reparseTag;
    // NTFS keeps no birth time that a program cannot write: the creation time can be set.
    info.birth = FileTime();
}

bool FaultInjected(testing::FaultPoint point, const NativeChar* name)
{
    const testing::FaultHook hook = g_faultHook.load(std::memory_order_relaxed);
    if (!hook)
        return false;
    const int error = hook(point, ToStoredName(name).c_str());
    if (error == 0)
        return false;
    SetLastError(static_cast<DWORD>(error));
    return true;
}

} // namespace windows

namespace testing
{
FaultHook SetFaultHook(FaultHook hook)
{
    return windows::g_faultHook.exchange(hook);
}
} // namespace testing

using namespace windows;

void FolderHandle::Close()
{
    if (m_native != kNone)
        CloseHandle(m_native);
    m_native = kNone;
}

bool GetFileInfoAt(const FileAt& at, FileInfo& info, unsigned)
{
    const Handle file = OpenAt(at, kLookAccess);
    Look look;
    if (!file.IsOpen() || !LookAt(file.Get(), look, at.folder == nullptr))
        return false;
    FillInfo(look, at.follow, info);
    return true;
}

bool GetFileStampAt(const FileAt& at, FileStamp& stamp)
{
    const Handle file = OpenAt(at, kLookAccess);
    Look look;
    if (!file.IsOpen() || !LookAt(file.Get(), look, at.folder == nullptr))
        return false;
    stamp.regular = HasAttributes(look, at.follow) && !(look.attributes & FILE_ATTRIBUTE_DIRECTORY);
    stamp.id = look.id;
    stamp.access = FromNtTime(look.access);
    stamp.modification = FromNtTime(look.modification);
    stamp.birth = FileTime();
    return true;
}

namespace
{

/// The attribute word of what `path` reaches, links followed: from the folder's listing where the path
/// is no reparse point (no open), else through a handle of the target.
DWORD AttributesOfPath(const wxString& path)
{
    const NativeString full = LongPath(ToNative(path));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data))
        return INVALID_FILE_ATTRIBUTES;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return data.dwFileAttributes;
    const NativeString native = ToNative(path);
    const Handle file = OpenAt(FileAt{nullptr, native.c_str(), true}, kLookAccess);
    Look look;
    if (!file.IsOpen() || !LookAt(file.Get(), look, true) || !look.disk)
        return INVALID_FILE_ATTRIBUTES;
    return look.attributes;
}

} // namespace

uint32_t GetAttributeWord(const wxString& path)
{
    return AttributesOfPath(path);
}

bool GetFileInfo(const wxString& path, FileInfo& info)
{
    const NativeString native = ToNative(path);
    const Handle file = OpenAt(FileAt{nullptr, native.c_str(), true}, kLookAccess);
    Look look;
    if (file.IsOpen() && LookAt(file.Get(), look, true))
    {
        FillInfo(look, true, info);
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
        return false;
    // A file no handle can be had of (the paging file, a file whose rights deny even a look at its
    // attributes): what its folder's listing says, without an identity.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(LongPath(native).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        SetLastError(error);
        return false;
    }
    const auto nt = [](const FILETIME& t)
    { return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
    look.attributes = data.dwFileAttributes;
    look.creation = nt(data.ftCreationTime);
    look.access = nt(data.ftLastAccessTime);
    look.modification = nt(data.ftLastWriteTime);
    look.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    look.disk = true;
    FillInfo(look, true, info);
    return true;
}

bool FileExists(const wxString& path)
{
    const DWORD attributes = AttributesOfPath(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const wxString& path)
{
    const DWORD attributes = AttributesOfPath(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadable(const wxString& path)
{
    const NativeString full = LongPath(ToNative(path));
    const Handle file(CreateFileW(full.c_str(), FILE_READ_DATA | SYNCHRONIZE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_NO_RECALL,
                                  nullptr));
    return file.IsOpen();
}

} // namespace platform
