// The touch run over real files: the options dialog answered from inside its event loop, the attribute
// boxes preset from the files, and exactly what each mode changes on disk and in the records.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/datectrl.h>
#include <wx/spinctrl.h>
#include <wx/utils.h>

#include "gui/dialogs/timefield.h"
#include "core/walk/filedata.h"
#include "gui/runs/failurereport.h"
#include "guitest.h"
#include "modal.h"
#include "platform/platform.h"
#include "tempsettings.h"
#include "gui/dialogs/touchdlg.h"
#include "gui/runs/failurereport.h"
#include "gui/runs/touchrun.h"

namespace
{
// Records are compared through a mask of these four bits, so whatever else an attribute word
// carries does not affect those checks.
constexpr uint32_t RO = platform::kAttrReadOnly;
constexpr uint32_t HI = platform::kAttrHidden;
constexpr uint32_t SY = platform::kAttrSystem;
constexpr uint32_t AR = platform::kAttrArchive;

struct Times
{
    wxDateTime access;
    wxDateTime modification;
};

// A failed read is recorded as a test failure naming the path, but the function still returns, so
// a caller goes on with whatever the two dates hold.
Times ReadTimes(const wxString& path)
{
    Times t;
    EXPECT_TRUE(platform::GetFileTimes(path, &t.access, &t.modification, nullptr)) << path;
    return t;
}

class TouchRun : public testing::Test
{
protected:
    /// Makes a file with the given attribute bits (hidden through a "." name), old known times, and a
    /// record for it at the end of the list.
    wxString AddFile(const std::string& name, uint32_t attributes)
    {
        const wxString path = wxString::FromUTF8(m_dir.MakeFile(name));
        wxDateTime access(1, wxDateTime::Feb, 2011, 10, 0, 0);
        wxDateTime modification(1, wxDateTime::Mar, 2012, 11, 0, 0);
        EXPECT_TRUE(platform::SetFileTimes(path, &access, &modification, nullptr));
        if (attributes)
        {
            EXPECT_TRUE(platform::SetAttributeWord(path, attributes)) << name;
        }
        // The record is made after the times and attributes are set, because InitFromPath has to
        // see the finished file; the mask check below confirms that the record starts out with
        // exactly the bits the test asked for.
        auto record = std::make_unique<CFileData>();
        EXPECT_TRUE(record->InitFromPath(path));
        EXPECT_EQ(record->m_dwAttributes & (RO | HI | SY | AR), attributes) << name;
        // The unique_ptr gives up the record here, so from now on the list is responsible for it.
        m_files.Add(record.release());
        return path;
    }

    // Lists the paths in record order, so that an index into the result is also the index of the
    // record in m_files.
    std::vector<wxString> Paths() const
    {
        std::vector<wxString> paths;
        for (const CFileData* record : m_files)
            paths.push_back(record->GetPath());
        return paths;
    }

