// Whether the display the environment names could show a window, found out without a window library.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform
{
namespace
{

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// What a connect attempt tells about a display.
enum class Answer
{
    Yes,    ///< something listens there
    No,     ///< certainly nobody: no socket, or it refuses
    Unknown ///< cannot be told cheaply
};

/// Connects to a socket and closes it again. `address` is filled in by the caller.
Answer Knock(int family, const sockaddr* address, socklen_t length)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Answer::Unknown;
    const int result = connect(fd, address, length);
    const int error = errno;
    close(fd);
    if (result == 0)
        return Answer::Yes;
    switch (error)
    {
    case ENOENT:
    case ECONNREFUSED:
    case ENOTDIR:
    case EACCES:
    case ENOTSOCK:
    case EADDRNOTAVAIL:
    case ENETUNREACH:
        return Answer::No;
    default:
        return Answer::Unknown;
    }
}

/// A Unix socket by path; with `abstract`, the same name in the abstract name space (where an X server
/// also listens).
Answer KnockUnix(const std::string& path, bool abstract)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return Answer::Unknown;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return Knock(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

Answer KnockLoopback(int port)
{
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const Answer answer = Knock(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    if (answer != Answer::No)
        return answer;
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    return Knock(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
}

/// An X display "[protocol/][host]:number[.screen]": the local socket for an empty host or "unix", TCP port
/// 6000 + number on this machine for "localhost" (a forwarded display); anything else is not told.
Answer KnockX11(const std::string& display)
{
    std::string rest = display;
    std::string protocol;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos && slash != 0)
    {
        protocol = rest.substr(0, slash);
        rest.erase(0, slash + 1);
    }
    const size_t colon = rest.rfind(':');
    if (rest.empty() || rest[0] == '/' || colon == std::string::npos)
        return Answer::Unknown;
    const std::string host = rest.substr(0, colon);
    const std::string number = rest.substr(colon + 1, rest.find('.', colon) - colon - 1);
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
        return Answer::Unknown;
    const int nDisplay = std::atoi(number.c_str());
    if ((host.empty() || host == "unix") && (protocol.empty() || protocol == "unix"))
    {
        const std::string path = "/tmp/.X11-unix/X" + number;
        const Answer file = KnockUnix(path, false);
        return file == Answer::No ? KnockUnix(path, true) : file;
    }
    if ((host == "localhost" || host == "127.0.0.1" || host == "::1") &&
        (protocol.empty() || protocol == "tcp" || protocol == "inet" || protocol == "inet6") &&
        6000 + nDisplay <= 65535)
        return KnockLoopback(6000 + nDisplay);
    return Answer::Unknown;
}

/// A Wayland display: a socket named by path, or by name in XDG_RUNTIME_DIR.
Answer KnockWayland(const std::string& display)
{
    if (display[0] == '/')
        return KnockUnix(display, false);
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty() || runtime[0] != '/')
        return Answer::No; // the toolkit does not even try
    return KnockUnix(runtime + "/" + display, false);
}

} // namespace

wxString DescribeDisplay()
{
    wxString description;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const std::string value = Environment(name);
        if (value.empty())
            continue;
        if (!description.empty())
            description += wxS(", ");
        description << name << wxS("='") << FromNative(value) << '\'';
    }
    return description;
}

bool IsDisplayReachable()
{
    const std::string x11 = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (!x11.empty() && KnockX11(x11) != Answer::No)
        return true;
    if (!wayland.empty() && KnockWayland(wayland) != Answer::No)
        return true;
    return false;
}

bool ShowsCommandLineErrorsInWindow()
{
    // A program started from a desktop has no terminal: the window says it.
    return true;
}

} // namespace platform
