#include "core/walk/traverser.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/translation.h>

#include "core/support/plural.h"
#include "core/touch/touchfile.h"
#include "core/walk/walk.h"

namespace
{

/// A folder of the gathering: its records, and its subfolders in the walk's order.
struct Node : walk::CFolderTag
{
    std::unique_ptr<CFileBlockWriter> pWriter; // made with the folder's first record
    std::vector<std::shared_ptr<Node>> children;
};

/// The window's gathering: a record for each selected file, in a block per folder, put in order when the
/// walk is over.
class CCollectSink : public walk::CSink
{
public:
    explicit CCollectSink(bool bPathOnly) : m_bPathOnly(bPathOnly) {}

    bool OnStartFolder(walk::CEngine& engine, size_t nTree, const platform::Tree& tree,
                       walk::FolderTagPtr& tag) override
    {
        auto pNode = std::make_shared<Node>();
        m_roots.push_back(pNode);
        tag = std::move(pNode);
        return true;
    }

    walk::FolderTagPtr OnSubfolder(walk::CEngine& engine, walk::CWorkerState* pState,
                                   const walk::Folder& parent, const platform::NativeChar* name) override
    {
        // Only the worker reading the parent adds to its children, in the walk's (sorted) order.
        auto pNode = std::make_shared<Node>();
        static_cast<Node*>(parent.tag)->children.push_back(pNode);
        return pNode;
    }

    void OnFile(walk::CEngine& engine, walk::CWorkerState* pState, const walk::Folder& folder,
                const platform::NativeChar* name) override
    {
        Node& node = *static_cast<Node*>(folder.tag);
        if (!node.pWriter)
            node.pWriter =
                std::make_unique<CFileBlockWriter>(folder.path, folder.rel, &engine.GetTree(folder.nTree));
        CFileData& record = node.pWriter->Add(name);
        if (m_bPathOnly)
            return;
        platform::FileInfo info;
        if (platform::GetFileInfoAt(platform::FileAt{&folder.cursor.GetFolder(), name, false}, info,
                                    platform::kInfoAttributes))
            record.Assign(info);
        else
            record.m_dwAttributes = platform::kInvalidAttributes; // gone since it was listed
    }

    /// Puts the blocks into `files` in the walk's order (the start folders as given, each folder before
    /// its subfolders) and marks the records of a file met before as repeats.
    void Collect(CFileArray& files)
    {
        std::vector<std::shared_ptr<Node>> stack(m_roots.rbegin(), m_roots.rend());
        m_roots.clear();
        while (!stack.empty())
        {
            // Each node leaves the stack with its children moved out, so none is freed down a long chain.
            std::shared_ptr<Node> pNode = std::move(stack.back());
            stack.pop_back();
            for (auto it = pNode->children.rbegin(); it != pNode->children.rend(); ++it)
                stack.push_back(std::move(*it));
            pNode->children.clear();
            if (!pNode->pWriter)
                continue;
            files.AddBlock(pNode->pWriter->Take());
        }
        files.MarkRepeats();
    }

private:
    const bool m_bPathOnly;
    std::vector<std::shared_ptr<Node>> m_roots; // one per start folder opened, in the order given
};

} // namespace

CDirFileDataTraverser::CDirFileDataTraverser(CFileArray* pFiles, const wxString& strRules, bool bRecurse,
                                             CProgressSink* pProgress, bool* pbCancel)
    : m_pFiles(pFiles), m_strRules(strRules), m_bRecurse(bRecurse), m_pProgress(pProgress),
      m_pbCancel(pbCancel)
{
}

CDirFileDataTraverser::~CDirFileDataTraverser() = default;

void CDirFileDataTraverser::ScanPath(const wxString& strPath)
{
    wxArrayString folders;
    folders.Add(strPath);
    ScanPaths(folders);
}

