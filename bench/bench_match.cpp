// Times the wildcard matcher and the per-file rule test, the two calls a walk makes for every file it
// sees. Prints the median of several rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/rules/rules.h"

namespace
{

using Clock = std::chrono::steady_clock;

/// Runs `round` `rounds` times and returns the median of its durations in nanoseconds.
template <typename F> double MedianNs(int rounds, F round)
{
    // At least one round is needed: with none the vector stays empty and there is no middle
    // element to return.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
    {
        // A steady clock does not follow changes to the system time, so such a change cannot
        // distort a round. The second reading is taken before push_back runs, which keeps a
        // reallocation of the vector out of the measurement.
        const auto start = Clock::now();
        round();
        times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    // Sorting puts the middle duration at size / 2: index 7 for 15 rounds, index 5 for 11. An even
    // count would give the upper of the two middle values. A round slowed by other work on the
    // machine ends up last and barely moves the result.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// Typical file names of 10 to 20 characters; about one in three ends in ".txt" or ".TXT".
std::vector<wxString> MakeNames(size_t count)
{
    static const char* const stems[] = {"report",    "Invoice_2023", "notes",       "IMG_4711", "main",
                                        "CHANGELOG", "setup-helper", "data.backup", "readme",   "x"};
    static const char* const exts[] = {".txt",  ".doc",     ".cpp", ".TXT", ".o",
                                       ".jpeg", ".txt.bak", ".h",   ".text"};
    std::vector<wxString> names;
    // The fixed seed gives the same names on each run, so two runs time the same work.
    unsigned seed = 12345;
    for (size_t i = 0; i < count; ++i)
    {
        // Unsigned arithmetic wraps by definition, so the overflow is harmless. With a 32-bit
        // unsigned the first step gives 3554416254, which picks stem 8, number 236 and extension
        // 1: "readme236.doc".
        seed = seed * 1103515245u + 12345u;
        wxString name = wxString::FromAscii(stems[(seed >> 8) % 10]);
        name << (seed >> 16) % 1000;
        name += wxString::FromAscii(exts[(seed >> 4) % 9]);
        names.push_back(name);
    }
    return names;
}

} // namespace

int main()
{
    const std::vector<wxString> names = MakeNames(1000);
    // Both totals are gathered outside the timed rounds and serve only the printed line.
    size_t totalLen = 0, matching = 0;
    const wxString txt(wxS("*.txt"));
    for (const auto& name : names)
    {
        totalLen += name.length();
        matching += MatchMask(txt, name);
    }

    // Results are stored in a volatile so that the compiler cannot drop the timed calls as unused
    // work.
    volatile size_t sink = 0;
    // One round makes 200 x 1000 = 200,000 calls, which makes the cost of the two clock readings
    // negligible. The median is divided by the same product.
    const int kRepeat = 200;
    const double maskNs = MedianNs(15,
                                   [&]
                                   {
                                       // Hits add up in a plain local, so the volatile is touched
                                       // once per round and not once per call.
                                       size_t hits = 0;
                                       for (int r = 0; r < kRepeat; ++r)
                                           for (const auto& name : names)
                                               hits += MatchMask(txt, name);
                                       sink = sink + hits;
                                   }) /
                          (kRepeat * names.size());
    std::printf("MatchMask(\"*.txt\", name): %.1f ns per call (%zu names, mean length %.1f, %zu match)\n",
                maskNs, names.size(), double(totalLen) / names.size(), matching);

    // The subject has no 'b', so neither this mask nor the open one below can match. The six 'a's
    // could be placed in 10,000 characters in more than 10^21 ways, which a matcher that retried
    // every star would have to work through.
    const wxString many(wxS("*a*a*a*a*a*a*b"));
    const wxString as(wxS('a'), 10000);
    // A round is a single call here, so the median is already the time per call; it is divided by
    // 1000 to print microseconds.
    const double manyNs = MedianNs(11, [&] { sink = sink + MatchMask(many, as); });
    std::printf("MatchMask(\"*a*a*a*a*a*a*b\", 10000 x \"a\"): %.2f us per call\n", manyNs / 1000.0);
    // With a final star the fixed end cannot reject the subject at once: the star matcher walks it all.
    const wxString manyOpen(wxS("*a*a*a*a*a*a*b*"));
    const double manyOpenNs = MedianNs(11, [&] { sink = sink + MatchMask(manyOpen, as); });
    std::printf("MatchMask(\"*a*a*a*a*a*a*b*\", 10000 x \"a\"): %.2f us per call\n", manyOpenNs / 1000.0);

    wxArrayString masks, dirs;
    wxArrayShort anyLevel;
    ParseRules(wxS("*.txt;*.doc;~*\\obj\\*\\*.*"), masks, dirs, anyLevel);
    // Folders are given relative to the root, with a backslash at both ends; the root itself is a
    // single one. Two of the six contain an "obj" component, which gives the third rule something
    // to test.
    const wxString relDirs[] = {wxS("\\"),
                                wxS("\\src\\"),
                                wxS("\\src\\util\\"),
                                wxS("\\build\\obj\\debug\\"),
                                wxS("\\docs\\2023\\letters\\"),
                                wxS("\\obj\\")};
    // One untimed pass over all 6 x 1000 pairs of folder and name counts the selected ones for the
    // printed line.
    size_t selected = 0;
    for (const auto& dir : relDirs)
        for (const auto& name : names)
            selected += IsFileIncluded(name, dir, masks, dirs, anyLevel);
    const int kRepeatRules = 50;
    // The sizeof quotient is the number of folders, so this is 50 x 1000 x 6 = 300,000 calls per
    // round.
    const size_t calls = kRepeatRules * names.size() * (sizeof(relDirs) / sizeof(relDirs[0]));
    const double ruleNs = MedianNs(15,
                                   [&]
                                   {
                                       size_t hits = 0;
                                       for (int r = 0; r < kRepeatRules; ++r)
                                           for (const auto& dir : relDirs)
                                               for (const auto& name : names)
                                                   hits += IsFileIncluded(name, dir, masks, dirs, anyLevel);
                                       sink = sink + hits;
                                   }) /
                          calls;
    std::printf(
        "IsFileIncluded with \"*.txt;*.doc;~*\\obj\\*\\*.*\": %.1f ns per call (%zu of %zu selected)\n",
        ruleNs, selected, names.size() * (sizeof(relDirs) / sizeof(relDirs[0])));

    // The folder test the walk makes for every subfolder it meets, with the rule list that prunes "obj".
    ParseRules(wxS("*.*;~*\\obj\\*\\*.*;~\\build\\*\\*.*"), masks, dirs, anyLevel);
    // Unlike the relative folders above, these are full paths with forward slashes and no slash at
    // the end.
    const wxString dirPaths[] = {wxS("/data/src"),     wxS("/data/src/util"), wxS("/data/build"),
                                 wxS("/data/a/b/obj"), wxS("/data/docs"),     wxS("/data/photos/2023")};
    // The offset is 5, the length of "/data", so what follows it in "/data/src/util" is
    // "/src/util". It must stay in step with the root that the paths above share.
    const size_t nStart = wxString(wxS("/data")).length();
    size_t excluded = 0;
    for (const auto& path : dirPaths)
        excluded += IsDirExcluded(path, nStart, masks, dirs, anyLevel);
    // Six paths make a short pass, so it is repeated far more often: 20,000 x 6 = 120,000 calls
    // per round.
    const int kRepeatDirs = 20000;
    const size_t dirCalls = kRepeatDirs * (sizeof(dirPaths) / sizeof(dirPaths[0]));
    const double dirNs = MedianNs(15,
                                  [&]
                                  {
                                      size_t hits = 0;
                                      for (int r = 0; r < kRepeatDirs; ++r)
                                          for (const auto& path : dirPaths)
                                              hits += IsDirExcluded(path, nStart, masks, dirs, anyLevel);
                                      sink = sink + hits;
                                  }) /
                         dirCalls;
    std::printf("IsDirExcluded with \"*.*;~*\\obj\\*\\*.*;~\\build\\*\\*.*\": %.1f ns per call (%zu of %zu "
                "excluded)\n",
                dirNs, excluded, sizeof(dirPaths) / sizeof(dirPaths[0]));
    return 0;
}
