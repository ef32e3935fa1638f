// Fuzz target: splitting the command line's path value into start folders and a rule list, run in a
// scratch folder with a few files and folders. Any value splits without harm; the split only reads: the
// current directory and the scratch folder are as before; the same value splits the same way twice; there
// is at most one start folder, ending with "/"; a value that names an existing folder is that folder
// (";" and "\" in its name included) with the mask "*".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/log.h>

#include "core/support/pathsplit.h"
#include "fuzzinput.h"
#include "platform/platform.h"

namespace
{
std::string g_scratch;

/// The scratch folder's entries, as one string, to see that nothing was created or removed.
std::string Listing()
{
    std::string out;
    for (const char* sub : {"", "/Sub", "/Sub/deeper", "/sp ace", "/se;mi", "/back\\"})
    {
        platform::Tree tree(wxString::FromUTF8(g_scratch + sub));
        platform::TreeCursor cursor(tree);
        platform::DirSearch search(cursor);
        while (search.Next())
            out += std::string(sub) + "/" + search.GetNativeName() + "\n";
    }
    return out;
}
std::string g_listing;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    wxLog::EnableLogging(
        false); // a start folder that cannot be resolved is logged; not the fuzzer's business
    char tmpl[] = "/tmp/qvtouch-fuzz-pathsplit-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    g_scratch = tmpl;
    for (const char* d : {"/Sub", "/Sub/deeper", "/sp ace", "/se;mi", "/back\\"})
        mkdir((g_scratch + d).c_str(), 0755);
    for (const char* f : {"/a.txt", "/README", "/Sub/b.doc", "/Sub/deeper/c.txt", "/sp ace/d;e.txt"})
        std::fclose(std::fopen((g_scratch + f).c_str(), "w"));
    symlink("Sub", (g_scratch + "/link").c_str());
    if (chdir(g_scratch.c_str()) != 0)
        std::abort();
    g_listing = Listing();
    std::atexit([] { std::system(("rm -rf '" + g_scratch + "'").c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The value is one command-line argument: no NUL inside.
    if (std::memchr(data, 0, size))
        return 0;
    const wxString value = TextOf(reinterpret_cast<const char*>(data), size);

    wxArrayString folders, folders2;
    wxString mask, mask2;
    SplitPathAndMask(value, folders, mask);
    SplitPathAndMask(value, folders2, mask2);
    FUZZ_CHECK(folders == folders2 && mask == mask2);

    // At most one start folder, and it ends with "/" so that the walk keeps a "\" that ends its name.
    FUZZ_CHECK(folders.size() <= 1);
    for (const wxString& folder : folders)
        FUZZ_CHECK(!folder.empty() && folder.Last() == '/');

    if (!value.empty() && platform::DirExists(value))
        FUZZ_CHECK(folders.size() == 1 && mask == wxS("*") &&
                   (folders[0] == value || folders[0] == value + wxS("/")));

    FUZZ_CHECK(platform::GetCurrentDir() == wxString::FromUTF8(g_scratch));
    FUZZ_CHECK(Listing() == g_listing);
    return 0;
}
