// This process: its number, the file it runs from (/proc/self/exe), and the hand-over to another program
// (execv).
#include "platform/process.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform
{

// Asks the system for this process's number and executable path, cuts the folder out of that path,
// and replaces the running program with another.
unsigned long GetProcessId()
{
    return static_cast<unsigned long>(getpid());
}

std::string GetExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;)
    {
        // readlink adds no terminator and cuts a long path silently, so a full buffer counts as
        // too short and is doubled, 256 to 512.
        const ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
        if (length <= 0 || buffer[0] != '/')
            return std::string();
        if (static_cast<size_t>(length) < buffer.size())
        {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExecutableDir()
{
    const std::string path = GetExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool RunInstead(const std::string& program, char** argv, int& exitCode)
{
    (void)exitCode;
    // execv returns only on failure, so false is the only result a caller sees.
    execv(program.c_str(), argv);
    return false;
}

} // namespace platform
