// The compact store behind the results list: order when lines come in batches at the top, and every
// character a file name can bring back unchanged.
#include <malloc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/walk/filedata.h"
#include "gui/runs/resultlines.h"
#include "platform/platform.h"
#include "testutil.h"

namespace
{
wxArrayString Lines(std::initializer_list<const char*> texts)
{
    wxArrayString lines;
    for (const char* text : texts)
        lines.Add(wxString::FromUTF8(text));
    return lines;
}

std::vector<wxString> All(const CResultLines& store)
{
    std::vector<wxString> lines;
    for (size_t i = 0; i < store.GetCount(); ++i)
        lines.push_back(store.GetLine(i));
    return lines;
}

TEST(ResultLines, BatchesStackAtTheTopInTheirOwnOrder)
{
    CResultLines store;
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(store.GetLine(0), "");

    store.InsertAtTop(Lines({"a1", "a2", "a3"}));
    store.InsertAtTop(wxArrayString()); // nothing to add changes nothing
    store.InsertAtTop(Lines({"b1", "", "b3"}));
    store.InsertAtTop(Lines({"c1"}));
    const std::vector<wxString> want = {"c1", "b1", "", "b3", "a1", "a2", "a3"};
    EXPECT_EQ(All(store), want);
    EXPECT_EQ(store.GetLine(7), "") << "past the end";
    EXPECT_EQ(store.GetLine(static_cast<size_t>(-1)), "");

    store.Clear();
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(store.GetLine(0), "");
    store.InsertAtTop(Lines({"d1"}));
    EXPECT_EQ(All(store), std::vector<wxString>{"d1"});
}

// A batch written a piece at a time (as the touch run writes its lines) is invisible until committed, then
// stands above the older lines in the order written; a batch begun again before its commit starts afresh.
TEST(ResultLines, BatchWrittenPieceByPieceShowsOnlyWhenCommitted)
{
    CResultLines store;
    store.InsertAtTop(Lines({"old"}));

    store.BeginBatch(1, 100);
    store.AppendToLine("dropped");
    store.EndLine();
    store.BeginBatch(3, 10); // room for less than the batch: the text grows as needed
    store.AppendToLine("Processing file : ");
    store.AppendToLine(wxString::FromUTF8("/a\xc3\xbc"));
    store.EndLine();
    EXPECT_EQ(All(store), std::vector<wxString>{"old"}) << "a batch being written is not shown";
    store.EndLine(); // an empty line
    store.AppendToLine("x");
    store.AppendToLine("");
    store.AppendToLine("y");
    store.EndLine();
    EXPECT_EQ(store.CommitBatch(), 3u);
    const std::vector<wxString> want = {wxString::FromUTF8("Processing file : /a\xc3\xbc"), "", "xy", "old"};
    EXPECT_EQ(All(store), want);

    store.BeginBatch(0, 0);
    EXPECT_EQ(store.CommitBatch(), 0u) << "an empty batch adds nothing";
    EXPECT_EQ(store.CommitBatch(), 0u) << "nor does a commit with no batch begun";
    EXPECT_EQ(All(store), want);
}

// The lines of a touch run start alike: the common start is kept once per batch, and each batch keeps its
// own.
TEST(ResultLines, ABatchPrefixStartsEveryLineOfItsBatchOnly)
{
    CResultLines store;
    store.InsertAtTop(Lines({"plain"}));
    const wxString prefix = wxString::FromUTF8("Bearbeite Datei: \xc3\xa4 ");
    store.BeginBatch(2, 8, prefix);
    store.AppendToLine("/a");
    store.EndLine();
    store.EndLine(); // a line that is the prefix alone
    store.CommitBatch();
    store.BeginBatch(1, 2, "Processing file : ");
    store.AppendToLine("/b");
    store.EndLine();
    store.CommitBatch();
    const std::vector<wxString> want = {"Processing file : /b", prefix + "/a", prefix, "plain"};
    EXPECT_EQ(All(store), want);
}

TEST(ResultLines, AMillionTouchLinesCostThePathsNotTheCommonStart)
{
    const wxString prefix = "Processing file : ";
    CResultLines store;
    const size_t before = mallinfo2().uordblks;
    store.BeginBatch(1000000, 1000000 * 19, prefix);
    wxString path;
    for (int i = 0; i < 1000000; ++i)
    {
        path.Printf("/data/d%d/f%d.txt", i / 1000, i % 1000);
        store.AppendToLine(path);
        store.EndLine();
    }
    store.CommitBatch();
    const size_t used = mallinfo2().uordblks - before; // 0 under a sanitizer's own allocator
    EXPECT_LT(used, 1000000u * 28) << "about 19 bytes of path and 8 of offset per line";
    ASSERT_EQ(store.GetCount(), 1000000u);
    EXPECT_EQ(store.GetLine(0), "Processing file : /data/d0/f0.txt");
    EXPECT_EQ(store.GetLine(999999), "Processing file : /data/d999/f999.txt");
}

TEST(ResultLines, EncodedSizeIsWhatALineTakes)
{
    const struct
    {
        wxString text;
        size_t bytes;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {wxString(static_cast<wchar_t>(0x7F)), 1},
        {wxString(static_cast<wchar_t>(0x80)), 2},
        {wxString(static_cast<wchar_t>(0x7FF)), 2},
        {wxString(static_cast<wchar_t>(0x800)), 3},
        {wxString(static_cast<wchar_t>(0xD800)), 3},
        {wxString(static_cast<wchar_t>(0x1F600)), 4},
        {wxString(static_cast<wchar_t>(0x200000)), 5},
        {wxString(static_cast<wchar_t>(0x4000000)), 6},
        {wxString(static_cast<wchar_t>(0x80000000u)), 7},
        {wxString(static_cast<wchar_t>(0xFFFFFFFFu)), 7},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CResultLines::EncodedSize(c.text), c.bytes) << c.bytes;
        // Written into a batch sized by it, the line comes back unchanged.
        CResultLines store;
        store.BeginBatch(1, CResultLines::EncodedSize(c.text));
        store.AppendToLine(c.text);
        store.EndLine();
        store.CommitBatch();
        EXPECT_TRUE(store.GetLine(0) == c.text) << c.bytes;
    }
}