void CDirFileDataTraverser::ScanPaths(const wxArrayString& folders)
{
    // A cancelled gathering adds nothing more.
    if (IsCancelled())
        return;
    walk::Request request;
    request.folders = folders;
    request.strRules = m_strRules;
    request.bRecurse = m_bRecurse;
    request.nThreads = m_nThreads;
    request.bSorted = true;
    CCollectSink sink(m_bPathOnly);
    walk::CEngine engine(request, sink);
    m_pEngine = &engine;
    engine.Start();
    // The window's thread waits for the workers a little at a time, showing the counts in between; the
    // sinks let the events in (a press on Cancel among them).
    while (!engine.Wait(50))
    {
        engine.LogFailures();
        // Once cancelled, the workers end after the entry in hand; meanwhile the window still takes its
        // events (repaints), whatever the dialog answers now.
        if (!ReportProgress() && !engine.IsCancelled())
            engine.Cancel();
    }
    engine.LogFailures();
    m_nFilesSeenBefore += engine.GetFilesSeen();
    m_nDirsBefore += engine.GetFoldersRead();
    m_pEngine = nullptr;
    for (std::unique_ptr<platform::Tree>& pTree : engine.ReleaseTrees())
        m_pFiles->AddTree(std::move(pTree));
    // Putting a million records in order takes a moment: on a thread of its own, while this one keeps
    // showing the last counts (the list is not looked at meanwhile) and lets the events in.
    const wxString strLast = GetStatusMessage();
    std::atomic<bool> bCollected{false};
    std::thread collector(
        [&]
        {
            sink.Collect(*m_pFiles);
            platform::ReturnFreeMemory();
            bCollected = true;
        });
    while (!bCollected)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bCollected)
            ReportProgress(&strLast);
    }
    collector.join();

    // The status text ends with the counts and the last start folder given.
    for (const wxString& folder : folders)
        if (!folder.empty())
        {
            m_strCurrentDir = platform::TrimTrailingSeparators(folder);
        }
    if (m_pStatusBar && !m_strCurrentDir.empty())
        m_pStatusBar->SetStatusText(GetStatusMessage(), 0);
}

uint64_t CDirFileDataTraverser::GetFilesSeen() const
{
    return m_nFilesSeenBefore + (m_pEngine ? m_pEngine->GetFilesSeen() : 0);
}

uint64_t CDirFileDataTraverser::GetDirCount() const
{
    return m_nDirsBefore + (m_pEngine ? m_pEngine->GetFoldersRead() : 0);
}

wxString CDirFileDataTraverser::GetCurrentDir() const
{
    if (m_pEngine)
    {
        const wxString strNow = m_pEngine->GetCurrentFolder();
        if (!strNow.empty())
            return strNow;
    }
    return m_strCurrentDir;
}

wxString CDirFileDataTraverser::GetStatusMessage() const
{
    const uint64_t nFiles = m_pFiles->GetCount() + (m_pEngine ? m_pEngine->GetSelected() : 0);
    return FormatStatusMessage(nFiles, GetDirCount(), GetCurrentDir());
}

wxString CDirFileDataTraverser::FormatStatusMessage(uint64_t nFiles, uint64_t nDirs,
                                                    const wxString& strFolder)
{
    const wxString strFiles =
        // TRANSLATORS: the files found so far, for <NUMFILES> in "Found <NUMFILES> in <NUMDIRS>".
        wxGETTEXT_IN_CONTEXT_PLURAL("found", "%llu file", "%llu files", PluralCount(nFiles));
    const wxString strDirs =
        // TRANSLATORS: the folders searched so far, for <NUMDIRS> in "Found <NUMFILES> in <NUMDIRS>",
        // in the form that follows "in".
        wxGETTEXT_IN_CONTEXT_PLURAL("found in", "%llu directory", "%llu directories", PluralCount(nDirs));
    // TRANSLATORS: the progress of the search for files. <NUMFILES> becomes the files found so far ("3
    // files"), <NUMDIRS> the folders searched ("2 directories"): see their texts with the contexts "found"
    // and "found in".
    wxString strMessage = _("Found <NUMFILES> in <NUMDIRS>");
    strMessage.Replace(wxS("<NUMFILES>"),
                       wxString::Format(strFiles, static_cast<unsigned long long>(nFiles)));
    strMessage.Replace(wxS("<NUMDIRS>"), wxString::Format(strDirs, static_cast<unsigned long long>(nDirs)));
    strMessage += '\n';
    strMessage += strFolder;
    return strMessage;
}

bool CDirFileDataTraverser::ReportProgress(const wxString* pMessage)
{
    wxString strMessage; // built only when someone shows it
    if (m_pProgress)
    {
        strMessage = pMessage ? *pMessage : GetStatusMessage();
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
            strMessage = pMessage ? *pMessage : GetStatusMessage();
        m_pStatusBar->SetStatusText(strMessage, 0);
    }
    return !(m_pbCancel && *m_pbCancel);
}
