// The result lines a touch run leaves for the main window's results list, kept compactly: a list of a
// million lines must not cost a million string objects.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class CFileData;

/// An ordered list of text lines that grows at the top. Each batch of lines is stored as one block of
/// UTF-8 (any character a wxString can hold comes back unchanged, private-use and unpaired surrogate
/// values included) with an end offset per line, so a line costs its bytes plus eight.
class CResultLines
{
public:
    /// Puts `lines` above the lines already held, in their order (lines[0] becomes line 0).
    void InsertAtTop(const wxArrayString& lines);

    /// Starts a batch of lines written a piece at a time, with room for `nLines` lines of `nBytes` bytes
    /// (hints only). Every line of the batch starts with `strPrefix`, which is kept once for the batch
    /// (a million lines that start alike do not store the same words a million times) and is not written
    /// with AppendToLine. The batch is neither counted nor read until CommitBatch; one begun earlier and
    /// not committed is dropped. Writing a line allocates nothing once the room is there.
    void BeginBatch(size_t nLines, size_t nBytes, const wxString& strPrefix = wxString());
    /// The bytes `text` takes in the store, for the room asked of BeginBatch.
    static size_t EncodedSize(const wxString& text);
    /// Appends `text` to the line being written.
    void AppendToLine(const wxString& text);
    /// Ends the line being written.
    void EndLine();
    /// Puts the batch's lines above the lines already held, in the order written; returns how many.
    size_t CommitBatch();
    /// Puts one line per record of `records`, in their order, above the lines already held: `strPrefix`,
    /// the record's path (CFileData::GetPath) and `strSuffix`. Nothing of a line is stored but a pointer to
    /// its record, which is read each time the line is asked for; `keepAlive` (CFileArray::KeepAlive) keeps
    /// the records while the lines are held. Returns how many lines were added.
    size_t AddRecordLines(const wxString& strPrefix, const wxString& strSuffix,
                          std::vector<const CFileData*> records, std::shared_ptr<const void> keepAlive);
    /// Removes every line.
    void Clear();
    /// How many lines are held.
    size_t GetCount() const { return m_count; }
    /// Line `index` (0 is the top); empty for an index past the end.
    wxString GetLine(size_t index) const;

private:
    struct Batch
    {
        wxString prefix;          // the text every line of the batch starts with
        std::string text;         // the lines' bytes after the prefix, one after the other
        std::vector<size_t> ends; // where each line ends in `text`
        // A batch of record lines instead: the records, what follows each path, and the hold on them.
        std::vector<const CFileData*> records;
        wxString suffix;
        std::shared_ptr<const void> keepAlive;
        size_t Count() const { return records.empty() ? ends.size() : records.size(); }
    };
    std::vector<Batch> m_batches; // the oldest first, so inserting at the top appends
    Batch m_pending;              // the batch being written
    size_t m_count = 0;
};
