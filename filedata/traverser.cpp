/*
 * Gathers files below a start directory by recursive descent and adds a record to the caller's
 * array for each file the rules include. ScanPath fixes the start length, then GetFileNames reads
 * a directory and passes its entries to OnFile and OnDir, which decide by the parsed rules. Both
 * rely on the current directory, which SetCurrentDir keeps in two forms, one to show and one for
 * the rules, so it must match the directory being read. Cancelling travels back through
 * ReportProgress and IsCancelled, which ends the loops level by level.
 */
#include "filedata/traverser.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/translation.h>

#include "filedata/rules.h"

// `pFiles` must not be null, as it is used unchecked; `pProgress` and `pbCancel` may be. The
// counters start here and ScanPath does not reset them, so several scans with one object add up.
CDirFileDataTraverser::CDirFileDataTraverser(CFileArray* pFiles, const wxString& strRules, bool bRecurse,
                                             CProgressSink* pProgress, bool* pbCancel)
    : m_bRecurse(bRecurse), m_bPathOnly(false), m_nStartLen(0), m_nFilesSeen(0), m_nDirs(0), m_pFiles(pFiles),
      m_pProgress(pProgress), m_pStatusBar(nullptr), m_pbCancel(pbCancel), m_bCancelled(false),
      m_pEntry(nullptr)
{
    ParseRules(strRules, m_arrMasks, m_arrDirs, m_arrAnyLevel);
}

void CDirFileDataTraverser::ScanPath(const wxString& strPath)
{
    if (strPath.empty())
        return;

    // One trailing separator goes ("/data/" is "/data"), but the root stays "/".
    wxString strStart(strPath);
    const wxUniChar chLast = strStart.Last();
    if (strStart.length() > 1 && (chLast == '/' || chLast == '\\'))
        strStart.RemoveLast();

    // The start length counts no trailing "/" ("/data//" arrives here as "/data/", the root as "/"), so
    // that cutting it off a directory path leaves "/sub" whatever the caller wrote.
    size_t nLen = strStart.length();
    while (nLen > 0 && strStart[nLen - 1] == '/')
        --nLen;
    m_nStartLen = nLen;
    m_strStartDir = strStart;
    SetCurrentDir(strStart);

    // GetFileNames appends entry names directly to its argument, so the path must end in "/"; the
    // root already does.
    if (strStart.Last() == '/')
        GetFileNames(strStart);
    else
        GetFileNames(strStart + '/');

    if (m_pStatusBar)
    {
        // Progress is reported only now and then, so the closing text is set here with the final
        // counts and the start directory.
        SetCurrentDir(m_strStartDir);
        m_pStatusBar->SetStatusText(GetStatusMessage(), 0);
    }
}

void CDirFileDataTraverser::GetFileNames(const wxString& strDir)
{
    platform::DirSearch search(strDir);
    if (!search.IsOpen())
        return;

    uint64_t nDevice = 0;
    uint64_t nInode = 0;
    const bool bIdentified = search.GetIdentity(nDevice, nInode);
    if (bIdentified)
    {
        // A directory that is its own ancestor, as through a link to a parent, would recurse
        // without end. Returning before the push leaves the ancestor's entry in place.
        if (IsOnWalkPath(nDevice, nInode))
            return;
        m_walkPath.emplace_back(nDevice, nInode);
    }

    // One buffer for every entry's path: only the name part changes from entry to entry.
    const size_t nDirLen = strDir.length();
    wxString strEntry(strDir);
    wxString strHere; // this directory without its trailing "/", made when a subdirectory was entered

    while (search.Next())
    {
        const platform::DirSearch::EntryType type = search.GetType();
        if (type == platform::DirSearch::EntryType::File)
        {
            strEntry.Truncate(nDirLen);
            strEntry += search.GetName();
            // Lets OnFile build the record from the search entry; valid only during this call,
            // hence the reset after it.
            m_pEntry = &search;
            const wxDirTraverseResult res = OnFile(strEntry);
            m_pEntry = nullptr;
            if (res == wxDIR_STOP)
                break;
            wxASSERT_MSG(res == wxDIR_CONTINUE, "unexpected OnFile() return value");
        }
        else if (type == platform::DirSearch::EntryType::Directory && m_bRecurse)
        {
            strEntry.Truncate(nDirLen);
            strEntry += search.GetName();
            // Here wxDIR_STOP only keeps the walk out of this subdirectory, as OnDir also returns
            // it for an excluded one; the loop goes on unless the walk was cancelled.
            const wxDirTraverseResult res = OnDir(strEntry);
            if (res == wxDIR_CONTINUE)
            {
                strEntry += '/';
                GetFileNames(strEntry);
                if (strHere.empty())
                {
                    strHere = strDir;
                    if (strHere.length() > 1)
                        strHere.RemoveLast();
                }
                // OnDir made the subdirectory current. Without this, files that follow it here
                // would be matched against the subdirectory's path.
                SetCurrentDir(strHere);
            }
            else if (res != wxDIR_STOP && res != wxDIR_IGNORE)
            {
                wxFAIL_MSG("unexpected OnDir() return value");
            }
        }
        // Devices, FIFOs, sockets and dangling links are never files to touch: not reported at all.

        if (IsCancelled())
            break;
    }

    if (bIdentified)
        m_walkPath.pop_back();
}

