// The touch options dialog's date field under the language the process runs in (run once per locale):
// it shows a four-digit year, and a text typed into the real control through the keyboard is used only
// when it reads completely as a real date; otherwise the dialog stays open, marked, with a message.
#include <cstdlib>

#include <wx/datectrl.h>
#include <wx/intl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "cli/startup.h"
#include "gui/dialogs/datefield.h"
#include "guitest.h"
#include "modal.h"
#include "tempsettings.h"
#include "gui/dialogs/touchdlg.h"

namespace
{
/// The language of the process, set up as the program sets it up (for the whole test run).
class LocaleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        m_locale = new wxLocale;
        InitTranslation(*m_locale);
    }
    void TearDown() override { delete m_locale; }

private:
    wxLocale* m_locale = nullptr;
};
testing::Environment* const g_locale = testing::AddGlobalTestEnvironment(new LocaleEnvironment);

/// A date written in `format` from its pieces as text (so that pieces that are no date can be written).
wxString Compose(const wxString& format, const wxString& day, const wxString& month, const wxString& year)
{
    wxString text = format;
    text.Replace("%d", day);
    text.Replace("%e", day);
    text.Replace("%m", month);
    text.Replace("%Y", year);
    return text;
}

/// The first character of `format` that is not part of a directive ("/" in "%m/%d/%Y").
wxUniChar Separator(const wxString& format)
{
    for (size_t i = 0; i < format.length(); ++i)
    {
        if (format[i] == '%')
            ++i;
        else
            return format[i];
    }
    return '/';
}

struct TypedCase
{
    const char* day;
    const char* month;
    const char* year;
    const char* suffix; ///< "+" stands for the form's first separator (the field takes no letters)
    int expectedYear;   ///< 0: not a date
    int expectedMonth;
    int expectedDay;
};
const TypedCase kTypedCases[] = {
    {"31", "12", "2024", "", 2024, 12, 31},
    {"31", "12", "9999", "", 9999, 12, 31},
    {"01", "01", "1601", "", 1601, 1, 1},
    {"1", "2", "2024", "", 2024, 2, 1},    // one-digit day and month
    {"29", "02", "2024", "", 2024, 2, 29}, // leap day
    {"31", "12", "24", "", 0, 0, 0},       // two-digit year: not read as 2024 nor as 2020
    {"31", "12", "20245", "", 0, 0, 0},
    {"30", "02", "2024", "", 0, 0, 0},
    {"29", "02", "2023", "", 0, 0, 0},
    {"31", "13", "2024", "", 0, 0, 0},
    {"31", "12", "2024", "+1", 0, 0, 0}, // text left over: a separator and a digit
    {"", "", "", "", 0, 0, 0},           // an empty field
};

class DateFieldTest : public testing::Test
{
protected:
    void SetUp() override { m_previousProvider = wxHelpProvider::Set(new wxDialogContextHelpProvider); }
    void TearDown() override { delete wxHelpProvider::Set(m_previousProvider); }

    /// Replaces the text of the field by `text` with real key presses: focus, select all, then type.
    static void TypeInto(CDateField* field, const wxString& text)
    {
        wxTextCtrl* entry = field->GetEntry();
        FocusAndWait(field);
        wxUIActionSimulator sim;
        sim.Char('a', wxMOD_CONTROL);
        ASSERT_TRUE(WaitFor(
            [&]
            {
                long from = 0;
                long to = 0;
                entry->GetSelection(&from, &to);
                return entry->IsEmpty() || (from == 0 && to == entry->GetLastPosition());
            }));
        if (text.empty())
            sim.Char(WXK_DELETE);
        else
            sim.Text(text.utf8_str());
        ASSERT_TRUE(WaitFor([&] { return entry->GetValue() == text; }))
            << "typed '" << text << "', the field shows '" << entry->GetValue() << "'";
    }

    TempSettings m_settings;
    wxHelpProvider* m_previousProvider = nullptr;
};

// ---------------------------------------------------------------------------------------------------------

