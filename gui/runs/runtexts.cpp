#include "gui/runs/runtexts.h"

#include <wx/translation.h>

#include "core/support/plural.h"

namespace
{

/// "3 of 10 files", the subject of the texts after a cancel.
wxString NotDoneOfAll(size_t notDone, size_t total)
{
    // TRANSLATORS: the files not reached when a run was cancelled, of all the run's files, in "The touch
    // was cancelled: %s were left untouched." and "The preview was cancelled: %s were not checked.". The
    // noun's form follows the second number, the number of all files.
    return wxString::Format(wxPLURAL("%lu of %lu file", "%lu of %lu files", PluralCount(total)),
                            static_cast<unsigned long>(notDone), static_cast<unsigned long>(total));
}

} // namespace

wxString TouchProgressFormat(size_t total)
{
    // TRANSLATORS: the files touched so far, of all; the file in hand on the second line. The noun's form
    // follows the second number.
    return wxPLURAL("Touched %lu of %lu file\n%s", "Touched %lu of %lu files\n%s", PluralCount(total));
}

wxString PreviewProgressFormat(size_t total)
{
    // TRANSLATORS: the files checked so far, of all; the file in hand on the second line. The noun's form
    // follows the second number.
    return wxPLURAL("Checked %lu of %lu file\n%s", "Checked %lu of %lu files\n%s", PluralCount(total));
}

wxString UndoProgressFormat(uint64_t total)
{
    // TRANSLATORS: the files of the run undone so far, of all. The noun's form follows the second number.
    return wxPLURAL("Undone %lu of %lu file", "Undone %lu of %lu files", PluralCount(total));
}

wxString TouchCancelledText(size_t notDone, size_t total)
{
    // TRANSLATORS: %s is "3 of 10 files" (the files not reached, of all); the verb's form follows the
    // number of files not reached.
    return wxString::Format(wxPLURAL("The touch was cancelled: %s was left untouched.",
                                     "The touch was cancelled: %s were left untouched.",
                                     PluralCount(notDone)),
                            NotDoneOfAll(notDone, total));
}

wxString PreviewCancelledText(size_t notDone, size_t total)
{
    // TRANSLATORS: %s is "3 of 10 files" (the files not reached, of all); the verb's form follows the
    // number of files not reached.
    return wxString::Format(wxPLURAL("The preview was cancelled: %s was not checked.",
                                     "The preview was cancelled: %s were not checked.", PluralCount(notDone)),
                            NotDoneOfAll(notDone, total));
}

wxString UndoSummaryText(const wxString& strRun, const wxString& strCommand, uint64_t restored,
                         uint64_t leftAlone)
{
    const wxString strRestored = wxString::Format(
        // TRANSLATORS: the first half of what an undo did, in "Undo of the run %s (%s): %s, %s.".
        wxPLURAL("%lu file got its old times back", "%lu files got their old times back",
                 PluralCount(restored)),
        static_cast<unsigned long>(restored));
    const wxString strLeftAlone = wxString::Format(
        // TRANSLATORS: the second half of what an undo did: the files of the run left alone, after "3 files
        // got their old times back" in "Undo of the run %s (%s): %s, %s.".
        wxPLURAL("%lu was left alone", "%lu were left alone", PluralCount(leftAlone)),
        static_cast<unsigned long>(leftAlone));
    // TRANSLATORS: what an undo did: the run's name, its command, the files given their old times back
    // ("3 files got their old times back") and the files left alone ("1 was left alone").
    return wxString::Format(_("Undo of the run %s (%s): %s, %s."), strRun, strCommand, strRestored,
                            strLeftAlone);
}
