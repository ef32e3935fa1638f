#include "cli/windowpart.h"

#include "buildinfo.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace
{
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

std::vector<std::string> GetWindowPartCandidates(const std::string& exeDir)
{
    std::vector<std::string> candidates;
    if (exeDir.empty())
        return candidates;
    if (NameOf(exeDir) == "bin")
        candidates.push_back(ParentOf(exeDir) + "/" TOUCH_WINDOW_PART_DIR "/" TOUCH_WINDOW_PART_NAME);
    candidates.push_back((exeDir == "/" ? std::string() : exeDir) + "/" TOUCH_WINDOW_PART_NAME);
    return candidates;
}

std::string GetRealExecutableDir()
{
    return platform::GetExecutableDir();
}

WindowPartResult StartWindowPart(char** argv)
{
    WindowPartResult result;
    result.searched = GetWindowPartCandidates(GetRealExecutableDir());
    for (const std::string& candidate : result.searched)
    {
        // A regular file, links followed, as the start of a program follows them.
        if (!platform::FileExists(platform::FromNative(candidate)))
            continue;
        if (platform::RunInstead(candidate, argv, result.exitCode))
        {
            result.bRan = true;
            return result;
        }
        result.strFound = candidate;
        result.nError = platform::LastError();
        break;
    }
    return result;
}
