// Path mapping and safe file replacement; see File.h.

#include "platform/os/File.h"

#include <cerrno>     // Required for: errno
#include <cstring>    // Required for: strcmp()
#include <dirent.h>   // Required for: opendir(), readdir(), closedir()
#include <fcntl.h>    // Required for: open()
#include <sys/file.h> // Required for: flock()
#include <sys/stat.h> // Required for: lstat(), stat(), fchmod()
#include <unistd.h>   // Required for: fsync(), unlink(), close(), readlink()
#include <vector>     // Required for: std::vector

namespace os
{

namespace
{

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
    {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return a[i] == '\0' && i == b.size();
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` that equals `name` ignoring case; empty when there is none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (const dirent* e = readdir(dir))
    {
        if (EqualsIgnoringAsciiCase(e->d_name, name) &&
            (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
            best = e->d_name;
    }
    closedir(dir);
    return best;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file that `path` finally names once symbolic links are followed, so that replacing it
// keeps the link and updates what the link points to (as writing through fopen() would). A
// dangling link gives its target, which is then created. Empty for a loop of links.
std::string FollowLinks(std::string path)
{
    for (int depth = 0; depth < 40; ++depth) // the kernel's own limit for a chain of links
    {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            return {}; // unreadable, or changed while we looked
        const std::string link(target.data(), static_cast<size_t>(n));
        path = link[0] == '/' ? link : Join(FolderOf(path), link);
    }
    return {};
}

// The temporary files are "<target>.tmp" and six characters of mkstemp.
constexpr char kTempSuffix[] = ".tmpXXXXXX";
constexpr size_t kTempRandom = 6;

// Removes the temporary files that earlier saves of `target` left when they died half-way (a
// crash, a kill, a power cut). A writer holds an exclusive flock on its temporary file from its
// creation to its rename, so a file whose lock can be taken has no writer any more. Files whose
// lock cannot be tested (a file system without flock) are left alone.
void RemoveStaleTempFiles(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir))
    {
        const size_t length = std::strlen(e->d_name);
        if (length != prefix.size() + kTempRandom ||
            std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const std::string path = Join(folder, e->d_name);
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // Only when the name still means the file we locked: it may have been renamed meanwhile.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

} // namespace

std::string ResolvePath(const char* path)
{
    if (!path)
        return {};
    std::string unix(path);
    for (char& c : unix)
    {
        if (c == '\\')
            c = '/';
    }

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= unix.size())
    {
        size_t end = unix.find('/', start);
        if (end == std::string::npos)
            end = unix.size();
        if (end > start)
            parts.push_back(unix.substr(start, end - start));
        start = end + 1;
    }

    std::string result = (!unix.empty() && unix[0] == '/') ? "/" : "";
    bool resolving = true; // false once a component matched nothing: nothing below it exists
    for (const std::string& part : parts)
    {
        std::string candidate = Join(result, part);
        if (resolving && !Exists(candidate))
        {
            const std::string match = FindIgnoringCase(result, part);
            if (match.empty())
                resolving = false;
            else
                candidate = Join(result, match);
        }
        result = std::move(candidate);
    }
    if (!parts.empty() && unix.back() == '/')
        result += '/';
    return result;
}

FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    // Close-on-exec: a program the game starts (the dialog helper, the desktop's opener) must not
    // hold the game's files, the log among them.
    std::string withCloseOnExec = mode;
    if (withCloseOnExec.find('e') == std::string::npos)
        withCloseOnExec += 'e';
    return std::fopen(ResolvePath(path).c_str(), withCloseOnExec.c_str());
}

bool IsSafeDataPath(const char* path)
{
    if (!path || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    if (path[1] == ':')
        return false; // a drive, whatever character names it
    const char* part = path;
    for (const char* p = path;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == '\0')
                break;
            part = p + 1;
        }
    }
    return true;
}

bool WriteFileAtomic(const char* path, const void* data, size_t size)
{
    if (!data && size > 0)
        return false;
    AtomicFileWriter writer;
    return writer.Open(path) && writer.Write(data, size) && writer.Commit();
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

bool AtomicFileWriter::Open(const char* path)
{
    Discard();
    if (!path || path[0] == '\0')
        return false;
    m_TargetPath = FollowLinks(ResolvePath(path));
    if (m_TargetPath.empty() || m_TargetPath.back() == '/')
        return false;

    RemoveStaleTempFiles(m_TargetPath);

    // Lock the new file before anyone may take it for a stale one; should a sweep have removed it
    // between mkstemp and the lock, take another name.
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        std::vector<char> name(m_TargetPath.begin(), m_TargetPath.end());
        name.insert(name.end(), kTempSuffix, kTempSuffix + sizeof(kTempSuffix)); // with its NUL
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat held, named;
        if (flock(fd, LOCK_EX) == 0 && (fstat(fd, &held) != 0 || stat(name.data(), &named) != 0 ||
                                        named.st_ino != held.st_ino || named.st_dev != held.st_dev))
        {
            close(fd);
            fd = -1;
            continue;
        }
        m_TempPath = name.data();
    }
    if (fd < 0)
        return false;

    // mkstemp creates 0600; keep the old file's permissions, else the usual ones.
    struct stat st;
    const mode_t mode = (stat(m_TargetPath.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    fchmod(fd, mode);

    m_pFile = fdopen(fd, "wb");
    if (!m_pFile)
    {
        close(fd);
        unlink(m_TempPath.c_str());
        m_TempPath.clear();
        return false;
    }
    m_bFailed = false;
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (!m_pFile || m_bFailed)
        return false;
    if (size == 0)
        return true;
    if (!data || std::fwrite(data, 1, size, m_pFile) != size)
        m_bFailed = true;
    return !m_bFailed;
}

bool AtomicFileWriter::Commit()
{
    if (!m_pFile)
        return false;
    bool ok = !m_bFailed;
    ok = ok && std::fflush(m_pFile) == 0;
    ok = ok && fsync(fileno(m_pFile)) == 0;
    // The lock stays on until the rename is done: a later save's sweep must not take the file
    // for a stale one between the close and the rename.
    const int lockFd = fcntl(fileno(m_pFile), F_DUPFD_CLOEXEC, 0);
    if (std::fclose(m_pFile) != 0)
        ok = false;
    m_pFile = nullptr;
    ok = ok && std::rename(m_TempPath.c_str(), m_TargetPath.c_str()) == 0;
    if (lockFd >= 0)
        close(lockFd);
    if (ok)
    {
        // Make the rename itself durable; the new content is complete either way.
        const int dirFd = open(FolderOf(m_TargetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0)
        {
            fsync(dirFd);
            close(dirFd);
        }
    }
    else
    {
        unlink(m_TempPath.c_str());
    }
    m_TempPath.clear();
    m_TargetPath.clear();
    m_bFailed = false;
    return ok;
}

void AtomicFileWriter::Discard()
{
    if (m_pFile)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
        unlink(m_TempPath.c_str());
    }
    m_TempPath.clear();
    m_TargetPath.clear();
    m_bFailed = false;
}

} // namespace os
