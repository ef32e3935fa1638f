#include "gui/runs/touchrun.h"

#include <memory>

#include <wx/log.h>
#include <wx/utils.h>

#include "cli/undocommand.h"
#include "core/walk/filedata.h"
#include "gui/runs/filelistprogress.h"
#include "gui/runs/resultlines.h"
#include "gui/runs/runtexts.h"
#include "gui/dialogs/touchdlg.h"
#include "core/touch/recordrun.h"
#include "core/touch/touchfile.h"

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
/// The touch of each record, on the run's workers: each worker has a session of its own, and they share
/// the set of files changed, the journal and the failures.
class CTouchWork : public records::CWork
{
public:
    CTouchWork(bool bModification, bool bCreation, bool bAccess, const wxDateTime& dtChosen, int nOffset,
               int nArchive, int nHidden, int nSystem, int nReadOnly, bool bSetAttributes,
               journal::CWriter* pJournal)
        : m_pJournal(pJournal)
    {
        m_touch.bModification = bModification;
        m_touch.bCreation = bCreation;
        m_touch.bAccess = bAccess;
        m_touch.dtChosen = dtChosen;
        m_touch.nOffset = nOffset;
        m_touch.nArchive = nArchive;
        m_touch.nHidden = nHidden;
        m_touch.nSystem = nSystem;
        m_touch.nReadOnly = nReadOnly;
        m_touch.bSetAttributes = bSetAttributes;
    }

    CFailureQueue& GetFailures() { return m_failures; }

    std::unique_ptr<records::CWorkerState> NewWorker() override
    {
        auto pState = std::make_unique<State>(&m_touched);
        pState->session.SetFailureSink(&m_failures);
        pState->session.SetJournal(m_pJournal);
        return pState;
    }

    void OnRecord(records::CWorkerState* pState, CFileData& record, size_t) override
    {
        CFileData* const one[1] = {&record};
        static const std::atomic<bool> kNever{false};
        static_cast<State*>(pState)->session.TouchRecords(one, 1, m_touch, kNever);
    }

    size_t OnRecords(records::CWorkerState* pState, CFileData* const* records, size_t nCount, size_t,
                     const std::atomic<bool>& cancel) override
    {
        return static_cast<State*>(pState)->session.TouchRecords(records, nCount, m_touch, cancel);
    }

private:
    struct State : records::CWorkerState
    {
        explicit State(CSharedFileIdSet* pTouched) : session(pTouched) {}
        CTouchSession session;
    };

    CTouchSession::RecordTouch m_touch;
    journal::CWriter* const m_pJournal;
    CSharedFileIdSet m_touched;
    CFailureQueue m_failures;
};
} // namespace

int TouchFileList(CFileArray& files, wxArrayString& lines, wxWindow* parent)
{
    lines.Empty();
    CResultLines store;
    const int count = TouchFileList(files, store, parent);
    lines.Alloc(store.GetCount());
    for (size_t i = 0; i < store.GetCount(); ++i)
        lines.Add(store.GetLine(i));
    return count;
}

int TouchFileList(CFileArray& files, CResultLines& lines, wxWindow* parent)
{
    if (files.IsEmpty())
        return 0;

    TouchDlg dlg(parent);
    auto busy = std::make_unique<wxBusyCursor>();

    uint32_t anyOf = 0;
    uint32_t allOf = platform::kInvalidAttributes;
    for (const CFileData* record : files)
    {
        anyOf |= record->m_dwAttributes;
        allOf &= record->m_dwAttributes;
    }
    if (allOf != platform::kInvalidAttributes)
    {
        PresetAttributeBox(dlg, &TouchDlg::SetReadOnly, platform::kAttrReadOnly, anyOf, allOf);
        PresetAttributeBox(dlg, &TouchDlg::SetArchive, platform::kAttrArchive, anyOf, allOf);
        PresetAttributeBox(dlg, &TouchDlg::SetHidden, platform::kAttrHidden, anyOf, allOf);
        PresetAttributeBox(dlg, &TouchDlg::SetSystem, platform::kAttrSystem, anyOf, allOf);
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

    // What this run changes is recorded first, so that Actions > Undo Last Touch can give it back: the
    // times it writes, and the attribute state when it sets attributes or a creation time.
    std::unique_ptr<CRunJournal> pJournal;
    if (setTimes || setAttributes)
    {
        journal::Header header;
        header.kind = journal::RunKind::Window;
        header.times =
            static_cast<uint8_t>((setTimes ? journal::kModification : 0) | (pAccess ? journal::kAccess : 0) |
                                 (setAttributes || pCreation ? journal::kAttributes : 0));
        header.offset = offset;
        if (!setTimes)
            header.command = "qvtouch-window (attributes)";
        else if (offset != 0)
            header.command = wxString::Format(wxS("qvtouch-window -o %d"), offset).utf8_string();
        else
            header.command =
                "qvtouch-window -d " + modification.Format(wxS("%Y-%m-%d -t %H:%M:%S")).utf8_string();
        pJournal = std::make_unique<CRunJournal>(header);
        if (!pJournal->IsOpen())
        {
            wxLogError(_("%s. Nothing was touched."), pJournal->GetError());
            return 0;
        }
    }

    const CResultLineFormat lineFormat(_("Processing file : %s"));
    const size_t total = files.GetCount();
    // Each file once, and always through its first record, whichever worker gets there first.
    files.MarkRepeats();

    // The progress dialog says that work goes on from here, so the busy cursor is no longer needed (and
    // the pointer over Cancel shows as usual).
    busy.reset();
    CFileListProgress progress(total, _("Touching files"), _("Please wait while the files are touched"),
                               TouchProgressFormat(total), parent);

    CTouchWork work(pModification != nullptr, pCreation != nullptr, pAccess != nullptr, modification, offset,
                    archive, hidden, system, readOnly, setAttributes,
                    pJournal ? pJournal->GetWriter() : nullptr);
    for (CFileData* record : files)
        record->m_runState = CFileData::RunState::NotDone;
    records::CRun run(files, work);
    progress.Watch(run, work.GetFailures());
    // The journal's end goes to the disk while the window still answers.
    bool bFinished = true;
    if (pJournal)
        progress.WaitFor([&] { bFinished = pJournal->Finish(); });
    if (!bFinished)
        wxLogError(wxS("%s"), pJournal->GetError());
    // Off the screen before any message is shown.
    progress.Hide();
    const size_t count = lineFormat.AddLines(
        files, lines, [](const CFileData& record) { return record.m_runState == CFileData::RunState::Done; });
    progress.LogIfCancelled(TouchCancelledText);
    return static_cast<int>(count);
}
