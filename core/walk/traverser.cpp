#include "core/walk/traverser.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/rules/rules.h"

CDirFileDataTraverser::CDirFileDataTraverser(CFileArray* pFiles, const wxString& strRules, bool bRecurse,
                                             CProgressSink* pProgress, bool* pbCancel)
    : m_bRecurse(bRecurse), m_bPathOnly(false), m_nStartLen(0), m_nFilesSeen(0), m_nDirs(0),
      m_bReported(false), m_pFiles(pFiles), m_pProgress(pProgress), m_pStatusBar(nullptr),
      m_pbCancel(pbCancel), m_bCancelled(false), m_pEntry(nullptr), m_pTree(nullptr)
{
    ParseRules(strRules, m_arrMasks, m_arrDirs, m_arrAnyLevel);
}

void CDirFileDataTraverser::ScanPath(const wxString& strPath)
{
    if (strPath.empty())
        return;

    // Trailing "/" go ("/data/" is "/data"), but the root stays "/". "\" is an ordinary name character.
    wxString strStart(strPath);
    while (strStart.length() > 1 && strStart.Last() == '/')
        strStart.RemoveLast();
    m_nStartLen = strStart == "/" ? 0 : strStart.length();
    m_strStartDir = strStart;
    SetCurrentDir(strStart);

    // The start folder is opened once, following links in the path as given; below it nothing is.
    auto pTree = std::make_unique<platform::Tree>(strStart);
    if (!pTree->IsOpen())
        LogFolderError(strStart, pTree->GetError());
    else
    {
        m_pTree = m_pFiles->AddTree(std::move(pTree));
        GetFileNames(*m_pTree);
        m_pTree = nullptr;
    }

    if (m_pStatusBar)
    {
        SetCurrentDir(m_strStartDir);
        m_pStatusBar->SetStatusText(GetStatusMessage(), 0);
    }
}

void CDirFileDataTraverser::LogFolderError(const wxString& strDir, int nError)
{
    wxLogSysError(nError, _("Cannot read the folder '%s'"), strDir);
}

void CDirFileDataTraverser::GetFileNames(const platform::Tree& tree)
{
    platform::TreeCursor cursor(tree);

    // One listing per folder from the start down to the one being read; each remembers where its own
    // path ends in strEntry, which holds the path of the entry in hand.
    struct Level
    {
        std::unique_ptr<platform::DirSearch> search;
        size_t nDirLen;
        bool bDone;
    };
    std::vector<Level> levels;
    wxString strEntry(m_strStartDir);
    if (strEntry.Last() != '/')
        strEntry += '/';

    auto enter = [&](const wxString& strDir) -> bool
    {
        auto search = std::make_unique<platform::DirSearch>(cursor);
        if (!search->IsOpen())
        {
            LogFolderError(strDir, search->GetError());
            return false;
        }
        m_walkPath.emplace_back(cursor.GetDevice(), cursor.GetInode());
        levels.push_back(Level{std::move(search), strEntry.length(), false});
        return true;
    };
    // Makes the folder whose entries are being read the current one again, after a subfolder.
    auto backToParent = [&]
    {
        strEntry.Truncate(levels.back().nDirLen);
        wxString strHere(strEntry);
        if (strHere.length() > 1)
            strHere.RemoveLast();
        SetCurrentDir(strHere);
    };
    if (!enter(m_strStartDir))
        return;
    // The start folder is searched as much as any subfolder: it counts once it could be listed.
    if (!IsCancelled())
        ++m_nDirs;

    while (!levels.empty())
    {
        Level& level = levels.back();
        if (level.bDone || IsCancelled() || !level.search->Next())
        {
            // This folder is done: back to its parent, whose path the entry buffer still starts with.
            levels.pop_back();
            m_walkPath.pop_back();
            if (levels.empty())
                break;
            backToParent();
            if (!cursor.Leave())
            {
                // The folder was moved or replaced while it was walked: what is left of it is not read.
                LogFolderError(m_strCurrentDir, errno);
                break;
            }
            continue;
        }

        const platform::DirSearch::EntryType type = level.search->GetType();
        if (type == platform::DirSearch::EntryType::File)
        {
            strEntry.Truncate(level.nDirLen);
            strEntry += level.search->GetName();
            m_pEntry = level.search.get();
            const wxDirTraverseResult res = OnFile(strEntry);
            m_pEntry = nullptr;
            if (res == wxDIR_STOP)
            {
                level.bDone = true; // nothing more of this folder
                continue;
            }
            wxASSERT_MSG(res == wxDIR_CONTINUE, "unexpected OnFile() return value");
        }
        else if (type == platform::DirSearch::EntryType::Directory && m_bRecurse)
        {
            strEntry.Truncate(level.nDirLen);
            strEntry += level.search->GetName();
            const wxDirTraverseResult res = OnDir(strEntry);
            if (res == wxDIR_CONTINUE)
            {
                const wxString strDir(strEntry);
                if (!cursor.Enter(level.search->GetNativeName()))
                {
                    // Replaced by a link or removed since it was listed, or not readable.
                    LogFolderError(strDir, errno);
                    backToParent();
                }
                else if (IsOnWalkPath(cursor.GetDevice(), cursor.GetInode()))
                {
                    // The same folder again below itself (a bind mount): counted, not walked again.
                    cursor.Leave();
                    backToParent();
                }
                else
                {
                    strEntry += '/';
                    if (!enter(strDir))
                    {
                        cursor.Leave();
                        backToParent();
                    }
                }
            }
            else if (res != wxDIR_STOP && res != wxDIR_IGNORE)
            {
                wxFAIL_MSG("unexpected OnDir() return value");
            }
        }
        // Links, devices, FIFOs and sockets are never files to touch nor folders to enter.
    }
    m_walkPath.clear();
}

wxDirTraverseResult CDirFileDataTraverser::OnFile(const wxString& strPath)
{
    if (IsCancelled())
        return wxDIR_STOP;

    ++m_nFilesSeen;
    // The first file reports when nothing has reported yet (a folder entered before it has), then every
    // fiftieth.
    if ((!m_bReported || m_nFilesSeen % 50 == 0) && !ReportProgress())
    {
        return wxDIR_STOP;
    }

    const size_t nSep = strPath.find_last_of('/');
    if (nSep == wxString::npos)
        m_strName.assign(strPath);
    else
        m_strName.assign(strPath, nSep + 1, wxString::npos);
    if (m_strName.find('.') == wxString::npos)
        m_strName += '.';

    if (IsFileIncluded(m_strName, m_strRelDir, m_arrMasks, m_arrDirs, m_arrAnyLevel))
    {
        if (m_pEntry)
        {
            CFileData* pData = m_bPathOnly ? new CFileData(strPath) : new CFileData(strPath, *m_pEntry);
            pData->m_pTree = m_pTree;
            m_pFiles->Add(pData);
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
    m_bReported = true;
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

bool CDirFileDataTraverser::IsOnWalkPath(uint64_t nDevice, uint64_t nInode) const
{
    for (const auto& id : m_walkPath)
        if (id.first == nDevice && id.second == nInode)
            return true;
    return false;
}
