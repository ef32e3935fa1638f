// This process on Windows: GetCurrentProcessId, GetModuleFileNameW, and the hand-over to the window program
// with CreateProcessW, waited for.
#include "platform/process.h"

#include "platform/windows/internal.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace platform
{
namespace
{
/// Appends `arg` to `line` so that CommandLineToArgvW (and the C runtime) read it back as it is: quoted
/// when empty or holding a space, tab or quote; a quote escaped with a backslash, and the backslashes
/// before a quote or the closing quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i)
    {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\')
        {
            ++i;
            ++backslashes;
        }
        if (i == arg.size())
        {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
        {
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        }
        else
        {
            line.append(backslashes, L'\\');
            line += arg[i];
        }
    }
    line += L'"';
}
} // namespace

unsigned long GetProcessId()
{
    return static_cast<unsigned long>(GetCurrentProcessId());
}

std::string GetExecutablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return windows::Narrow(buffer.data(), length);
        if (buffer.size() >= 32768)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExecutableDir()
{
    const std::string path = GetExecutablePath();
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::vector<wxString> GetProgramArguments(int argc, char** argv)
{
    // The narrow argv is in the ANSI code page: the wide command line has every character.
    std::vector<wxString> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
    {
        for (int i = 0; i < argc; ++i)
            args.push_back(wxString(argv[i]));
        return args;
    }
    for (int i = 0; i < count; ++i)
        args.push_back(wxString(wide[i]));
    LocalFree(wide);
    return args;
}

wxString GetInstallPrefix()
{
    return wxString(windows::Wide(GetExecutableDir()));
}

bool RunInstead(const std::string& program, char** argv, int& exitCode)
{
    // The window program gets this process's own arguments, from the wide command line (argv is in the
    // ANSI code page), its name first.
    const std::wstring application = windows::Wide(program);
    std::wstring line;
    AppendQuoted(line, application);
    const std::vector<wxString> args = GetProgramArguments(0, argv);
    for (size_t i = 1; i < args.size(); ++i)
        AppendQuoted(line, args[i].ToStdWstring());
    // The window program gets this console's standard streams, so that what it says on them reaches the
    // caller; nothing else is inherited (no handle of ours is inheritable).
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &code))
        code = 1;
    CloseHandle(process.hProcess);
    exitCode = static_cast<int>(code);
    return true;
}

} // namespace platform
