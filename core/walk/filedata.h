// One file's record and the lists that hold records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/datetime.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include "platform/platform.h"

/// One file that a touch will process: its path, attribute word, three times and size as found.
class CFileData
{
public:
    /// Empty path, attribute word 0, the three times invalid, size 0.
    CFileData();
    /// A record for a file found by a directory search: `strPath` is kept as given; attributes, times
    /// and size are fetched from the search's current entry (0xFFFFFFFF and invalid times when the
    /// entry vanished since it was listed).
    CFileData(const wxString& strPath, const platform::DirSearch& entry);
    /// A record that carries only its path (attribute word 0, the three times invalid, size 0), for a
    /// caller that reads the file itself when it processes it.
    explicit CFileData(const wxString& strPath);
    virtual ~CFileData() = default;

    /// Fills a default-constructed record for a path that was not found by a search (a dropped item).
    /// Returns false, with the path emptied and the times invalid, when the path does not exist or
    /// cannot be opened for reading; folders pass.
    bool InitFromPath(const wxString& strPath);

    /// Copies each given time into the record and leaves the others.
    void UpdateTimes(const wxDateTime* pdtCreation, const wxDateTime* pdtAccess,
                     const wxDateTime* pdtModification);

    wxString m_strPath;
    /// The start folder the walk found the file in (its path begins m_strPath), owned by the list that
    /// owns the record; null for a record made from a path, which is then reached through that path.
    const platform::Tree* m_pTree;
    uint32_t m_dwAttributes;
    wxDateTime m_dtCreation;
    wxDateTime m_dtAccess;
    wxDateTime m_dtModification;
    uint64_t m_ullSize;

private:
    void Assign(const platform::FileInfo& info);
};

/// Ordered list of record pointers; does not own them.
WX_DEFINE_ARRAY_PTR(CFileData*, CFileDataArray);

/// Ordered list of records that owns and deletes them, and the start folders its records refer to.
class CFileArray : public CFileDataArray
{
public:
    CFileArray() = default;
    CFileArray(const CFileArray&) = delete;
    CFileArray& operator=(const CFileArray&) = delete;
    virtual ~CFileArray() { DeleteAll(); }

    /// Deletes every record (null entries skipped) and the start folders, and empties the list.
    void DeleteAll();

    /// Keeps an opened start folder for as long as the records; returns it.
    const platform::Tree* AddTree(std::unique_ptr<platform::Tree> pTree);

private:
    std::vector<std::unique_ptr<platform::Tree>> m_trees;
};
