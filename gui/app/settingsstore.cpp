#include "gui/app/settingsstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "cli/startup.h"
#include "core/support/printable.h"

namespace
{
const long kStoreStyle = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS;

/// The file name in the file system's bytes.
std::string Native(const wxString& s)
{
    const wxScopedCharBuffer buffer = s.fn_str();
    return std::string(buffer.data(), buffer.length());
}

/// The folder of a file path ("/" for a file in the root).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// An exclusive lock on the settings folder for as long as it lives, so that two instances of the program
/// never merge into the file at the same moment. A folder that cannot be locked within a few seconds (a
/// file system without locks, a holder that hangs) is written without the lock.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
    {
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > end)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// The folder's descriptor (for syncing it after the rename), or -1.
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
} // namespace

CSettingsStore::CSettingsStore(const wxString& strAppName, const wxString& strVendorName,
                               const wxString& strFile)
    : wxFileConfig(strAppName, strVendorName, strFile, wxEmptyString, kStoreStyle, wxConvAuto()),
      m_strFile(strFile)
{
    // The library would write the whole file from its destructor, after the windows are gone; Save
    // writes it instead, key by key.
    DisableAutoSave();
    SetExpandEnvVars(false);
}

CSettingsStore::~CSettingsStore()
{
    if (m_bChangedSinceSave && !Save())
        std::fprintf(stderr, "qvtouch: %s\n",
                     static_cast<const char*>(PrintableText(m_strSaveError).utf8_str()));
}

bool CSettingsStore::Flush(bool)
{
    return Save();
}

wxString CSettingsStore::AbsoluteKey(const wxString& key) const
{
    if (key.StartsWith("/"))
        return key;
    const wxString path = GetPath();
    return (path.EndsWith("/") ? path : path + "/") + key;
}

bool CSettingsStore::DoWriteString(const wxString& key, const wxString& value)
{
    wxString strBefore;
    const bool bHadValue = wxFileConfig::DoReadString(key, &strBefore);
    if (!wxFileConfig::DoWriteString(key, value))
        return false;
    m_bChangedSinceSave = true;
    const wxString name = AbsoluteKey(key);
    auto found = m_changes.find(name);
    if (found == m_changes.end())
    {
        // Writing back the value that was read is no change: another instance may have stored a newer one.
        if (!(bHadValue && strBefore == value))
            m_changes[name] = Change{bHadValue, strBefore, value};
    }
    else if (found->second.bHadValue && found->second.strBefore == value)
        m_changes.erase(found);
    else
        found->second.strValue = value;
    return true;
}

bool CSettingsStore::DoWriteLong(const wxString& key, long value)
{
    return DoWriteString(key, wxString::Format("%ld", value));
}

bool CSettingsStore::MergeIntoFile(const wxString& strTarget, std::string& bytes)
{
    const std::string target = Native(strTarget);
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
    {
        // Never replace a file whose other keys could not be read: they would be lost.
        m_strSaveError =
            wxString::Format(_("The settings were not saved: the file '%s' cannot be read (%s)."), strTarget,
                             wxString(std::strerror(errno)));
        return false;
    }
    if (fd >= 0)
        close(fd);

    // The file as it is now, parsed the way the store parses it at start (the library asserts on a line
    // with an empty key, which is kept as it stands). Lines that are not changed keep their text.
    const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    wxFileConfig onDisk(GetAppName(), GetVendorName(), strTarget, wxEmptyString, kStoreStyle, wxConvAuto());
    wxSetAssertHandler(previous);
    onDisk.DisableAutoSave();
    onDisk.SetExpandEnvVars(false);
    for (const auto& change : m_changes)
        onDisk.Write(change.first, change.second.strValue);
    wxMemoryOutputStream out;
    if (!onDisk.Save(out, wxConvUTF8))
    {
        m_strSaveError = wxString::Format(_("The settings could not be saved in '%s'."), strTarget);
        return false;
    }
    bytes.resize(out.GetLength());
    out.CopyTo(&bytes[0], bytes.size());
    return true;
}

