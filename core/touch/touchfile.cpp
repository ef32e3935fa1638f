#include "core/touch/touchfile.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <wx/intl.h>
#include <wx/log.h>

#include "core/walk/filedata.h"
#include "platform/platform.h"
#include "core/journal/journal.h"

Look LookAtFile(CFailureSink& failures, const platform::FileAt& at, const wxString& strPath,
                platform::FileInfo& info, unsigned parts)
{
    if (!platform::GetFileInfoAt(at, info, parts))
    {
        failures.Report({TouchFailure::Kind::Touch, platform::LastError(), strPath, {}, {}});
        return Look::Failed;
    }
    if (info.attributes == platform::kInvalidAttributes)
    {
        failures.Report({TouchFailure::Kind::NotRegular, 0, strPath, {}, {}});
        return Look::Failed;
    }
    if (info.attributes & platform::kAttrDirectory)
        return Look::Folder; // folders are never changed
    return Look::File;
}

Look LookAtFile(CFailureSink& failures, const platform::FileAt& at, const std::function<wxString()>& pathOf,
                platform::HeldFile* pHeld, bool bByNameIfNoDescriptor, platform::FileStamp& stamp)
{
    bool bLooked = false;
    if (pHeld)
    {
        bLooked = pHeld->Open(at, stamp);
        if (!bLooked && (!bByNameIfNoDescriptor ||
                         platform::KindOf(platform::LastError()) != platform::ErrorKind::OutOfHandles))
        {
            const platform::ErrorCode nError = platform::LastError();
            failures.Report({TouchFailure::Kind::Touch, nError, pathOf(), {}, {}});
            return Look::Failed;
        }
    }
    if (!bLooked && !platform::GetFileStampAt(at, stamp))
    {
        const platform::ErrorCode nError = platform::LastError();
        failures.Report({TouchFailure::Kind::Touch, nError, pathOf(), {}, {}});
        return Look::Failed;
    }
    if (!stamp.regular)
    {
        failures.Report({TouchFailure::Kind::NotRegular, 0, pathOf(), {}, {}});
        return Look::Failed;
    }
    return Look::File;
}