TEST(ResultLines, EveryCharacterComesBackUnchanged)
{
    // Umlauts, CJK, an astral character, the stand-ins for bytes that were not UTF-8, and values no
    // UTF-8 converter takes (unpaired surrogates, past U+10FFFF, the top of the 32-bit range).
    wxString odd;
    for (const wchar_t c :
         {L'A', L'\u00fc', L'\u6f22', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xD800),
          static_cast<wchar_t>(0xDFFF), static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0x3FFFFFF),
          static_cast<wchar_t>(0x7FFFFFFF), static_cast<wchar_t>(0x80000000u),
          static_cast<wchar_t>(0xFFFFFFFFu), L'z'})
        odd += c;
    const std::string raw("caf\xe9/\xff\xfe.txt", 12);
    wxArrayString lines;
    lines.Add(odd);
    lines.Add("Processing file : " + platform::FromNative(raw));
    CResultLines store;
    store.InsertAtTop(lines);
    ASSERT_EQ(store.GetCount(), 2u);
    EXPECT_TRUE(store.GetLine(0) == odd);
    EXPECT_EQ(platform::ToNative(store.GetLine(1).Mid(18)), raw);
}

TEST(ResultLines, AMillionLinesCostTheirBytesNotAStringEach)
{
    wxArrayString lines;
    lines.Alloc(1000000);
    for (int i = 0; i < 1000000; ++i)
        lines.Add(wxString::Format("Processing file : /data/d%d/f%d.txt", i / 1000, i % 1000));
    const size_t before = mallinfo2().uordblks;
    CResultLines store;
    store.InsertAtTop(lines);
    const size_t used = mallinfo2().uordblks - before; // 0 under a sanitizer's own allocator
    EXPECT_LT(used, 1000000u * 48) << "about 37 bytes of text and 8 of offset per line";
    ASSERT_EQ(store.GetCount(), 1000000u);
    EXPECT_EQ(store.GetLine(0), "Processing file : /data/d0/f0.txt");
    EXPECT_EQ(store.GetLine(999999), "Processing file : /data/d999/f999.txt");
    EXPECT_EQ(store.GetLine(123456), "Processing file : /data/d123/f456.txt");
}
} // namespace

// The touch's lines point at the records they name: read from the record when shown, in the records'
// order, above older lines of either kind; the records stay while the lines do, whatever becomes of the
// list; and a line costs a pointer, not its path.
TEST(ResultLines, RecordLinesReadTheirRecordsAndKeepThemAlive)
{
    TempDir dir;
    const std::string d = dir / "d";
    auto files = std::make_unique<CFileArray>();
    const platform::Tree* pTree = files->AddTree(std::make_unique<platform::Tree>(dir.Wx()));
    CFileBlockWriter writer(wxString::FromUTF8(d), "d", pTree);
    for (int i = 0; i < 1000; ++i)
        writer.Add(("f" + std::to_string(i) + ".txt").c_str());
    files->AddBlock(writer.Take());
    std::vector<const CFileData*> records;
    for (const CFileData* record : *files)
        records.push_back(record);

    CResultLines store;
    store.InsertAtTop(Lines({"old"}));
    const size_t before = mallinfo2().uordblks;
    EXPECT_EQ(store.AddRecordLines("Processing file : ", "", records, files->KeepAlive()), 1000u);
    const size_t used = mallinfo2().uordblks - before; // 0 under a sanitizer's own allocator
    EXPECT_LT(used, 1000u * 8 + 1024) << "a pointer per line";
    store.InsertAtTop(Lines({"new"}));
    EXPECT_EQ(store.AddRecordLines("Would touch : ", " (again)", {records[7]}, files->KeepAlive()), 1u);

    // The list is emptied and gone: the lines still read their records.
    files->DeleteAll();
    files.reset();
    ASSERT_EQ(store.GetCount(), 1003u);
    EXPECT_EQ(store.GetLine(0), wxString::FromUTF8("Would touch : " + d + "/f7.txt (again)"));
    EXPECT_EQ(store.GetLine(1), "new");
    EXPECT_EQ(store.GetLine(2), wxString::FromUTF8("Processing file : " + d + "/f0.txt"));
    EXPECT_EQ(store.GetLine(1001), wxString::FromUTF8("Processing file : " + d + "/f999.txt"));
    EXPECT_EQ(store.GetLine(1002), "old");
    EXPECT_EQ(store.GetLine(1003), "");
}