TEST_F(DateFieldTest, FieldShowsAndReadsAFourDigitYear)
{
    const wxString format = CDateField::GetDisplayFormat();
    EXPECT_NE(format.find("%Y"), wxString::npos) << format;
    EXPECT_EQ(format.find("%y"), wxString::npos) << format;
    // The forms of the locales the test runs under: German day first, the others month first.
    const char* lang = getenv("LANG");
    const wxString expected = lang && wxString(lang).StartsWith("de_DE") ? "%d.%m.%Y" : "%m/%d/%Y";
    EXPECT_EQ(format, expected) << "LANG=" << (lang ? lang : "");

    TouchDlg dlg(nullptr);
    auto* field = Find<CDateField>(dlg, TouchDlg::ID_DATE);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->GetEntry(), nullptr);
    dlg.Show();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsShownOnScreen(); }));
    for (const wxDateTime& date :
         {wxDateTime(31, wxDateTime::Dec, 2024), wxDateTime(1, wxDateTime::Jan, 1601),
          wxDateTime(31, wxDateTime::Dec, 9999), wxDateTime(5, wxDateTime::Mar, 2007)})
    {
        field->SetValue(date);
        const wxString shown = field->GetEntry()->GetValue();
        EXPECT_EQ(shown, date.Format(format)) << "the field shows the form it reads";
        EXPECT_NE(shown.find(wxString::Format("%04d", date.GetYear())), wxString::npos) << shown;
        wxDateTime read;
        EXPECT_TRUE(CDateField::ParseDate(shown, format, &read)) << shown;
        EXPECT_TRUE(read.IsSameDate(date)) << shown;
    }
    dlg.Hide();
}

TEST_F(DateFieldTest, TypedTextIsUsedOnlyWhenItIsWhollyARealDate)
{
    const wxString format = CDateField::GetDisplayFormat();
    const wxString corrected = Compose(format, "15", "06", "2031");
    for (const TypedCase& c : kTypedCases)
    {
        wxString suffix = c.suffix;
        suffix.Replace("+", wxString(Separator(format)));
        const wxString typed = Compose(format, c.day, c.month, c.year) + suffix;
        const wxString text = *c.day ? typed : wxString();
        SCOPED_TRACE(std::string("typed '") + text.utf8_string() + "'");
        TouchDlg dlg(nullptr);
        ModalAnswer answer(
            [&](wxDialog& d)
            {
                auto* field = Find<CDateField>(d, TouchDlg::ID_DATE);
                auto* error = Find<wxStaticText>(d, TouchDlg::ID_DATE_ERROR);
                ASSERT_TRUE(field && field->GetEntry() && error);
                wxTextCtrl* entry = field->GetEntry();
                TypeInto(field, text);
                if (c.expectedYear)
                {
                    // Enter in the field presses OK without the focus leaving it.
                    wxUIActionSimulator().Char(WXK_RETURN);
                    return;
                }
                // Enter, then OK clicked after the focus left the field: the dialog stays open both times.
                wxUIActionSimulator().Char(WXK_RETURN);
                ASSERT_TRUE(WaitFor([&] { return error->IsShown(); })) << "Enter was refused with a message";
                EXPECT_TRUE(d.IsShown());
                EXPECT_TRUE(FocusIsIn(field)) << "the field has the focus again";
                wxUIActionSimulator().Char(WXK_TAB);
                ASSERT_TRUE(WaitFor([&] { return !FocusIsIn(field); }));
                Settle();
                EXPECT_EQ(entry->GetValue(), text) << "the text stays as typed, never another date";
                ClickButton(&d, wxID_OK);
                Settle();
                EXPECT_TRUE(d.IsShown() && d.IsModal());
                EXPECT_TRUE(field->IsMarkedInvalid());
                EXPECT_TRUE(error->IsShown());
                EXPECT_NE(error->GetLabel().find(wxDateTime::Today().Format(format)), wxString::npos)
                    << "the message shows the form to use: " << error->GetLabel();
                if (!text.empty())
                {
                    EXPECT_NE(error->GetLabel().find(text), wxString::npos) << error->GetLabel();
                }
                const wxRect shown = error->GetScreenRect();
                EXPECT_TRUE(d.GetScreenRect().Contains(shown)) << "the message is inside the dialog";

                // Corrected, the text is a date again: the mark and the message go and OK ends the dialog.
                TypeInto(field, corrected);
                EXPECT_FALSE(field->IsMarkedInvalid());
                wxUIActionSimulator().Char(WXK_RETURN);
            });
        ASSERT_EQ(dlg.ShowModal(), wxID_OK);
        const wxDateTime chosen = dlg.GetDateTime();
        ASSERT_TRUE(chosen.IsValid());
        if (c.expectedYear)
        {
            EXPECT_EQ(chosen.GetYear(), c.expectedYear);
            EXPECT_EQ(chosen.GetMonth() + 1, c.expectedMonth);
            EXPECT_EQ(chosen.GetDay(), c.expectedDay);
        }
        else
        {
            EXPECT_TRUE(chosen.IsSameDate(wxDateTime(15, wxDateTime::Jun, 2031)))
                << "only the corrected date is used: " << chosen.FormatISODate();
        }
    }
}