namespace
{

/// Applies one three-state request to `dwWord`: 0 clears `dwBit`, 1 sets it, anything else leaves it.
void ApplyRequest(uint32_t& dwWord, uint32_t dwBit, int nRequest)
{
    if (nRequest == 0)
        dwWord &= ~dwBit;
    else if (nRequest == 1)
        dwWord |= dwBit;
}

/// What the look before a touch must read besides type, identity and times.
unsigned LookParts(bool bSetAttributes, bool bWantWord, const wxDateTime* pdtCreation, int nOffset)
{
    unsigned parts = platform::kInfoBasic;
    if (bSetAttributes || bWantWord)
        parts |= platform::kInfoAttributes;
    if (pdtCreation && nOffset != 0)
        parts |= platform::kInfoCreation;
    return parts;
}

/// The one look at a file, the change and the report, for a file reached by `at`. With `pKnown` the
/// caller has looked already (LookAtFile with LookParts) and counted the file as touched. `pStored` (when
/// given) receives the modification and access times the file holds afterwards, to the nanosecond (an
/// absent time: as it was).
uint32_t TouchAt(CFailureSink& failures, const platform::FileAt& at, const wxString& strPath,
                 CSharedFileIdSet* pTouched, bool* pbRepeat, wxDateTime* pdtModification,
                 wxDateTime* pdtCreation, wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden,
                 int nSystem, int nReadOnly, bool bSetAttributes, bool bWantWord,
                 const platform::FileInfo* pKnown = nullptr, platform::FileTime* pStored = nullptr)
{
    if (pbRepeat)
        *pbRepeat = false;
    const bool bTimes = pdtModification || pdtCreation || pdtAccess;
    const unsigned parts = LookParts(bSetAttributes, bWantWord, pdtCreation, nOffset);

    // One look at the file gives the type, the identity and the times an offset shifts.
    platform::FileInfo info;
    if (pKnown)
        info = *pKnown;
    else
    {
        if (LookAtFile(failures, at, strPath, info, parts) != Look::File)
            return platform::kInvalidAttributes;
        if (pTouched && !pTouched->Insert(info.id))
        {
            if (pbRepeat)
                *pbRepeat = true;
            return info.attributes;
        }
    }
    if (pStored)
    {
        pStored[0] = info.exactModification;
        pStored[1] = info.exactAccess;
    }

    uint32_t dwAttributes = info.attributes;
    bool bAttributesStored = true;
    if (bSetAttributes)
    {
        ApplyRequest(dwAttributes, platform::kAttrReadOnly, nReadOnly);
        ApplyRequest(dwAttributes, platform::kAttrArchive, nArchive);
        ApplyRequest(dwAttributes, platform::kAttrHidden, nHidden);
        ApplyRequest(dwAttributes, platform::kAttrSystem, nSystem);
        // On Linux no attribute stands in the way of a time write, so nothing is lifted around it.
        if (!platform::SetAttributeWordAt(at, info, dwAttributes))
        {
            bAttributesStored = false;
            failures.Report({TouchFailure::Kind::Attributes, platform::LastError(), strPath, {}, {}});
        }
    }

    if (bTimes)
    {
        // Index 0 modification, 1 creation, 2 access: what is asked, and then what was stored.
        wxDateTime* values[3] = {pdtModification, pdtCreation, pdtAccess};
        const platform::FileTime* current[3] = {&info.exactModification, &info.exactCreation,
                                                &info.exactAccess};
        platform::FileTime wanted[3];
        platform::FileTime* present[3] = {nullptr, nullptr, nullptr};
        for (int i = 0; i < 3; ++i)
        {
            if (!values[i])
                continue;
            // A shift starts from the file's own time, to the nanosecond; a time the file system does not
            // report (a creation time) is not written rather than made up.
            wanted[i] =
                nOffset != 0 ? current[i]->Shifted(nOffset) : platform::FileTime::FromDateTime(*values[i]);
            if (wanted[i].valid)
                present[i] = &wanted[i];
        }
        // Where the file system keeps a creation time of its own that cannot be set (FAT, exFAT, the
        // kernel's NTFS driver), the other times are still written and the creation time is reported.
        if (present[1] && !platform::CanSetCreationTime(at, info))
        {
            failures.Report({TouchFailure::Kind::Creation, 0, strPath, {}, {}});
            present[1] = nullptr;
        }
        platform::FileTime stored[3] = {wanted[0], wanted[1], wanted[2]};
        platform::FileTime* storing[3] = {present[0] ? &stored[0] : nullptr,
                                          present[1] ? &stored[1] : nullptr,
                                          present[2] ? &stored[2] : nullptr};
        if (present[0] || present[1] || present[2])
        {
            if (!platform::SetFileTimesAt(at, storing[2], storing[0], storing[1], info))
            {
                const platform::FileTime* asked[3] = {present[0], present[2], present[1]};
                failures.Report(DescribeTimeWriteFailure(strPath, at, platform::LastError(), asked, 3));
                // The caller keeps these values as the file's times: give it the times the file kept.
                platform::FileInfo now;
                if (platform::GetFileInfoAt(
                        at, now, parts | (pdtCreation ? static_cast<unsigned>(platform::kInfoCreation) : 0u)))
                    info = now;
                for (int i = 0; i < 3; ++i)
                    stored[i] = *current[i];
            }
            else
            {
                for (int i = 0; i < 3; ++i)
                {
                    if (!present[i] || stored[i] == wanted[i])
                        continue;
                    if (IsOutOfTolerance(wanted[i], stored[i], i == 2))
                        failures.Report({TouchFailure::Kind::Stored, 0, strPath, wanted[i], stored[i]});
                }
                if (pStored)
                {
                    if (present[0])
                        pStored[0] = stored[0];
                    if (present[2])
                        pStored[1] = stored[2];
                }
            }
        }
        for (int i = 0; i < 3; ++i)
            if (values[i])
                *values[i] = present[i] ? stored[i].ToDateTime() : current[i]->ToDateTime();
    }

    // A bit that could not be stored (another user's file, no extended attributes there) must not be
    // reported as set: the caller keeps the result as the file's word.
    if (!bAttributesStored)
    {
        platform::FileInfo now;
        return platform::GetFileInfoAt(at, now, platform::kInfoAttributes) ? now.attributes
                                                                           : platform::kInvalidAttributes;
    }
    return dwAttributes;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

CTouchSession::CTouchSession(CSharedFileIdSet* pTouched)
    : m_pCursorTree(nullptr), m_pTouched(pTouched ? pTouched : &m_ownTouched), m_pFailures(&m_logger)
{
}

CTouchSession::~CTouchSession() = default;

bool CTouchSession::Locate(const CFileData& record)
{
    const CFileFolder& folder = record.GetFolder();
    const platform::Tree& tree = *folder.pTree;
    if (m_pCursorTree != &tree)
    {
        m_pCursor = std::make_unique<platform::TreeCursor>(tree);
        m_pCursorTree = &tree;
    }
    if (!m_pCursor->GoTo(folder.rel))
    {
        m_pFailures->Report({TouchFailure::Kind::Touch, platform::LastError(), record.GetPath(), {}, {}});
        return false;
    }
    return true;
}

bool CTouchSession::Reach(const CFileData& record, std::unique_ptr<platform::NamedFile>& pNamed,
                          platform::FileAt& at)
{
    if (record.IsWalked())
    {
        if (!Locate(record))
            return false;
        at = platform::FileAt{&m_pCursor->GetFolder(), record.GetName(), false};
        return true;
    }
    pNamed = std::make_unique<platform::NamedFile>(record.GetPath());
    if (!pNamed->IsOpen())
    {
        m_pFailures->Report({TouchFailure::Kind::Touch, pNamed->GetError(), record.GetPath(), {}, {}});
        return false;
    }
    at = pNamed->GetAt();
    return true;
}

Look CTouchSession::LookAt(const CFileData& record, platform::FileInfo& info)
{
    std::unique_ptr<platform::NamedFile> pNamed;
    platform::FileAt at{};
    if (!Reach(record, pNamed, at))
        return Look::Failed;
    return LookAtFile(*m_pFailures, at, record.GetPath(), info, platform::kInfoBasic);
}

uint32_t CTouchSession::Touch(const CFileData& record, wxDateTime* pdtModification, wxDateTime* pdtCreation,
                              wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden, int nSystem,
                              int nReadOnly, bool bSetAttributes, bool* pbRepeat)
{
    if (pbRepeat)
        *pbRepeat = false;
    const wxString strPath = record.GetPath();
    std::unique_ptr<platform::NamedFile> pNamed;
    platform::FileAt at{};
    if (!Reach(record, pNamed, at))
        return platform::kInvalidAttributes;
    if (!m_pJournal)
        return TouchAt(*m_pFailures, at, strPath, m_pTouched, pbRepeat, pdtModification, pdtCreation,
                       pdtAccess, nOffset, nArchive, nHidden, nSystem, nReadOnly, bSetAttributes, false);

    // With a journal: one look serves the journal's record of the file and its change. A file reached
    // again is neither recorded nor changed again.
    platform::FileInfo info;
    if (LookAtFile(*m_pFailures, at, strPath, info, LookParts(bSetAttributes, false, pdtCreation, nOffset)) !=
        Look::File)
        return platform::kInvalidAttributes;
    if (!m_pTouched->Insert(info.id))
    {
        if (pbRepeat)
            *pbRepeat = true;
        return info.attributes;
    }
    platform::FileTime recorded[journal::kTimeSlots];
    if (!Record(record, at, strPath, info, pdtModification, pdtAccess, nOffset, recorded))
        return platform::kInvalidAttributes;
    platform::FileTime stored[journal::kTimeSlots];
    const uint32_t result =
        TouchAt(*m_pFailures, at, strPath, nullptr, nullptr, pdtModification, pdtCreation, pdtAccess, nOffset,
                nArchive, nHidden, nSystem, nReadOnly, bSetAttributes, false, &info, stored);
    RecordResult(at, info, recorded, stored);
    return result;
}

bool CTouchSession::Record(const CFileData& record, const platform::FileAt& at, const wxString& strPath,
                           const platform::FileInfo& info, const wxDateTime* pdtModification,
                           const wxDateTime* pdtAccess, int nOffset, platform::FileTime* newTimes)
{
    m_bRecorded = false;
    const uint8_t parts = m_pJournal->GetHeader().times;
    const platform::FileTime oldTimes[journal::kTimeSlots] = {info.exactModification, info.exactAccess};
    newTimes[0] = info.exactModification;
    newTimes[1] = info.exactAccess;
    const wxDateTime* values[journal::kTimeSlots] = {pdtModification, pdtAccess};
    for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
        if (values[slot])
            newTimes[slot] = nOffset != 0 ? oldTimes[slot].Shifted(nOffset)
                                          : platform::FileTime::FromDateTime(*values[slot]);
    platform::AttributeState state;
    if ((parts & journal::kAttributes) && !platform::ReadAttributeState(at, info, state))
    {
        m_pFailures->Report({TouchFailure::Kind::JournalFile, platform::LastError(), strPath, {}, {}});
        return false;
    }
    platform::ErrorCode nError = platform::CodeFor(platform::ErrorKind::NotFound);
    const journal::FolderPtr pJournalFolder = JournalFolderFor(record, at, nError);
    if (pJournalFolder && journal::IsPlainName(at.name))
    {
        journal::CBatch& batch = m_batch;
        batch.Start(pJournalFolder, info.id.volume);
        batch.AddFile(at.name, info.id, info.birth, oldTimes, parts, newTimes, &state);
        if (m_pJournal->Write(batch))
        {
            m_bRecorded = true;
            m_journalId = info.id;
            return true;
        }
        nError = platform::LastErrorOr(platform::ErrorKind::Io);
    }
    m_pFailures->Report({TouchFailure::Kind::JournalFile, nError, strPath, {}, {}});
    return false;
}

journal::FolderPtr CTouchSession::JournalFolderFor(const CFileData& record, const platform::FileAt& at,
                                                   platform::ErrorCode& nError)
{
    // The journal names the folder by its real path: for a walked record its start folder's and the
    // names below it (the walk follows no link), worked out once per folder; for a record made from a path
    // the real path of the folder it was found in.
    const CFileFolder* const pFolder = &record.GetFolder();
    journal::FolderPtr pJournalFolder;
    if (record.IsWalked() && pFolder == m_pJournalFolderOf)
        pJournalFolder = m_pJournalFolder;
    else
    {
        platform::NativeString strFolder;
        if (record.IsWalked())
        {
            if (pFolder->pTree != m_pRealTree)
            {
                m_strRealTree = pFolder->pTree->GetRealPath();
                m_pRealTree = m_strRealTree.empty() ? nullptr : pFolder->pTree;
            }
            if (!m_strRealTree.empty())
            {
                strFolder = m_strRealTree;
                if (!pFolder->rel.empty())
                {
                    if (strFolder.back() != platform::kNativeSeparator)
                        strFolder += platform::kNativeSeparator;
                    strFolder += pFolder->rel;
                }
            }
        }
        else if (at.folder)
            strFolder = platform::GetFolderRealPath(*at.folder);
        m_pJournalFolderOf = nullptr;
        if (strFolder.empty())
            nError = platform::LastErrorOr(platform::ErrorKind::NotFound);
        else
        {
            pJournalFolder = JournalFolderOf(platform::ToJournalPath(strFolder));
            m_pJournalFolder = pJournalFolder;
            if (record.IsWalked())
                m_pJournalFolderOf = pFolder;
        }
    }
    return pJournalFolder;
}

journal::FolderPtr CTouchSession::JournalFolderOf(const std::string& strPath)
{
    // The folders above the one in hand, nearest last: those that are not above this one go.
    while (!m_journalFolders.empty())
    {
        const std::string& above = m_journalFolders.back().first;
        if (strPath == above)
            return m_journalFolders.back().second;
        if (strPath.size() > above.size() && strPath.compare(0, above.size(), above) == 0 &&
            (above == "/" || strPath[above.size()] == '/'))
            break;
        m_journalFolders.pop_back();
    }
    journal::FolderPtr pFolder;
    if (m_journalFolders.empty())
        pFolder = journal::FolderOfPath(strPath);
    else
    {
        const std::string& above = m_journalFolders.back().first;
        pFolder = journal::MakeFolder(m_journalFolders.back().second,
                                      strPath.substr(above == "/" ? 1 : above.size() + 1));
    }
    m_journalFolders.emplace_back(strPath, pFolder);
    return pFolder;
}

void CTouchSession::RecordResult(const platform::FileAt& at, const platform::FileInfo& before,
                                 const platform::FileTime* recorded, const platform::FileTime* stored)
{
    if (!m_bRecorded)
        return;
    m_bRecorded = false;
    const uint8_t parts = m_pJournal->GetHeader().times;
    if (!(parts & journal::kAttributes))
    {
        // Times only: what the write stored (read back where the file system may round) is what the file
        // holds; only where it differs from what was recorded does undo need to know.
        if (stored[0] == recorded[0] && stored[1] == recorded[1])
            return;
        journal::CBatch& batch = m_batch;
        batch.Start(m_pJournalFolder, before.id.volume);
        batch.AddCorrection(at.name, before.id, stored, parts, nullptr);
        m_pJournal->Write(batch);
        return;
    }
    // Attributes too: what the file really holds now, the times to the nanosecond and the attribute state.
    platform::FileInfo info;
    if (!platform::GetFileInfoAt(at, info, platform::kInfoBasic) || info.id != m_journalId)
        return;
    const platform::FileTime now[journal::kTimeSlots] = {info.exactModification, info.exactAccess};
    platform::AttributeState state;
    const bool bState = platform::ReadAttributeState(at, info, state);
    journal::CBatch& batch = m_batch;
    batch.Start(m_pJournalFolder, info.id.volume);
    batch.AddCorrection(at.name, info.id, now, parts, bState ? &state : nullptr);
    m_pJournal->Write(batch);
}

void CTouchSession::TouchRecord(CFileData& record, const RecordTouch& touch)
{
    // Each file starts from the chosen time: the values come back holding what that file stored (a
    // clamped or shifted time), which is no value to hand to the next file.
    wxDateTime modification = touch.dtChosen, creation = touch.dtChosen, access = touch.dtChosen;
    wxDateTime* const pModification = touch.bModification ? &modification : nullptr;
    wxDateTime* const pCreation = touch.bCreation ? &creation : nullptr;
    wxDateTime* const pAccess = touch.bAccess ? &access : nullptr;
    bool bRepeat = false;
    const uint32_t attributes =
        Touch(record, pModification, pCreation, pAccess, touch.nOffset, touch.nArchive, touch.nHidden,
              touch.nSystem, touch.nReadOnly, touch.bSetAttributes, &bRepeat);
    Settle(record, attributes, bRepeat, touch, pModification, pCreation, pAccess);
}

void CTouchSession::Settle(CFileData& record, uint32_t attributes, bool bRepeat, const RecordTouch& touch,
                           const wxDateTime* pModification, const wxDateTime* pCreation,
                           const wxDateTime* pAccess)
{
    // A file reached a second time (a hard link, a folder named twice) was changed once already.
    if (bRepeat)
    {
        record.m_runState = CFileData::RunState::Repeat;
        return;
    }
    // A path that is no longer a file was not touched: its record keeps the times it was found with.
    if (attributes != platform::kInvalidAttributes)
        record.UpdateTimes(pCreation, pAccess, pModification);
    if (touch.bSetAttributes)
        record.m_dwAttributes = attributes;
    record.m_runState = CFileData::RunState::Done;
}

size_t CTouchSession::TouchRecords(CFileData* const* records, size_t nCount, const RecordTouch& touch,
                                   const std::atomic<bool>& cancel)
{
    size_t nDone = 0;
    while (nDone < nCount && !cancel.load(std::memory_order_relaxed))
    {
        CFileData& first = *records[nDone];
        if (first.m_bRepeat)
        {
            first.m_runState = CFileData::RunState::Repeat;
            ++nDone;
            continue;
        }
        // Without a journal, or for a record made from a path (a folder of its own), one at a time.
        if (!m_pJournal || !first.IsWalked())
        {
            TouchRecord(first, touch);
            ++nDone;
            continue;
        }
        // The records that follow in the same folder go in one journal batch.
        size_t nEnd = nDone + 1;
        while (nEnd < nCount && nEnd - nDone < journal::kBatchFiles &&
               &records[nEnd]->GetFolder() == &first.GetFolder())
            ++nEnd;
        nDone += TouchFolderBatch(records + nDone, nEnd - nDone, touch, cancel);
    }
    return nDone;
}

size_t CTouchSession::TouchFolderBatch(CFileData* const* records, size_t nCount, const RecordTouch& touch,
                                       const std::atomic<bool>& cancel)
{
    // First the look at each file and its journal record, then the batch is written, then the files are
    // changed (each through a handle of the very file looked at), then what the file system stored
    // otherwise is written. A file whose record was not written is not changed.
    if (!Locate(*records[0]))
    {
        // The folder cannot be reached: its files are said one by one, as Touch says them.
        Settle(*records[0], platform::kInvalidAttributes, false, touch, nullptr, nullptr, nullptr);
        size_t nDone = 1;
        for (; nDone < nCount && !cancel.load(std::memory_order_relaxed); ++nDone)
            TouchRecord(*records[nDone], touch);
        return nDone;
    }
    const platform::FolderHandle* const folder = &m_pCursor->GetFolder();
    const uint8_t parts = m_pJournal->GetHeader().times;
    const unsigned lookParts =
        LookParts(touch.bSetAttributes, false, touch.bCreation ? &touch.dtChosen : nullptr, touch.nOffset);
    std::vector<PendingRecord>& pending = m_pending;
    pending.clear();
    journal::CBatch& batch = m_batch;
    platform::ErrorCode nFolderError = platform::CodeFor(platform::ErrorKind::NotFound);
    journal::FolderPtr pJournalFolder;
    size_t nTaken = 0;
    for (; nTaken < nCount; ++nTaken)
    {
        if (cancel.load(std::memory_order_relaxed))
            break;
        CFileData& record = *records[nTaken];
        if (record.m_bRepeat)
        {
            record.m_runState = CFileData::RunState::Repeat;
            continue;
        }
        const platform::FileAt at{folder, record.GetName(), false};
        PendingRecord file{&record, {}, {}};
        if (LookAtFile(*m_pFailures, at, record.GetPath(), file.info, lookParts) != Look::File)
        {
            Settle(record, platform::kInvalidAttributes, false, touch, nullptr, nullptr, nullptr);
            continue;
        }
        if (!pending.empty() && file.info.id.volume != batch.GetVolume())
            break; // another file system in the same folder (a file mounted over a name): the next batch
        if (!m_pTouched->Insert(file.info.id))
        {
            Settle(record, file.info.attributes, true, touch, nullptr, nullptr, nullptr);
            continue;
        }
        const platform::FileTime oldTimes[journal::kTimeSlots] = {file.info.exactModification,
                                                                  file.info.exactAccess};
        const bool values[journal::kTimeSlots] = {touch.bModification, touch.bAccess};
        for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
            file.recorded[slot] = !values[slot]   ? oldTimes[slot]
                                  : touch.nOffset ? oldTimes[slot].Shifted(touch.nOffset)
                                                  : platform::FileTime::FromDateTime(touch.dtChosen);
        platform::AttributeState state;
        if ((parts & journal::kAttributes) && !platform::ReadAttributeState(at, file.info, state))
        {
            m_pFailures->Report(
                {TouchFailure::Kind::JournalFile, platform::LastError(), record.GetPath(), {}, {}});
            Settle(record, platform::kInvalidAttributes, false, touch, nullptr, nullptr, nullptr);
            continue;
        }
        if (!pJournalFolder && pending.empty())
        {
            pJournalFolder = JournalFolderFor(record, at, nFolderError);
            if (pJournalFolder)
                batch.Start(pJournalFolder, file.info.id.volume);
        }
        if (!pJournalFolder || !journal::IsPlainName(at.name))
        {
            m_pFailures->Report({TouchFailure::Kind::JournalFile, nFolderError, record.GetPath(), {}, {}});
            Settle(record, platform::kInvalidAttributes, false, touch, nullptr, nullptr, nullptr);
            continue;
        }
        batch.AddFile(at.name, file.info.id, file.info.birth, oldTimes, parts, file.recorded, &state);
        pending.push_back(file);
    }
    if (pending.empty())
        return nTaken;
    if (!m_pJournal->Write(batch))
    {
        const platform::ErrorCode nError = platform::LastErrorOr(platform::ErrorKind::Io);
        for (const PendingRecord& file : pending)
        {
            m_pFailures->Report({TouchFailure::Kind::JournalFile, nError, file.record->GetPath(), {}, {}});
            Settle(*file.record, platform::kInvalidAttributes, false, touch, nullptr, nullptr, nullptr);
        }
        return nTaken;
    }
    batch.Start(pJournalFolder, pending.front().info.id.volume);
    size_t nLeft = 0;
    for (PendingRecord& file : pending)
    {
        CFileData& record = *file.record;
        const platform::FileAt at{folder, record.GetName(), false};
        // After a cancel the files in hand are done, and the others recorded keep their times: the
        // journal says so (a correction with the times they hold), so undo finds them as the run left
        // them. With attributes recorded, the batch is done whole.
        if (!(parts & journal::kAttributes) && cancel.load(std::memory_order_relaxed))
        {
            const platform::FileTime kept[journal::kTimeSlots] = {file.info.exactModification,
                                                                  file.info.exactAccess};
            batch.AddCorrection(at.name, file.info.id, kept, parts, nullptr);
            ++nLeft;
            continue;
        }
        wxDateTime modification = touch.dtChosen, creation = touch.dtChosen, access = touch.dtChosen;
        wxDateTime* const pModification = touch.bModification ? &modification : nullptr;
        wxDateTime* const pCreation = touch.bCreation ? &creation : nullptr;
        wxDateTime* const pAccess = touch.bAccess ? &access : nullptr;
        platform::FileTime stored[journal::kTimeSlots];
        const uint32_t attributes =
            TouchAt(*m_pFailures, at, record.GetPath(), nullptr, nullptr, pModification, pCreation, pAccess,
                    touch.nOffset, touch.nArchive, touch.nHidden, touch.nSystem, touch.nReadOnly,
                    touch.bSetAttributes, false, &file.info, stored);
        Settle(record, attributes, false, touch, pModification, pCreation, pAccess);
        if (!(parts & journal::kAttributes))
        {
            if (stored[0] != file.recorded[0] || stored[1] != file.recorded[1])
                batch.AddCorrection(at.name, file.info.id, stored, parts, nullptr);
            continue;
        }
        // Attributes too: what the file really holds now, the times to the nanosecond and the state.
        platform::FileInfo now;
        if (!platform::GetFileInfoAt(at, now, platform::kInfoBasic) || now.id != file.info.id)
            continue;
        const platform::FileTime held[journal::kTimeSlots] = {now.exactModification, now.exactAccess};
        platform::AttributeState state;
        const bool bState = platform::ReadAttributeState(at, now, state);
        batch.AddCorrection(at.name, now.id, held, parts, bState ? &state : nullptr);
    }
    if (!batch.IsEmpty())
        m_pJournal->Write(batch);
    // A long run syncs its journal as it goes: the sync at its end (after a Cancel too) is then short.
    m_pJournal->SyncIfDue();
    return nTaken - nLeft;
}

uint32_t TouchFile(const wxString& strFileName, wxDateTime* pdtModification, wxDateTime* pdtCreation,
                   wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden, int nSystem, int nReadOnly,
                   bool bSetAttributes)
{
    CFailureLogger logger;
    const platform::NamedFile file(strFileName);
    if (!file.IsOpen())
    {
        logger.Report({TouchFailure::Kind::Touch, file.GetError(), strFileName, {}, {}});
        return platform::kInvalidAttributes;
    }
    return TouchAt(logger, file.GetAt(), strFileName, nullptr, nullptr, pdtModification, pdtCreation,
                   pdtAccess, nOffset, nArchive, nHidden, nSystem, nReadOnly, bSetAttributes, true);
}
