#include "gui/runs/previewrun.h"

#include <memory>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/touch/recordrun.h"
#include "core/touch/touchfile.h"
#include "core/walk/filedata.h"
#include "gui/runs/filelistprogress.h"
#include "gui/runs/resultlines.h"
#include "gui/runs/runtexts.h"
#include "platform/platform.h"

namespace
{
/// The touch's first look at each record, on the run's workers, and nothing else: a record whose file the
/// touch would change is marked done, with the identity the look found.
class CLookWork : public records::CWork
{
public:
    CFailureQueue& GetFailures() { return m_failures; }

    std::unique_ptr<records::CWorkerState> NewWorker() override
    {
        auto pState = std::make_unique<State>();
        pState->session.SetFailureSink(&m_failures);
        return pState;
    }

    void OnRecord(records::CWorkerState* pState, CFileData& record, size_t) override
    {
        platform::FileInfo info;
        if (static_cast<State*>(pState)->session.LookAt(record, info) != Look::File)
        {
            record.m_runState = CFileData::RunState::NotDone;
            return;
        }
        record.m_id = info.id;
        record.m_runState = CFileData::RunState::Done;
    }

private:
    struct State : records::CWorkerState
    {
        CTouchSession session;
    };
    CFailureQueue m_failures;
};
} // namespace

int PreviewFileList(CFileArray& files, CResultLines& lines, wxWindow* parent)
{
    if (files.IsEmpty())
        return 0;

    const CResultLineFormat lineFormat(_("Would touch : %s"));
    const size_t total = files.GetCount();
    CFileListProgress progress(total, _("Checking files"), _("Please wait while the files are checked"),
                               PreviewProgressFormat(total), parent);

    for (CFileData* record : files)
        record->m_runState = CFileData::RunState::NotDone;
    CLookWork work;
    records::CRun run(files, work);
    progress.Watch(run, work.GetFailures());
    progress.Hide();

    // Each file once, through its first record in list order (as the touch changes it), whatever the
    // threads did: the identities the looks found decide.
    CFileIdSet seen;
    for (CFileData* record : files)
        if (record->m_runState == CFileData::RunState::Done && !seen.Insert(record->m_id))
            record->m_runState = CFileData::RunState::Repeat;
    const size_t count = lineFormat.AddLines(
        files, lines, [](const CFileData& record) { return record.m_runState == CFileData::RunState::Done; });
    progress.LogIfCancelled(PreviewCancelledText);
    return static_cast<int>(count);
}