TEST_F(DateFieldTest, AttributesOnlyDoesNotNeedADate)
{
    TouchDlg dlg(nullptr);
    ModalAnswer answer(
        [&](wxDialog& d)
        {
            auto* field = Find<CDateField>(d, TouchDlg::ID_DATE);
            ASSERT_TRUE(field && field->GetEntry());
            TypeInto(field, Compose(CDateField::GetDisplayFormat(), "99", "99", "99"));
            ClickRadio(d, TouchDlg::ID_ATTRIBUTES_ONLY);
            Settle();
            ClickButton(&d, wxID_OK);
        });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_TRUE(dlg.IsAttributesOnly());
    EXPECT_FALSE(dlg.GetDateTime().IsValid()) << "no date is made up";
}

struct ParseCase
{
    const char* format;
    const char* text;
    int year; ///< 0: not a date
    int month;
    int day;
};
const ParseCase kParseCases[] = {
    {"%m/%d/%Y", "12/31/2024", 2024, 12, 31},    {"%m/%d/%Y", "12/31/24", 0, 0, 0},
    {"%m/%d/%Y", "12/310/2024", 0, 0, 0},        {"%m/%d/%Y", "12/31/2024 ", 0, 0, 0},
    {"%m/%d/%Y", "0/31/2024", 0, 0, 0},          {"%m/%d/%Y", "12/0/2024", 0, 0, 0},
    {"%m/%d/%Y", "12/31/0000", 0, 0, 0},         {"%d.%m.%Y", "31.12.2024", 2024, 12, 31},
    {"%d.%m.%Y", "31/12/2024", 0, 0, 0},         {"%d.%m.%Y", "1.2.1601", 1601, 2, 1},
    {"%Y-%m-%d", "2024-02-29", 2024, 2, 29},     {"%Y-%m-%d", "2023-02-29", 0, 0, 0},
    {"%Y. %m. %d.", "2024.  3. 7.", 2024, 3, 7}, // a space stands for one or more
    {"%e %b %Y", " 7 Mar 2024", 2024, 3, 7},     // %e pads the day with a space
    {"%e %b %Y", "7x Mar 2024", 0, 0, 0},        {"%e %b %Y", "7 March 2024", 2024, 3, 7},
    {"%e %b %Y", "7 Mar 2024", 2024, 3, 7},      {"%e %b %Y", "7 Mars 2024", 0, 0, 0},
};

TEST(DateFieldParse, ReadsTheWholeTextInTheFieldsFormOrNothing)
{
    // Month names in English: the test runs its table under the C names.
    if (wxDateTime::GetMonthName(wxDateTime::Mar, wxDateTime::Name_Abbr) != "Mar")
        GTEST_SKIP() << "month names are not English here";
    for (const ParseCase& c : kParseCases)
    {
        wxDateTime date(1, wxDateTime::Jan, 2000);
        const bool read = CDateField::ParseDate(c.text, c.format, &date);
        EXPECT_EQ(read, c.year != 0) << c.format << " '" << c.text << "'";
        if (read && c.year)
        {
            EXPECT_TRUE(date.IsSameDate(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(c.day),
                                                   static_cast<wxDateTime::Month>(c.month - 1), c.year)))
                << c.text << " read as " << date.FormatISODate();
        }
        if (!read)
        {
            EXPECT_TRUE(date.IsSameDate(wxDateTime(1, wxDateTime::Jan, 2000))) << "left alone";
        }
    }
}
} // namespace
