// Fuzz target: the undo journal reader. Any bytes are read without reading out of bounds or crashing; what
// it hands on is well formed (plain names, folders named before they are used and numbered in order,
// nanoseconds below a second, attribute values of known names, as many files as it counts), and reading
// the same bytes twice gives the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/journal/journal.h"

namespace
{

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

class CChecker : public journal::CVisitor
{
public:
    void OnFolderNamed(uint64_t number, uint64_t parent, const std::string& names) override
    {
        Check(number == ++nFolders && parent < number, "folder numbers");
        Check(journal::IsPlainPath(names), "folder names");
    }
    void OnFolder(uint64_t number) override
    {
        Check(number <= nFolders, "folder named before it is used");
        bFolder = true;
    }
    void OnFile(const journal::FileRecord& record) override
    {
        Check(bFolder, "a file before its folder");
        CheckRecord(record);
        for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
            Check(record.oldTimes[slot].nsec >= 0 && record.oldTimes[slot].nsec < 1000000000,
                  "old nanoseconds");
        ++nFiles;
    }
    void OnCorrection(const journal::FileRecord& record) override { CheckRecord(record); }

    bool bFolder = false;
    uint64_t nFiles = 0;
    uint64_t nFolders = 0;

private:
    void CheckRecord(const journal::FileRecord& record) const
    {
        Check(journal::IsPlainName(record.name.data(), record.name.size()), "file name");
        Check(record.folder <= nFolders, "folder number");
        Check(!record.birth.valid || (record.birth.nsec >= 0 && record.birth.nsec < 1000000000),
              "birth nanoseconds");
        for (const platform::StoredValue& value : record.oldState.values)
            Check(platform::IsAttributeValueName(value.name), "attribute value name");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    journal::Header header;
    CChecker checker;
    const journal::ReadResult first = journal::ReadJournal(bytes, header, &checker);
    Check(first.files == checker.nFiles, "file count");
    Check(!first.ok || header.version <= journal::kFormatVersion, "version");
    journal::Header again;
    const journal::ReadResult second = journal::ReadJournal(bytes, again, nullptr);
    Check(first.ok == second.ok && first.files == second.files && first.torn == second.torn &&
              first.complete == second.complete && first.damaged == second.damaged &&
              first.damageOffset == second.damageOffset,
          "same result twice");
    return 0;
}