wxDirTraverseResult CDirFileDataTraverser::OnFile(const wxString& strPath)
{
    if (IsCancelled())
        return wxDIR_STOP;

    ++m_nFilesSeen;
    if (m_nDirs == 0)
    {
        m_nDirs = 1; // the start directory
        if (!ReportProgress())
            return wxDIR_STOP;
    }
    else if (m_nFilesSeen % 50 == 0 && !ReportProgress())
    {
        return wxDIR_STOP;
    }

    const size_t nSep = strPath.find_last_of('/');
    if (nSep == wxString::npos)
        m_strName.assign(strPath);
    else
        m_strName.assign(strPath, nSep + 1, wxString::npos);
    // "Makefile" is offered to the rules as "Makefile.", so a mask that asks for a dot can match;
    // the recorded path keeps the real name.
    if (m_strName.find('.') == wxString::npos)
        m_strName += '.';

    if (IsFileIncluded(m_strName, m_strRelDir, m_arrMasks, m_arrDirs, m_arrAnyLevel))
    {
        if (m_pEntry)
        {
            m_pFiles->Add(m_bPathOnly ? new CFileData(strPath) : new CFileData(strPath, *m_pEntry));
        }
        else
        {
            // Called from outside the walk (no search entry): read the file itself.
            CFileData* pData = new CFileData;
            if (pData->InitFromPath(strPath))
                m_pFiles->Add(pData);
            else
                delete pData;
        }
    }
    return wxDIR_CONTINUE;
}

wxDirTraverseResult CDirFileDataTraverser::OnDir(const wxString& strPath)
{
    if (!m_bRecurse || IsCancelled())
        return wxDIR_STOP;
    // Tested before counting, so an excluded directory is neither counted nor made current.
    if (IsDirExcluded(strPath, m_nStartLen, m_arrMasks, m_arrDirs, m_arrAnyLevel))
        return wxDIR_STOP;

    ++m_nDirs;
    SetCurrentDir(strPath);
    if (!ReportProgress())
        return wxDIR_STOP;
    return wxDIR_CONTINUE;
}

wxString CDirFileDataTraverser::GetStatusMessage() const
{
    wxString strMessage = _("Found <NUMFILES> files in <NUMDIRS> directories");
    strMessage.Replace("<NUMFILES>", wxString::Format("%ld", static_cast<long>(m_pFiles->GetCount())));
    strMessage.Replace("<NUMDIRS>", wxString::Format("%llu", static_cast<unsigned long long>(m_nDirs)));
    strMessage += '\n';
    // Added after the replacements, so a directory name that contains a placeholder stays as it
    // is.
    strMessage += m_strCurrentDir;
    return strMessage;
}

void CDirFileDataTraverser::SetCurrentDir(const wxString& strDir)
{
    m_strCurrentDir = strDir;
    // "/x/data/src/util" with the start "/x/data" gives "\src\util\"; the start itself gives "\".
    m_strRelDir.assign(strDir, std::min(m_nStartLen, strDir.length()), wxString::npos);
    m_strRelDir.Replace("/", "\\");
    if (m_strRelDir.empty() || m_strRelDir.Last() != '\\')
        m_strRelDir += '\\';
}

bool CDirFileDataTraverser::ReportProgress()
{
    wxString strMessage; // built only when someone shows it
    if (m_pProgress)
    {
        strMessage = GetStatusMessage();
        if (!m_pProgress->ShowProgress(strMessage))
        {
            m_bCancelled = true;
            if (m_pbCancel)
                *m_pbCancel = true;
            return false;
        }
    }
    else if (m_pbCancel)
    {
        // No dialog to pump the events: let a pending Cancel (from wherever the flag is set) arrive.
        wxAppConsole* pApp = wxAppConsole::GetInstance();
        // Handlers run by Yield may set the flag, so it is read afterwards; true makes a nested
        // Yield return quietly.
        if (pApp)
            pApp->Yield(true);
        if (*m_pbCancel)
            return false;
    }
    if (m_pStatusBar)
    {
        if (!m_pProgress)
            strMessage = GetStatusMessage();
        m_pStatusBar->SetStatusText(strMessage, 0);
    }
    return true;
}

// Compares with the open ancestors only: a directory reached through two siblings is read twice,
// but never inside itself.
bool CDirFileDataTraverser::IsOnWalkPath(uint64_t nDevice, uint64_t nInode) const
{
    for (const auto& id : m_walkPath)
        if (id.first == nDevice && id.second == nInode)
            return true;
    return false;
}
