// The attribute word changed through a handle of the very file: only the read-only, hidden, system and
// archive bits, every other bit as it was.
#include "platform/windows/internal.h"

namespace platform
{
namespace windows
{
Handle OpenKnown(const FileAt& at, const FileInfo& known, Look& look)
{
    Handle file = OpenAt(at, kAttributeAccess);
    if (!file.IsOpen() || !LookAt(file.Get(), look, at.folder == nullptr))
        return Handle();
    if (!HasAttributes(look, at.follow))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Handle();
    }
    if (known.id.IsSet() && look.id != known.id)
    {
        SetLastError(ERROR_FILE_INVALID);
        return Handle();
    }
    return file;
}

bool WriteAttributeWord(HANDLE file, const Look& look, DWORD word, const NativeChar* faultName)
{
    // Only the bits a program may set are written; the others (directory, compressed, sparse...) cannot
    // be changed this way and stay as they are.
    const DWORD now = look.attributes & kSettableBits;
    const DWORD next = word & kSettableBits;
    if (next == now)
        return true;
    if (FaultInjected(testing::FaultPoint::RecordWrite, faultName))
        return false;
    FILE_BASIC_INFO basic = {};
    // Zero times are left as they are; a zero word would be too, so "none" is FILE_ATTRIBUTE_NORMAL.
    basic.FileAttributes = next != 0 ? next : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

} // namespace windows

using namespace windows;

bool SetAttributeWordAt(const FileAt& at, const FileInfo& known, uint32_t attributes)
{
    if (known.attributes == platform::kInvalidAttributes)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Look look;
    const Handle file = OpenKnown(at, known, look);
    if (!file.IsOpen())
        return false;
    const uint32_t want = attributes == platform::kAttrNormal ? 0 : attributes & kDosBits;
    const DWORD word = (look.attributes & kSettableBits & ~kDosBits) | want;
    return WriteAttributeWord(file.Get(), look, word, at.name);
}

bool SetAttributeWord(const wxString& path, uint32_t attributes)
{
    const NativeString native = ToNative(path);
    FileInfo known;
    known.attributes = 0;
    return SetAttributeWordAt(FileAt{nullptr, native.c_str(), true}, known, attributes);
}

} // namespace platform
