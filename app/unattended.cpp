/*
 * Turns the parsed path, date, time, offset and subfolder options into a list of files and one
 * touch for each. RunUnattendedTouch reads the options, has ResolveTouchTime and ParseOffset turn
 * their text into values, and hands these to TouchPathArgument, which gathers the files of all
 * start folders before it touches the first. A missing date and a missing time are filled from the
 * same reading of the clock.
 */
#include "app/unattended.h"

#include <climits>
#include <cwchar>
#include <string>

#include <wx/arrstr.h>
#include <wx/cmdline.h>

#include "app/pathsplit.h"
#include "filedata/filedata.h"
#include "filedata/traverser.h"
#include "touch/touchfile.h"

namespace
{

/// The value of option `lower`, or else of `upper`. Returns false when neither was given.
bool FoundEither(const wxCmdLineParser& parser, const char* lower, const char* upper, wxString& value)
{
    return parser.Found(lower, &value) || parser.Found(upper, &value);
}

/// Leave an attribute as it is.
constexpr int kLeave = 2;

} // namespace

int32_t ParseOffset(const wxString& strOffset)
{
    const std::wstring text = strOffset.ToStdWstring();
    wchar_t* end = nullptr;
    // Read as long long, so that a number beyond 32 bits arrives whole and can be clamped:
    // "3000000000" gives 2147483647. Even longer numbers stop at the limits of long long and are
    // then clamped too.
    const long long value = std::wcstoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

wxDateTime ResolveTouchTime(const wxString* pstrDate, const wxString* pstrTime, const wxDateTime& now)
{
    wxDateTime value;
    bool bDate = false;
    if (pstrDate)
    {
        wxString::const_iterator end;
        bDate = value.ParseDate(*pstrDate, &end);
    }
    // Covers both a date option that was not given and text the parser rejects.
    if (!bDate)
        value = now;

    bool bTime = false;
    if (pstrTime)
    {
        // Parsed into a copy, so that a rejected time leaves the date found above as it was.
        wxDateTime parsed = value;
        wxString::const_iterator end;
        bTime = parsed.ParseTime(*pstrTime, &end);
        if (bTime)
            value = parsed;
    }

    // A parsed date has midnight as its time, so the clock time is put in: "2021-03-04" given at
    // 09:15:20 means 4 March 2021, 09:15:20.
    if (bDate && !bTime)
        value.Set(value.GetDay(), value.GetMonth(), value.GetYear(), now.GetHour(), now.GetMinute(),
                  now.GetSecond(), now.GetMillisecond());
    return value;
}

void TouchPathArgument(const wxString& strPath, bool bRecurse, const wxDateTime& dtTouch, int32_t nOffset)
{
    wxArrayString folders;
    wxString strMask;
    SplitPathAndMask(strPath, folders, strMask);

    CFileArray files;
    CDirFileDataTraverser traverser(&files, strMask, bRecurse, nullptr, nullptr);
    // TouchFile reads each file as it touches it: the records need nothing but the path.
    traverser.SetPathOnlyRecords(true);
    for (const wxString& folder : folders)
        traverser.ScanPath(folder);

    // Fixed before the loop, so that every file starts from the same moment.
    const wxDateTime dtBase = dtTouch.IsValid() ? dtTouch : wxDateTime::Now();
    for (size_t i = 0; i < files.GetCount(); ++i)
    {
        // Each file gets its own copy: the call hands back what the file system stored, which must not
        // become the next file's time.
        wxDateTime dtModification = dtBase;
        TouchFile(files[i]->m_strPath, &dtModification, nullptr, nullptr, nOffset, kLeave, kLeave, kLeave,
                  kLeave, false);
    }
}

void RunUnattendedTouch(const wxCmdLineParser& parser)
{
    wxString strPath;
    const bool bPath = FoundEither(parser, "p", "P", strPath);

    wxString strDate, strTime, strOffset;
    const bool bDate = FoundEither(parser, "d", "D", strDate);
    const bool bTime = FoundEither(parser, "t", "T", strTime);
    const wxDateTime dtTouch =
        ResolveTouchTime(bDate ? &strDate : nullptr, bTime ? &strTime : nullptr, wxDateTime::Now());

    int32_t nOffset = 0;
    if (FoundEither(parser, "o", "O", strOffset) && !strOffset.empty())
        nOffset = ParseOffset(strOffset);

    const bool bRecurse = parser.Found("s") || parser.Found("S");
    if (!bPath)
        return;
    TouchPathArgument(strPath, bRecurse, dtTouch, nOffset);
}
