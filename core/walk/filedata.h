// One file's record and the list that holds the records of a gathering. A million records must fit in
// little memory: a record holds no string of its own; its folder's path is kept once per folder and its
// name in its folder's block of names.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "platform/platform.h"

/// The folder of a block of records: where the walk found them.
struct CFileFolder
{
    /// As the user sees it: the start folder as given, "/", the names below it (no trailing "/").
    wxString strPath;
    /// The names below the start folder joined by platform::kNativeSeparator ("" for the start folder).
    platform::NativeString rel;
    /// The start folder, owned by the list; null for records made from a path (InitFromPath).
    const platform::Tree* pTree = nullptr;
    /// The records' names (bytes), each ended by a NUL; for a record made from a path, its whole path.
    platform::NativeString names;
    /// Made for one record from a path (InitFromPath), which owns it until a list takes the record.
    bool bOwnedByRecord = false;
};

/// One file that a touch will process: where it is, and its attribute word, three times, size and identity
/// as found.
class CFileData
{
public:
    /// No place yet (an empty path), attribute word 0, the three times invalid, size 0.
    CFileData();
    ~CFileData();
    /// Records move (a block's records when it grows; a record made from a path into a list), never copy.
    CFileData(CFileData&& other) noexcept;
    CFileData& operator=(CFileData&& other) noexcept;
    CFileData(const CFileData&) = delete;
    CFileData& operator=(const CFileData&) = delete;

    /// Fills a default-constructed record for a path that was not found by a search (a dropped item):
    /// the record then owns its path. Returns false, with the path emptied and the times invalid, when the
    /// path does not exist or cannot be opened for reading; folders pass.
    bool InitFromPath(const wxString& strPath);

    /// The path as the user sees it: the folder's path, "/" and the name (made on each call).
    wxString GetPath() const;
    /// The name in its folder in the kernel's bytes (a record made from a path: the whole path).
    const platform::NativeChar* GetName() const;
    /// The folder the walk found the file in (a record made from a path: a folder with no tree).
    const CFileFolder& GetFolder() const { return *m_pFolder; }
    /// True for a record the walk found (reached from its start folder, never through a link).
    bool IsWalked() const { return m_pFolder && m_pFolder->pTree; }

    /// Copies each given time into the record and leaves the others.
    void UpdateTimes(const wxDateTime* pdtCreation, const wxDateTime* pdtAccess,
                     const wxDateTime* pdtModification);
    /// Takes the attribute word, times, size and identity of `info`.
    void Assign(const platform::FileInfo& info);

    wxDateTime m_dtCreation;
    wxDateTime m_dtAccess;
    wxDateTime m_dtModification;
    uint64_t m_ullSize;
    /// The file's identity as found (not set when it was not looked at).
    platform::FileId m_id;
    uint32_t m_dwAttributes;

private:
    friend class CFileArray;
    friend class CFileBlockWriter;
    /// Where its name starts in its folder's names.
    uint32_t m_nNameAt = 0;
    /// Its folder: in its block, or (a record made from a path, until a list takes it) its own.
    const CFileFolder* m_pFolder = nullptr;

public:
    /// True when an earlier record of the same list is the same file (device and inode as found): a touch
    /// changes, and a list shows, each file once.
    bool m_bRepeat = false;
    /// What the window's last run did with the record (set by that run).
    enum class RunState : uint8_t
    {
        NotDone, ///< not reached (a cancelled run) or not a file to list
        Done,    ///< processed: it has a result line
        Repeat   ///< the same file as a record processed before: no line
    };
    RunState m_runState = RunState::NotDone;
};

/// The records of one folder, in one piece: the folder once, the records one after the other.
struct CFileBlock
{
    CFileFolder folder;
    std::vector<CFileData> records;
};

/// Fills one block: a record for each name added, pointing into the block.
class CFileBlockWriter
{
public:
    /// Starts a block for the folder `strPath` (as the user sees it), `rel` below the start folder `pTree`.
    CFileBlockWriter(const wxString& strPath, const platform::NativeString& rel, const platform::Tree* pTree);
    /// Adds a record for the file `name` (bytes) and returns it, for the caller to fill.
    CFileData& Add(const platform::NativeChar* name);
    bool IsEmpty() const { return m_pBlock->records.empty(); }
    /// The block made; the writer is done with it.
    std::unique_ptr<CFileBlock> Take();

private:
    std::unique_ptr<CFileBlock> m_pBlock;
};

/// Ordered list of records, in blocks of one folder each, and the start folders its records refer to.
/// Record pointers stay valid until DeleteAll or the list's end.
class CFileArray
{
public:
    CFileArray() = default;
    CFileArray(const CFileArray&) = delete;
    CFileArray& operator=(const CFileArray&) = delete;
    ~CFileArray() = default;

    size_t GetCount() const { return m_pStorage->nCount; }
    size_t size() const { return m_pStorage->nCount; }
    bool IsEmpty() const { return m_pStorage->nCount == 0; }
    bool empty() const { return m_pStorage->nCount == 0; }
    /// Record `index` (0 is the first); costs a search over the blocks.
    CFileData* operator[](size_t index) const;

    /// Takes a record made from a path (InitFromPath), after the records held.
    void Add(CFileData* pRecord);
    /// Takes a block of records, after the records held (an empty block is dropped).
    void AddBlock(std::unique_ptr<CFileBlock> pBlock);
    /// Empties the list; its records and start folders are deleted once nobody keeps them (KeepAlive).
    void DeleteAll();
    /// A hold on the records held now and their start folders: while it lives, pointers to them stay
    /// valid, whatever becomes of the list.
    std::shared_ptr<const void> KeepAlive() const { return m_pStorage; }
    /// Marks each record whose identity as found (device and inode) is that of an earlier record as a
    /// repeat (m_bRepeat), and clears the mark of the others: a touch changes, and a list shows, each file
    /// once, and always the first record of it. Records without an identity are never repeats.
    void MarkRepeats();
    /// Keeps an opened start folder for as long as the records; returns it.
    const platform::Tree* AddTree(std::unique_ptr<platform::Tree> pTree);
    /// The bytes the records take (their blocks, names and folders), for a measure of the list's cost.
    size_t GetMemoryUsed() const;

    /// Walks the records in order.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CFileData*;
        using difference_type = std::ptrdiff_t;
        using pointer = CFileData**;
        using reference = CFileData*;
        const_iterator(const CFileArray* pList, size_t nBlock, size_t nRecord)
            : m_pList(pList), m_nBlock(nBlock), m_nRecord(nRecord)
        {
        }
        CFileData* operator*() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const
        {
            return m_nBlock == other.m_nBlock && m_nRecord == other.m_nRecord;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        const CFileArray* m_pList;
        size_t m_nBlock;
        size_t m_nRecord;
    };
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    /// The iterator at record `index` (at most GetCount()); costs a search over the blocks.
    const_iterator IteratorAt(size_t index) const;
    const_iterator end() const { return const_iterator(this, m_pStorage->blocks.size(), 0); }

private:
    /// What the list holds; records point into it. Shared with whoever keeps the records (KeepAlive).
    struct Storage
    {
        std::vector<std::unique_ptr<CFileBlock>> blocks;
        std::vector<size_t> starts; // the index of each block's first record
        std::vector<std::unique_ptr<platform::Tree>> trees;
        size_t nCount = 0;
    };
    std::shared_ptr<Storage> m_pStorage = std::make_shared<Storage>();
};