    TempSettings m_settings;
    TempDir m_dir;
    CFileArray m_files;
    wxArrayString m_lines;
};

// ---------------------------------------------------------------------------------------------------------

TEST_F(TouchRun, EmptyListShowsNoDialogAndEmptiesTheLines)
{
    m_lines.Add("old line");
    // The answer has to exist before TouchFileList is called, since that call does not return
    // while a dialog is open. Should one come up here, the callback records the failure and
    // cancels, so the test ends instead of waiting for input.
    ModalAnswer answer(
        [](wxDialog& d)
        {
            ADD_FAILURE() << "a dialog came up";
            ClickButton(&d, wxID_CANCEL);
        });
    EXPECT_EQ(TouchFileList(m_files, m_lines, nullptr), 0);
    EXPECT_TRUE(m_lines.IsEmpty());
    EXPECT_FALSE(answer.Answered());
}

struct PresetCase
{
    const char* what;
    std::vector<uint32_t> files; // the attribute bits of each file
    // The expected box states, in the same order in which the test fills its seen array:
    // read-only, hidden, archive, system.
    wxCheckBoxState readOnly, hidden, archive, system;
};
// A box is checked when all files have the bit, unchecked when none has it, and undetermined
// otherwise. In the "mixed" row all three files have HI, so hidden is checked; AR is in the first
// and third and SY in the second and third, so both are undetermined; none has RO, so read-only is
// unchecked.
const PresetCase kPresetCases[] = {
    {"two of three read-only",
     {RO, RO, 0},
     wxCHK_UNDETERMINED,
     wxCHK_UNCHECKED,
     wxCHK_UNCHECKED,
     wxCHK_UNCHECKED},
    {"all read-only", {RO, RO, RO}, wxCHK_CHECKED, wxCHK_UNCHECKED, wxCHK_UNCHECKED, wxCHK_UNCHECKED},
    {"none has any", {0, 0, 0}, wxCHK_UNCHECKED, wxCHK_UNCHECKED, wxCHK_UNCHECKED, wxCHK_UNCHECKED},
    {"mixed",
     {HI | AR, HI | SY, HI | AR | SY},
     wxCHK_UNCHECKED,
     wxCHK_CHECKED,
     wxCHK_UNDETERMINED,
     wxCHK_UNDETERMINED},
    {"one file", {RO | HI | SY | AR}, wxCHK_CHECKED, wxCHK_CHECKED, wxCHK_CHECKED, wxCHK_CHECKED},
};

TEST_F(TouchRun, AttributeBoxesArePresetFromTheFiles)
{
    for (const PresetCase& c : kPresetCases)
    {
        // This drops the records of the previous row but not its files, which stay in m_dir. The
        // row's text and a running number in each name keep the rows from meeting each other's
        // files.
        m_files.DeleteAll();
        int n = 0;
        for (uint32_t bits : c.files)
            AddFile(std::string(c.what) + std::to_string(n++), bits);

        // The zero start value equals wxCHK_UNCHECKED, so a dialog that never came up would pass
        // the "none has any" row if Answered() were not checked too.
        wxCheckBoxState seen[4] = {};
        bool busy = false;
        ModalAnswer answer(
            [&](wxDialog& d)
            {
                // The cast has no runtime check; it relies on the touch options being the dialog
                // that TouchFileList shows.
                auto& dlg = static_cast<TouchDlg&>(d);
                seen[0] = dlg.GetReadOnly();
                seen[1] = dlg.GetHidden();
                seen[2] = dlg.GetArchive();
                seen[3] = dlg.GetSystem();
                // The cursor state has to be read in here, while the dialog is open; after the run
                // the expected state is the opposite.
                busy = wxIsBusy();
                ClickButton(&d, wxID_CANCEL);
            });
        EXPECT_EQ(TouchFileList(m_files, m_lines, nullptr), 0) << c.what;
        EXPECT_TRUE(answer.Answered()) << c.what;
        EXPECT_EQ(seen[0], c.readOnly) << c.what;
        EXPECT_EQ(seen[1], c.hidden) << c.what;
        EXPECT_EQ(seen[2], c.archive) << c.what;
        EXPECT_EQ(seen[3], c.system) << c.what;
        EXPECT_TRUE(busy) << "the busy cursor is on while the dialog is shown";
        EXPECT_FALSE(wxIsBusy()) << "the busy cursor is off after the run";
    }
}

TEST_F(TouchRun, RecordsWithoutAttributesLeaveTheBoxesUndetermined)
{
    const wxString a = AddFile("a", RO);
    const wxString b = AddFile("b", RO);
    // The files on disk stay read-only and just the records lose their attributes. The
    // undetermined box therefore shows that the preset comes from the records, not from a fresh
    // look at the files.
    m_files[0]->m_dwAttributes = platform::kInvalidAttributes;
    m_files[1]->m_dwAttributes = platform::kInvalidAttributes;
    // Starts at a value other than the expected one, so the check cannot pass unless the callback
    // ran.
    wxCheckBoxState readOnly = wxCHK_UNCHECKED;
    ModalAnswer answer(
        [&](wxDialog& d)
        {
            readOnly = static_cast<TouchDlg&>(d).GetReadOnly();
            ClickButton(&d, wxID_CANCEL);
        });
    TouchFileList(m_files, m_lines, nullptr);
    EXPECT_EQ(readOnly, wxCHK_UNDETERMINED);
}

TEST_F(TouchRun, CancelTouchesNothing)
{
    const wxString path = AddFile("keep.txt", RO);
    const Times before = ReadTimes(path);
    ModalAnswer answer(
        [](wxDialog& d)
        {
            // The choices would clear the read-only bit and set new times if they were applied, so
            // a run that ignored Cancel would show up in the checks below.
            Find<wxCheckBox>(d, TouchDlg::ID_READONLY)->Set3StateValue(wxCHK_UNCHECKED);
            ClickRadio(d, TouchDlg::ID_BOTH);
            ClickButton(&d, wxID_CANCEL);
        });
    m_lines.Add("old line");
    EXPECT_EQ(TouchFileList(m_files, m_lines, nullptr), 0);
    EXPECT_TRUE(m_lines.IsEmpty());
    EXPECT_EQ(platform::GetAttributeWord(path) & RO, RO);
    const Times after = ReadTimes(path);
    EXPECT_EQ(after.modification, before.modification);
    EXPECT_EQ(after.access, before.access);
    EXPECT_FALSE(wxIsBusy());
}

/// What the dialog is told, and what must come of it for every file.
struct ModeCase
{
    const char* what;
    wxWindowID mode;
    // Seconds to shift each file's own times by. With 0 the date and time chosen in the dialog are
    // used instead.
    int offset;
    bool alsoAccess;
    wxCheckBoxState readOnly, hidden, archive, system;
    // States whether the modification time must change; the access time follows it only where
    // alsoAccess is set too.
    bool timesChange;
    bool attributesChange;
};
// Rows also set controls that their mode must ignore: the date/time row checks three boxes, and
// the attributes rows ask for the access date. A mode that reached beyond its part would then
// change something the row says must stay.
const ModeCase kModeCases[] = {
    {"date/time only: the boxes are ignored", TouchDlg::ID_DATETIME_ONLY, 0, false, wxCHK_CHECKED,
     wxCHK_UNCHECKED, wxCHK_CHECKED, wxCHK_CHECKED, true, false},
    {"attributes only", TouchDlg::ID_ATTRIBUTES_ONLY, 0, true, wxCHK_CHECKED, wxCHK_UNDETERMINED,
     wxCHK_CHECKED, wxCHK_UNCHECKED, false, true},
    {"attributes only, all boxes undetermined: nothing changes", TouchDlg::ID_ATTRIBUTES_ONLY, 0, true,
     wxCHK_UNDETERMINED, wxCHK_UNDETERMINED, wxCHK_UNDETERMINED, wxCHK_UNDETERMINED, false, false},
    {"both, with the access date", TouchDlg::ID_BOTH, 0, true, wxCHK_UNCHECKED, wxCHK_UNDETERMINED,
     wxCHK_CHECKED, wxCHK_CHECKED, true, true},
    {"both, shifted 10 seconds", TouchDlg::ID_BOTH, 10, true, wxCHK_CHECKED, wxCHK_UNDETERMINED,
     wxCHK_UNDETERMINED, wxCHK_UNDETERMINED, true, true},
};

// Works out the expected word for one box: checked sets the bit, unchecked clears it, undetermined
// keeps it. With HI | AR and the bit HI, unchecked gives AR and undetermined gives HI | AR.
uint32_t Apply(uint32_t word, wxCheckBoxState state, uint32_t bit)
{
    if (state == wxCHK_CHECKED)
        return word | bit;
    if (state == wxCHK_UNCHECKED)
        return word & ~bit;
    return word;
}

TEST_F(TouchRun, EachModeChangesExactlyWhatItSays)
{
    const wxDateTime chosen(3, wxDateTime::Feb, 2020, 4, 5, 6);
    for (const ModeCase& c : kModeCases)
    {
        SCOPED_TRACE(c.what);
        m_files.DeleteAll();
        // The row's index, 0 to 4, taken from its address in the table. This works because c is a
        // reference into kModeCases; the address of a copy would give no index. The tag keeps file
        // names apart, as the files of earlier rows remain in m_dir.
        const std::string tag = std::to_string(&c - kModeCases);
        AddFile("plain" + tag, 0);
        AddFile("readonly" + tag, RO);
        AddFile(".hidden" + tag, HI | AR);
        // From here on paths, before, wordsBefore, m_files and m_lines are all read with the same
        // index.
        const std::vector<wxString> paths = Paths();
        std::vector<Times> before;
        std::vector<uint32_t> wordsBefore;
        for (const wxString& p : paths)
        {
            before.push_back(ReadTimes(p));
            wordsBefore.push_back(platform::GetAttributeWord(p));
        }

        ModalAnswer answer(
            [&](wxDialog& d)
            {
                Find<wxDatePickerCtrl>(d, TouchDlg::ID_DATE)->SetValue(chosen);
                Find<CTimeField>(d, TouchDlg::ID_TIME)->SetTime(chosen);
                Find<wxSpinCtrl>(d, TouchDlg::ID_OFFSET)->SetValue(c.offset);
                Find<wxCheckBox>(d, TouchDlg::ID_ALSO_ACCESS)->SetValue(c.alsoAccess);
                Find<wxCheckBox>(d, TouchDlg::ID_READONLY)->Set3StateValue(c.readOnly);
                Find<wxCheckBox>(d, TouchDlg::ID_HIDDEN)->Set3StateValue(c.hidden);
                Find<wxCheckBox>(d, TouchDlg::ID_ARCHIVE)->Set3StateValue(c.archive);
                Find<wxCheckBox>(d, TouchDlg::ID_SYSTEM)->Set3StateValue(c.system);
                ClickRadio(d, c.mode);
                ClickButton(&d, wxID_OK);
            });
        m_lines.Add("old line");
        // The result counts the files processed, not those changed: it is 3 even for the row in
        // which nothing changes.
        ASSERT_EQ(TouchFileList(m_files, m_lines, nullptr), 3);
        EXPECT_FALSE(wxIsBusy());

        // An ASSERT, because the loop below indexes m_lines by file.
        ASSERT_EQ(m_lines.size(), 3u);
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(m_lines[i], "Processing file : " + paths[i]);

        for (size_t i = 0; i < paths.size(); ++i)
        {
            SCOPED_TRACE(paths[i]);
            const Times after = ReadTimes(paths[i]);
            const uint32_t word = platform::GetAttributeWord(paths[i]);
            const CFileData& record = *m_files[i];
            if (!c.timesChange)
            {
                EXPECT_EQ(after.modification, before[i].modification);
                EXPECT_EQ(after.access, before[i].access);
            }
            else
            {
                const wxTimeSpan shift = wxTimeSpan::Seconds(c.offset);
                // With offset 10 the file's 11:00:00 on 1 March 2012 becomes 11:00:10, and the
                // chosen date plays no part; with offset 0 every file gets the chosen date.
                const wxDateTime modification = c.offset ? before[i].modification + shift : chosen;
                const wxDateTime access = !c.alsoAccess ? before[i].access
                                          : c.offset    ? before[i].access + shift
                                                        : chosen;
                EXPECT_EQ(after.modification, modification);
                EXPECT_EQ(after.access, access);
                EXPECT_EQ(record.m_dtModification, modification);
                // Without the access option the record's access date is left unchecked; the file's
                // own was compared above.
                if (c.alsoAccess)
                {
                    EXPECT_EQ(record.m_dtAccess, access);
                }
            }

            // Starting from the whole earlier word means that bits without a box must survive the
            // run as well. For "readonly3" the boxes clear RO, leave HI alone and add AR and SY.
            uint32_t expected = wordsBefore[i];
            if (c.attributesChange)
            {
                expected = Apply(expected, c.readOnly, RO);
                expected = Apply(expected, c.hidden, HI);
                expected = Apply(expected, c.archive, AR);
                expected = Apply(expected, c.system, SY);
                // A "." name reads as hidden whatever is stored.
                if (paths[i].AfterLast('/').StartsWith("."))
                    expected |= HI;
            }
            EXPECT_EQ(word, expected);
            EXPECT_EQ(record.m_dwAttributes & (RO | HI | SY | AR), expected & (RO | HI | SY | AR));
        }
    }
}

TEST_F(TouchRun, VanishedFileStillGetsItsLine)
{
    const wxString kept = AddFile("kept", 0);
    const wxString gone = AddFile("gone", 0);
    // Removed after its record was made, so the run meets a record whose file no longer exists.
    ASSERT_TRUE(wxRemoveFile(gone));
    ModalAnswer answer(
        [](wxDialog& d)
        {
            Find<wxCheckBox>(d, TouchDlg::ID_READONLY)->Set3StateValue(wxCHK_CHECKED);
            ClickRadio(d, TouchDlg::ID_BOTH);
            ClickButton(&d, wxID_OK);
        });
    // The file that is gone is said once, in the summary the window shows after the run.
    wxString summary;
    {
        // The report has to exist before the run starts in order to collect its failure. The
        // summary is copied out because the report ends with this block.
        CFailureReport failures;
        ASSERT_EQ(TouchFileList(m_files, m_lines, nullptr), 2);
        EXPECT_EQ(failures.GetCount(), 1u);
        summary = failures.GetSummary();
        // Turns wx logging off until the end of the block, so nothing that Report may log is
        // displayed.
        wxLogNull quiet;
        failures.Report();
    }
    EXPECT_NE(summary.find(gone), wxString::npos) << summary;
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_EQ(m_lines[1], "Processing file : " + gone);
    // The failed file's record ends up without valid attributes, while the other file in the same
    // run still gets its read-only bit.
    EXPECT_EQ(m_files[1]->m_dwAttributes, platform::kInvalidAttributes);
    EXPECT_EQ(platform::GetAttributeWord(kept) & RO, RO);
    chmod(kept.utf8_str(), 0644);
}

} // namespace
