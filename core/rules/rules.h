// The include/exclude rule language: parsing a rule list, the wildcard matcher and the two questions a
// walk asks (is this file selected, is this directory excluded as a whole). Pure functions over strings.
//
// A rule list is one line of rules separated by ";". A rule is an optional "~" (exclusion), an optional
// directory part ending with "\" and a file mask. "/" is read as the same directory marker as "\".
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

/// Applies the mask shorthands: a mask without "." and without "*" gets a "." appended ("readme" becomes
/// "readme."); a mask whose first "." is its first character gets "*" in front (".txt" becomes "*.txt").
wxString NormalizeMask(const wxString& strMask);

/// Parses a rule list into three lists of equal length, entry i describing rule i: the normalized mask
/// (an exclusion keeps its "~"), the directory pattern (empty, or "\...\" or "\...\*" with "\" as the
/// only separator) and the any-level flag. The lists are emptied first. Every text parses.
void ParseRules(const wxString& strRules, wxArrayString& arrMasks, wxArrayString& arrDirs,
                wxArrayShort& arrAnyLevel);

/// True when `strPattern` matches the whole of `strSubject`: "*" any run (none included), "?" exactly one
/// character, every other character compared without regard to case. Time O(pattern x subject) at worst.
bool MatchMask(const wxString& strPattern, const wxString& strSubject);

/// True when the rule (mask with or without "~", directory pattern, any-level flag) matches the file
/// `strName` in the directory `strRelDir` (relative to the start directory, "\" at both ends).
bool MatchRule(const wxString& strMask, const wxString& strDir, short nAnyLevel, const wxString& strName,
               const wxString& strRelDir);

/// True when the file is selected: the last rule that matches decides, and an exclusion only deselects;
/// no rule matching (an empty list included) means not selected. Allocates nothing.
bool IsFileIncluded(const wxString& strName, const wxString& strRelDir, const wxArrayString& arrMasks,
                    const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel);

/// True when the directory `strDirPath` (full path, no trailing separator) is excluded as a whole by an
/// exclusion of all its files and subdirectories; `nStartLen` is the length of the start path without
/// a trailing separator (the root "/" keeps its own). Only the directory's name, the part after its last
/// "/" (or "\"), is compared; the search stops at the last rule without a directory part.
bool IsDirExcluded(const wxString& strDirPath, size_t nStartLen, const wxArrayString& arrMasks,
                   const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel);

/// The items of a rule list as written, in list order (split as ParseRules splits it): item i is the text
/// of the parsed rule i.
wxArrayString SplitRuleList(const wxString& strRules);

/// Which rule decided about a file or folder, and where its directory part applies.
struct RuleDecision
{
    static constexpr size_t kNone = static_cast<size_t>(-1);
    /// Where a rule applies, read from its directory part.
    enum class Place : uint8_t
    {
        AnyFolder,      ///< no directory part: every folder
        StartFolder,    ///< "\mask": the start folder only
        Folder,         ///< a folder at a fixed place below the start folder
        FolderAnyDepth, ///< a folder at any depth ("\*\" in front)
    };
    /// Index of the deciding rule in the parsed lists, kNone when none decided.
    size_t nRule = kNone;
    /// The deciding rule is an exclusion ("~").
    bool bExclusion = false;
    Place place = Place::AnyFolder;
};

/// The rule IsFileIncluded goes by: the last one that matches the file (same arguments). The file is
/// selected exactly when a rule decided and it is not an exclusion.
RuleDecision FindDecidingRule(const wxString& strName, const wxString& strRelDir,
                              const wxArrayString& arrMasks, const wxArrayString& arrDirs,
                              const wxArrayShort& arrAnyLevel);

/// The rule IsDirExcluded goes by (same arguments): the one that excludes the folder as a whole, or none
/// (kNone) when the folder is entered.
RuleDecision FindExcludingDirRule(const wxString& strDirPath, size_t nStartLen, const wxArrayString& arrMasks,
                                  const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel);
