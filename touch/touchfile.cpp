#include "touch/touchfile.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/longlong.h>

#include "platform/platform.h"

namespace
{

constexpr uint32_t kLiftedForTimes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

/// Applies one three-state request to `dwWord`: 0 clears `dwBit`, 1 sets it, anything else leaves it.
void ApplyRequest(uint32_t& dwWord, uint32_t dwBit, int nRequest)
{
    if (nRequest == 0)
        dwWord &= ~dwBit;
    else if (nRequest == 1)
        dwWord |= dwBit;
}

/// A time to write: null when absent or when the file system gave no value for it.
wxDateTime* Present(wxDateTime* pdt)
{
    return pdt && pdt->IsValid() ? pdt : nullptr;
}

void Shift(wxDateTime* pdt, const wxTimeSpan& span)
{
    if (pdt && pdt->IsValid())
        pdt->Add(span);
}

} // namespace

uint32_t TouchFile(const wxString& strFileName, wxDateTime* pdtModification, wxDateTime* pdtCreation,
                   wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden, int nSystem, int nReadOnly,
                   bool bSetAttributes)
{
    // One look at the file gives the existence test, the attribute word and the times an offset shifts:
    // only a regular file (or a link to one) has a valid word without the directory bit. Making the file
    // normal below changes only its mode and DOS attribute record, never the times read here.
    platform::FileInfo info;
    if (!platform::GetFileInfo(strFileName, info))
        return INVALID_FILE_ATTRIBUTES;
    uint32_t dwAttributes = info.attributes;
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return INVALID_FILE_ATTRIBUTES;

    const bool bTimes = pdtModification || pdtCreation || pdtAccess;

    // Read-only, hidden and system are lifted while the times are written, and put back afterwards.
    bool bMadeNormal = false;
    if (bTimes && (dwAttributes & kLiftedForTimes))
    {
        platform::SetFileAttributes(strFileName, FILE_ATTRIBUTE_NORMAL);
        bMadeNormal = true;
    }

    bool bAttributesChanged = false;
    bool bAttributesStored = true;
    if (bSetAttributes)
    {
        ApplyRequest(dwAttributes, FILE_ATTRIBUTE_READONLY, nReadOnly);
        ApplyRequest(dwAttributes, FILE_ATTRIBUTE_ARCHIVE, nArchive);
        ApplyRequest(dwAttributes, FILE_ATTRIBUTE_HIDDEN, nHidden);
        ApplyRequest(dwAttributes, FILE_ATTRIBUTE_SYSTEM, nSystem);
        bAttributesChanged = true;
    }

    if (bTimes)
    {
        if (nOffset != 0)
        {
            // The file's own times, from the one look above: a file whose times cannot be read was not
            // read at all and is left alone, so no arbitrary time is ever written as a shifted one.
            const wxTimeSpan span = wxTimeSpan::Milliseconds(wxLongLong(nOffset) * 1000);
            if (pdtModification)
                *pdtModification = info.modification;
            if (pdtCreation)
                *pdtCreation = info.creation;
            if (pdtAccess)
                *pdtAccess = info.access;
            Shift(pdtModification, span);
            Shift(pdtCreation, span);
            Shift(pdtAccess, span);
        }

        if (bAttributesChanged && !bMadeNormal)
            bAttributesStored = platform::SetFileAttributes(strFileName, dwAttributes);

        if (!platform::SetFileTimes(strFileName, Present(pdtAccess), Present(pdtModification),
                                    Present(pdtCreation), info))
        {
            wxLogSysError(_("Failed to modify file times for '%s'"), strFileName);
            // The caller keeps these values as the file's times: give it the times the file kept.
            platform::GetFileTimes(strFileName, Present(pdtAccess), Present(pdtModification),
                                   Present(pdtCreation));
        }
    }

    // After making the file normal this gives back the original word, or puts the target word on.
    if (bMadeNormal || (!bTimes && bAttributesChanged))
        bAttributesStored = platform::SetFileAttributes(strFileName, dwAttributes);

    // A bit that could not be stored (another user's file, no extended attributes there) must not be
    // reported as set: the caller keeps the result as the file's word.
    if (!bAttributesStored)
        return platform::GetFileAttributes(strFileName);
    return dwAttributes;
}