bool CSettingsStore::Save()
{
    m_bChangedSinceSave = false;
    if (m_changes.empty())
    {
        m_strSaveError.clear();
        return true;
    }
    m_strSaveError.clear();

    wxLogNull quiet;
    const wxString strFolder = wxPathOnly(m_strFile);
    if (!wxDirExists(strFolder))
        wxFileName::Mkdir(strFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    // A settings file that is a link (to a file kept elsewhere) stays a link: its target is replaced.
    std::string target = Native(m_strFile);
    if (char* resolved = realpath(target.c_str(), nullptr))
    {
        target = resolved;
        std::free(resolved);
    }
    const wxString strTarget = wxString(target.c_str(), *wxConvFileName);
    const std::string folder = FolderOf(target);
    auto fail = [&](const wxString& reason)
    {
        m_strSaveError =
            wxString::Format(_("The settings could not be saved in '%s': %s."), strTarget, reason);
        return false;
    };

    FolderLock lock(folder);
    struct stat st = {};
    const bool bExists = lstat(target.c_str(), &st) == 0;
    if (bExists)
    {
        // The user's "read-only" holds for everybody, root included: a file without any write bit is
        // never replaced. Otherwise whoever could not write into the file does not replace it either.
        if (!S_ISREG(st.st_mode))
            return fail(_("it is not a regular file"));
        if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
        {
            m_strSaveError =
                wxString::Format(_("The settings were not saved: the file '%s' is read-only."), strTarget);
            return false;
        }
    }

    std::string bytes;
    if (!MergeIntoFile(strTarget, bytes))
        return false;

    std::string temp = target + ".XXXXXX";
    const size_t slash = target.find_last_of('/');
    temp.insert(slash == std::string::npos ? 0 : slash + 1, ".");
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return fail(wxString(std::strerror(errno)));
    auto failAndRemove = [&](int error)
    {
        close(fd);
        unlink(temp.c_str());
        return fail(wxString(std::strerror(error)));
    };
    if (!WriteAll(fd, bytes.data(), bytes.size()))
        return failAndRemove(errno);
    if (fchmod(fd, bExists ? (st.st_mode & 07777) : NewFileMode()) != 0)
        return failAndRemove(errno);
    // Root saving another user's file leaves it that user's.
    if (bExists && geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0) &&
        fchown(fd, st.st_uid, st.st_gid) != 0)
        return failAndRemove(errno);
    if (fsync(fd) != 0)
        return failAndRemove(errno);
    if (close(fd) != 0)
    {
        const int error = errno;
        unlink(temp.c_str());
        return fail(wxString(std::strerror(error)));
    }
    if (rename(temp.c_str(), target.c_str()) != 0)
    {
        const int error = errno;
        unlink(temp.c_str());
        return fail(wxString(std::strerror(error)));
    }
    if (lock.Fd() >= 0)
        fsync(lock.Fd());
    m_changes.clear();
    return true;
}

wxString GetSettingsFilePath()
{
    wxString dir;
    if (!wxGetEnv("XDG_CONFIG_HOME", &dir) || !dir.StartsWith("/"))
        dir = wxGetHomeDir() + "/.config";
    while (dir.length() > 1 && dir.Last() == '/')
        dir.RemoveLast();
    if (dir != "/")
        dir += '/';
    return dir + TOUCH_APP_NAME + ".cfg";
}

CSettingsStore* CreateSettingsStore()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    const wxString appName = app ? app->GetAppName() : wxString(TOUCH_APP_NAME);
    // The library asserts on a line with an empty key ("=value") while it reads the file, which would stop
    // start-up at an assertion box; such a line of a damaged file is kept as it stands and reads as
    // nothing, so assertions are off while the file is read.
    const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    auto* config = new CSettingsStore(appName, TOUCH_VENDOR_NAME, GetSettingsFilePath());
    wxSetAssertHandler(previous);
    wxConfigBase::Set(config);
    return config;
}

bool EnsureSettingsFolder()
{
    // A folder that cannot be made is told when the settings are saved, once.
    wxLogNull quiet;
    const wxString dir = wxPathOnly(GetSettingsFilePath());
    return wxDirExists(dir) || wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}
