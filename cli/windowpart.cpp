#include "cli/windowpart.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "buildinfo.h"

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

/// True when `path` names a regular file (links followed, as the exec call follows them).
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    std::string buffer(PATH_MAX, '\0');
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
        if (length <= 0 || buffer[0] != '/')
            return std::string();
        if (static_cast<size_t>(length) < buffer.size())
        {
            buffer.resize(static_cast<size_t>(length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::string dir = ParentOf(buffer);
    return dir.empty() ? std::string("/") : dir;
}

WindowPartFailure StartWindowPart(char** argv)
{
    WindowPartFailure failure;
    failure.searched = GetWindowPartCandidates(GetRealExecutableDir());
    for (const std::string& candidate : failure.searched)
    {
        if (!IsRegularFile(candidate))
            continue;
        execv(candidate.c_str(), argv);
        failure.strFound = candidate;
        failure.nError = errno;
        break;
    }
    return failure;
}
