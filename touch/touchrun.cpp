#include "touch/touchrun.h"

#include <wx/utils.h>

#include "filedata/filedata.h"
#include "touch/touchdlg.h"
#include "touch/touchfile.h"

namespace
{
/// Unticks the box when no record has the bit, ticks it when all have it, else leaves it as it is.
void PresetAttributeBox(TouchDlg& dlg, void (TouchDlg::*set)(wxCheckBoxState), uint32_t bit, uint32_t anyOf,
                        uint32_t allOf)
{
    if ((anyOf & bit) == 0)
        (dlg.*set)(wxCHK_UNCHECKED);
    else if ((allOf & bit) == bit)
        (dlg.*set)(wxCHK_CHECKED);
}
} // namespace

int TouchFileList(CFileArray& files, wxArrayString& lines, wxWindow* parent)
{
    lines.Empty();
    if (files.IsEmpty())
        return 0;

    TouchDlg dlg(parent);
    wxBusyCursor busy;

    uint32_t anyOf = 0;
    uint32_t allOf = INVALID_FILE_ATTRIBUTES;
    for (const CFileData* record : files)
    {
        anyOf |= record->m_dwAttributes;
        allOf &= record->m_dwAttributes;
    }
    if (allOf != INVALID_FILE_ATTRIBUTES)
    {
        PresetAttributeBox(dlg, &TouchDlg::SetReadOnly, FILE_ATTRIBUTE_READONLY, anyOf, allOf);
        PresetAttributeBox(dlg, &TouchDlg::SetArchive, FILE_ATTRIBUTE_ARCHIVE, anyOf, allOf);
        PresetAttributeBox(dlg, &TouchDlg::SetHidden, FILE_ATTRIBUTE_HIDDEN, anyOf, allOf);
        PresetAttributeBox(dlg, &TouchDlg::SetSystem, FILE_ATTRIBUTE_SYSTEM, anyOf, allOf);
    }

    if (dlg.ShowModal() != wxID_OK)
        return 0;

    bool setAttributes = !dlg.IsDateTimeOnly();
    const bool setTimes = dlg.IsDateTimeOnly() || dlg.IsDateTimeAndAttributes();
    wxDateTime modification;
    wxDateTime creation;
    wxDateTime access;
    wxDateTime* pModification = nullptr;
    wxDateTime* pCreation = nullptr;
    wxDateTime* pAccess = nullptr;
    if (setTimes)
    {
        modification = dlg.GetDateTime();
        pModification = &modification;
        if (dlg.GetAlsoCreation())
        {
            creation = dlg.GetDateTime();
            pCreation = &creation;
        }
        if (dlg.GetAlsoAccess())
        {
            access = dlg.GetDateTime();
            pAccess = &access;
        }
    }
    const int readOnly = dlg.GetReadOnly();
    const int hidden = dlg.GetHidden();
    const int archive = dlg.GetArchive();
    const int system = dlg.GetSystem();
    if (setAttributes && readOnly == wxCHK_UNDETERMINED && hidden == wxCHK_UNDETERMINED &&
        archive == wxCHK_UNDETERMINED && system == wxCHK_UNDETERMINED)
        setAttributes = false;
    const int offset = dlg.GetOffset();

    const wxString lineFormat = _("Processing file : %s");
    lines.Alloc(files.GetCount());
    int count = 0;
    const wxDateTime chosen = modification;
    CTouchSession session;
    for (CFileData* record : files)
    {
        // Each file starts from the chosen time: the values come back holding what that file stored (a
        // clamped or shifted time), which is no value to hand to the next file.
        if (setTimes)
            modification = creation = access = chosen;
        bool repeat = false;
        const uint32_t attributes = session.Touch(*record, pModification, pCreation, pAccess, offset, archive,
                                                  hidden, system, readOnly, setAttributes, &repeat);
        // A file reached a second time (a hard link, a folder named twice) was changed once already.
        if (repeat)
            continue;
        // A path that is no longer a file was not touched: its record keeps the times it was found with.
        if (attributes != INVALID_FILE_ATTRIBUTES)
            record->UpdateTimes(pCreation, pAccess, pModification);
        if (setAttributes)
            record->m_dwAttributes = attributes;
        lines.Add(wxString::Format(lineFormat, record->m_strPath));
        ++count;
    }
    return count;
}
