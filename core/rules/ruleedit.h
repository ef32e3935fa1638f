// The text operations behind the two rule editors: one rule taken apart into the parts the file mask
// dialog shows and put together again, and a rule list split into rows and joined again. Pure functions
// over strings, without any window, so that they can be tested without a display.
//
// "/" is read as the same directory marker as "\" when a rule is taken apart; a rule put together is
// always written with "\".
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// One rule as the file mask dialog shows it.
struct CRuleParts
{
    bool exclude = false;   ///< the rule starts with "~"
    wxString fileMask;      ///< the text after the last directory marker, or the whole rule without one
    wxString dirMask;       ///< the directory part without the "\*\" markers taken out of it
    bool anyLevels = false; ///< the directory part began with "\*\": any depth below the start directory
    bool subdirs = false;   ///< the directory part ended with "\*\": its subdirectories are included too
    bool useMatch = false;  ///< the rule has a directory part ("Use match" rather than "All")
};

/// Takes a rule apart. A leading "~" makes an exclusion. Without a directory marker the whole rest is
/// the file mask. Otherwise the rule is split at its last marker: the text after it is the file mask
/// (possibly empty), the text up to and including it the directory part D; a D longer than three
/// characters loses a leading "\*\" (any levels), then a D still longer than three characters loses a
/// trailing "\*\" (subdirectories). D is never empty here. Every text decomposes.
CRuleParts DecomposeRule(const wxString& strRule);

/// Puts a rule together. With an empty directory text or without `useMatch` the rule is the file mask
/// alone and the two options are ignored. Otherwise: "\*" for any levels, the directory between
/// backslashes (added only where missing; "/" written as "\"), "*\" for subdirectories, then the file
/// mask or "*" when it is empty. "~" goes in front for an exclusion, but only of a non-empty rule, so
/// the result is empty exactly when there is no rule.
wxString ComposeRule(const CRuleParts& parts);

/// Splits a rule list at each ";" into rows, in order. An empty piece between two separators or before
/// a leading one is an empty row; a final separator adds no row; an empty list gives no rows.
wxArrayString SplitRuleRows(const wxString& strRules);

/// Joins the non-empty rows with ";" (no final separator). Empty rows are dropped; no rows, or only
/// empty ones, give an empty rule list.
wxString JoinRuleRows(const wxArrayString& arrRows);
