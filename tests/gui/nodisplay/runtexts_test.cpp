// The counted texts of the window's runs: each count with the forms the catalog's plural rule gives for it,
// in the program's English and in German.
#include <string>

#include <gtest/gtest.h>

#include "catalog.h"
#include "gui/runs/runtexts.h"

namespace
{

/// A count of the runs' texts: 0, 1, 2 and a large one, and one past an unsigned int that cut down to one
/// would read as 1.
constexpr uint64_t kPastUnsigned = 4294967297;

TEST(RunTexts, ProgressTextsTakeTheNounsFormFromTheTotal)
{
    struct Case
    {
        const char* lang;
        size_t done;
        size_t total;
        const char* touched;
        const char* checked;
        const char* undone;
    };
    const Case cases[] = {
        {"en", 0, 0, "Touched 0 of 0 files", "Checked 0 of 0 files", "Undone 0 of 0 files"},
        {"en", 0, 1, "Touched 0 of 1 file", "Checked 0 of 1 file", "Undone 0 of 1 file"},
        {"en", 1, 1, "Touched 1 of 1 file", "Checked 1 of 1 file", "Undone 1 of 1 file"},
        {"en", 1, 2, "Touched 1 of 2 files", "Checked 1 of 2 files", "Undone 1 of 2 files"},
        {"en", 1, 1000000, "Touched 1 of 1000000 files", "Checked 1 of 1000000 files",
         "Undone 1 of 1000000 files"},
        {"en", 1, kPastUnsigned, "Touched 1 of 4294967297 files", "Checked 1 of 4294967297 files",
         "Undone 1 of 4294967297 files"},
        {"de", 0, 0, "0 von 0 Dateien bearbeitet", "0 von 0 Dateien geprüft",
         "0 von 0 Dateien zurückgesetzt"},
        {"de", 0, 1, "0 von 1 Datei bearbeitet", "0 von 1 Datei geprüft", "0 von 1 Datei zurückgesetzt"},
        {"de", 1, 1, "1 von 1 Datei bearbeitet", "1 von 1 Datei geprüft", "1 von 1 Datei zurückgesetzt"},
        {"de", 1, 2, "1 von 2 Dateien bearbeitet", "1 von 2 Dateien geprüft",
         "1 von 2 Dateien zurückgesetzt"},
        {"de", 1, 1000000, "1 von 1000000 Dateien bearbeitet", "1 von 1000000 Dateien geprüft",
         "1 von 1000000 Dateien zurückgesetzt"},
        {"de", 1, kPastUnsigned, "1 von 4294967297 Dateien bearbeitet", "1 von 4294967297 Dateien geprüft",
         "1 von 4294967297 Dateien zurückgesetzt"},
    };
    for (const Case& c : cases)
    {
        CatalogLanguage language(c.lang);
        const auto done = static_cast<unsigned long>(c.done);
        const auto total = static_cast<unsigned long>(c.total);
        EXPECT_EQ(wxString::Format(TouchProgressFormat(c.total), done, total, "/data/a.txt"),
                  wxString::FromUTF8(c.touched) + "\n/data/a.txt")
            << c.lang << " " << c.total;
        EXPECT_EQ(wxString::Format(PreviewProgressFormat(c.total), done, total, "/data/a.txt"),
                  wxString::FromUTF8(c.checked) + "\n/data/a.txt")
            << c.lang << " " << c.total;
        EXPECT_EQ(wxString::Format(UndoProgressFormat(c.total), done, total), wxString::FromUTF8(c.undone))
            << c.lang << " " << c.total;
    }
}

// After a cancel the verb follows the files not reached, the noun all files ("1 of 3 files was").
TEST(RunTexts, CancelTextsTakeTheVerbFromTheFilesNotReachedAndTheNounFromAll)
{
    struct Case
    {
        const char* lang;
        size_t notDone;
        size_t total;
        const char* touch;
        const char* preview;
    };
    const Case cases[] = {
        {"en", 1, 1, "The touch was cancelled: 1 of 1 file was left untouched.",
         "The preview was cancelled: 1 of 1 file was not checked."},
        {"en", 1, 2, "The touch was cancelled: 1 of 2 files was left untouched.",
         "The preview was cancelled: 1 of 2 files was not checked."},
        {"en", 2, 2, "The touch was cancelled: 2 of 2 files were left untouched.",
         "The preview was cancelled: 2 of 2 files were not checked."},
        {"en", 1000000, 1000000, "The touch was cancelled: 1000000 of 1000000 files were left untouched.",
         "The preview was cancelled: 1000000 of 1000000 files were not checked."},
        {"en", kPastUnsigned, kPastUnsigned,
         "The touch was cancelled: 4294967297 of 4294967297 files were left untouched.",
         "The preview was cancelled: 4294967297 of 4294967297 files were not checked."},
        {"de", 1, 1, "Die Bearbeitung wurde abgebrochen: 1 von 1 Datei blieb unverändert.",
         "Die Vorschau wurde abgebrochen: 1 von 1 Datei wurde nicht geprüft."},
        {"de", 1, 2, "Die Bearbeitung wurde abgebrochen: 1 von 2 Dateien blieb unverändert.",
         "Die Vorschau wurde abgebrochen: 1 von 2 Dateien wurde nicht geprüft."},
        {"de", 2, 2, "Die Bearbeitung wurde abgebrochen: 2 von 2 Dateien blieben unverändert.",
         "Die Vorschau wurde abgebrochen: 2 von 2 Dateien wurden nicht geprüft."},
        {"de", 1000000, 1000000,
         "Die Bearbeitung wurde abgebrochen: 1000000 von 1000000 Dateien blieben unverändert.",
         "Die Vorschau wurde abgebrochen: 1000000 von 1000000 Dateien wurden nicht geprüft."},
        {"de", kPastUnsigned, kPastUnsigned,
         "Die Bearbeitung wurde abgebrochen: 4294967297 von 4294967297 Dateien blieben unverändert.",
         "Die Vorschau wurde abgebrochen: 4294967297 von 4294967297 Dateien wurden nicht geprüft."},
    };
    for (const Case& c : cases)
    {
        CatalogLanguage language(c.lang);
        EXPECT_EQ(TouchCancelledText(c.notDone, c.total), wxString::FromUTF8(c.touch))
            << c.lang << " " << c.notDone << " " << c.total;
        EXPECT_EQ(PreviewCancelledText(c.notDone, c.total), wxString::FromUTF8(c.preview))
            << c.lang << " " << c.notDone << " " << c.total;
    }
}

// Two counts, each with its own noun or verb, in one text that the translation may reorder.
TEST(RunTexts, UndoSummaryGivesBothCountsTheirOwnForms)
{
    struct Case
    {
        const char* lang;
        uint64_t restored;
        uint64_t leftAlone;
        const char* counts; // after "Undo of the run R (C): "
    };
    const Case cases[] = {
        {"en", 0, 0, "0 files got their old times back, 0 were left alone."},
        {"en", 1, 1, "1 file got its old times back, 1 was left alone."},
        {"en", 2, 1, "2 files got their old times back, 1 was left alone."},
        {"en", 1, 2, "1 file got its old times back, 2 were left alone."},
        {"en", 1000000, 1000000, "1000000 files got their old times back, 1000000 were left alone."},
        {"en", kPastUnsigned, 0, "4294967297 files got their old times back, 0 were left alone."},
        {"de", 0, 0, "0 Dateien haben ihre alten Zeiten zurückbekommen, 0 blieben unverändert."},
        {"de", 1, 1, "1 Datei hat ihre alten Zeiten zurückbekommen, 1 blieb unverändert."},
        {"de", 2, 1, "2 Dateien haben ihre alten Zeiten zurückbekommen, 1 blieb unverändert."},
        {"de", 1, 2, "1 Datei hat ihre alten Zeiten zurückbekommen, 2 blieben unverändert."},
        {"de", 1000000, 1000000,
         "1000000 Dateien haben ihre alten Zeiten zurückbekommen, 1000000 blieben unverändert."},
        {"de", kPastUnsigned, 0,
         "4294967297 Dateien haben ihre alten Zeiten zurückbekommen, 0 blieben unverändert."},
    };
    for (const Case& c : cases)
    {
        CatalogLanguage language(c.lang);
        const char* start = std::string(c.lang) == "en" ? "Undo of the run R (qvtouch -o 60): "
                                                        : "Rückgängig machen des Laufs R (qvtouch -o 60): ";
        EXPECT_EQ(UndoSummaryText("R", "qvtouch -o 60", c.restored, c.leftAlone),
                  wxString::FromUTF8(start) + wxString::FromUTF8(c.counts))
            << c.lang << " " << c.restored << " " << c.leftAlone;
    }
}

} // namespace
