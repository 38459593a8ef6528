// Careful file reading and writing, and the files the game must never write over.
#include "engine/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

namespace eng::io {
namespace {

WriteFn& writeFn() {
    static WriteFn fn = nullptr;
    return fn;
}

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity& o) const { return dev == o.dev && ino == o.ino; }
};

bool identityOf(const std::string& path, Identity& out, bool followLink = true) {
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    out = {st.st_dev, st.st_ino};
    return true;
}

// Files are kept by name and compared by what stands at the name when it matters: a file
// deleted since has given its inode number back for reuse.
struct Registry {
    std::set<std::string> opened;
    std::set<std::string> guarded;
    std::set<std::string> folders;
};

Registry& registry() {
    static Registry r;
    return r;
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISLNK(mode)) return "is a symbolic link";
    return "is not a regular file";
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void setWriteForTests(WriteFn fn) { writeFn() = fn; }

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = writeFn() ? writeFn()(fd, p, size) : ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // no progress and no error: nothing more will fit
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool makeFolders(const std::string& dir, std::string& why) {
    std::string prefix;
    std::size_t at = 0;
    while (at <= dir.size()) {
        std::size_t slash = dir.find('/', at);
        if (slash == std::string::npos) slash = dir.size();
        prefix = dir.substr(0, slash);
        at = slash + 1;
        if (prefix.empty() || prefix.back() == '/') continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // The umask may have taken bits the owner needs; nobody else gets any.
            ::chmod(prefix.c_str(), 0700);
            continue;
        }
        const int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        why = prefix + (err == EEXIST ? ": not a folder" : std::string(": ") + std::strerror(err));
        return false;
    }
    return true;
}

mode_t everydayMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

namespace {

// A name beside path that nothing stands at yet, for a file about to be linked there.
std::string freshTemporaryName(const std::string& path, unsigned attempt) {
    static unsigned counter = 0;
    const unsigned long mix = (static_cast<unsigned long>(::getpid()) << 20) ^
                              (static_cast<unsigned long>(++counter) * 2654435761u) ^ attempt;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = path + ".tmp-";
    unsigned long v = mix;
    for (int i = 0; i < 6; ++i, v /= 62) name += kLetters[v % 62];
    return name;
}

// A file with no name in path's folder (it vanishes with the process if the process
// dies before it is whole), or -1 where the file system cannot make one.
int openUnnamed(const std::string& path) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    return ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)path;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Gives the unnamed file fd the name tmp beside path.
bool nameUnnamed(int fd, const std::string& path, std::string& tmp) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tmp = freshTemporaryName(path, attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view data, mode_t mode, bool durable,
                 std::string& why) {
    // The file is written with no name at all where the system allows it, so a process
    // killed while writing leaves nothing behind; otherwise under a unique temporary name.
    std::string tmp;
    int fd = openUnnamed(path);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        tmp = path + ".tmp-XXXXXX";
        fd = ::mkstemp(tmp.data());  // never a file that was there before
    }
    if (fd < 0) {
        why = std::string("cannot make a file beside it: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Whatever the umask: one that takes the owner's own bits would make a file its owner
    // can never read again.
    ::fchmod(fd, mode);
    // Run as root on a player's file, the new file stays the player's.
    struct stat old {};
    if (::geteuid() == 0 && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        (old.st_uid != 0 || old.st_gid != 0))
        (void)!::fchown(fd, old.st_uid, old.st_gid);
    bool ok = writeAll(fd, data.data(), data.size()) && (!durable || ::fsync(fd) == 0);
    int err = errno;
    if (ok && unnamed && !nameUnnamed(fd, path, tmp)) {
        ok = false;
        err = errno;
        tmp.clear();
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        why = std::strerror(err);
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        why = std::string("cannot rename it into place: ") + std::strerror(err);
        return false;
    }
    if (durable) {
        // The rename itself is made durable by syncing the folder that holds the entry.
        const int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}

ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, bool followLink,
                           std::string& out, std::string& why) {
    out.clear();
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        why = kindOf(st.st_mode);
        return ReadResult::Unreadable;
    }
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return ReadResult::Unreadable;
    }
    // Something else may have been put at the name since it was looked at.
    ReadResult result = ReadResult::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = kindOf(st.st_mode);
        result = ReadResult::Unreadable;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        why = std::to_string(st.st_size) + " bytes, more than " + std::to_string(maxBytes);
        result = ReadResult::TooLarge;
    }
    char buf[16384];
    while (result == ReadResult::Ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            result = ReadResult::Unreadable;
        } else if (n == 0) {
            break;
        } else if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            // It grew while being read.
            why = "more than " + std::to_string(maxBytes) + " bytes";
            result = ReadResult::TooLarge;
        } else {
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (result == ReadResult::Ok)
        noteOpened(path);
    else
        out.clear();
    ::close(fd);
    return result;
}

namespace {

// "20240131T235959Z": when a copy was set aside, for the player to read.
std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

bool isStamp(const std::string& s) {
    if (s.size() != 16 || s[8] != 'T' || s[15] != 'Z') return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

// Renames from to to unless something is at to already (errno EEXIST then).
bool renameNoReplace(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Without the system's help the check and the rename are two steps; nothing else
    // writes into the folder while the file's lock is ours.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

struct CorruptCopy {
    std::string path, stamp;
    long n;
};

// The largest number a copy may carry: far past any count of copies, and never near
// overflowing the next one.
constexpr long kMaxCopyNumber = 1000000000L;

// The set-aside copies of the file at path, oldest first. Only names of exactly the
// pattern setAside() makes are copies; anything else beside it is the player's.
std::vector<CorruptCopy> corruptCopies(const std::string& path) {
    const std::string prefix = nameOf(path) + ".corrupt-";
    std::vector<CorruptCopy> copies;
    const std::string dir = folderOf(path);
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = name.substr(prefix.size());
            if (!isStamp(rest.substr(0, 16))) continue;
            long n = 1;
            if (rest.size() > 16) {
                const char* first = rest.c_str() + 17;
                const char* last = rest.c_str() + rest.size();
                auto [end, err] = std::from_chars(first, last, n);
                if (rest[16] != '-' || *first == '0' || err != std::errc() || end != last ||
                    n < 2 || n > kMaxCopyNumber)
                    continue;
            }
            struct stat st {};
            const std::string full = dir + "/" + name;
            if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            copies.push_back({full, rest.substr(0, 16), n});
        }
        ::closedir(d);
    }
    // Copies named before the numbering counted over all of them share their numbers:
    // among those the stamp tells.
    std::sort(copies.begin(), copies.end(), [](const CorruptCopy& a, const CorruptCopy& b) {
        return a.n != b.n ? a.n < b.n : a.stamp < b.stamp;
    });
    return copies;
}

}  // namespace

bool setAside(const std::string& path, int keep, std::string& aside, std::string& why) {
    const std::string base = path + ".corrupt-" + utcStamp();
    // One past the newest copy kept, so the order of the names is the order of creation.
    const std::vector<CorruptCopy> before = corruptCopies(path);
    long n = before.empty() ? 1 : before.back().n + 1;
    int err = EEXIST;
    for (int tries = 0; tries < 1000 && n <= kMaxCopyNumber; ++tries, ++n) {
        aside = n > 1 ? base + "-" + std::to_string(n) : base;
        err = renameNoReplace(path, aside) ? 0 : errno;
        if (err != EEXIST) break;
    }
    if (err != 0) {
        why = std::strerror(err);
        return false;
    }
    std::vector<CorruptCopy> copies = corruptCopies(path);
    // The copy just made is never one of those that go, whatever its name sorts as.
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [&](const CorruptCopy& c) { return c.path == aside; }),
                 copies.end());
    const auto others = static_cast<std::size_t>(std::max(keep - 1, 0));
    for (std::size_t i = 0; i + others < copies.size(); ++i) ::unlink(copies[i].path.c_str());
    return true;
}

void removeStaleTemporaries(const std::string& path) {
    const std::string prefix = nameOf(path) + ".tmp";
    const std::string dir = folderOf(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == prefix || (name.size() == prefix.size() + 7 &&
                               name.compare(0, prefix.size() + 1, prefix + "-") == 0))
            stale.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const std::string& p : stale) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(p.c_str());
    }
}

FileLock::Result FileLock::take(const std::string& lockPath, std::string& why) {
    release();
#ifdef __EMSCRIPTEN__
    // A page keeps its files in the browser's storage: one tab writes, by the page's Web
    // Lock.
    (void)lockPath;
    (void)why;
    return Result::Held;
#else
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return Result::NoFolder;
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return Result::Refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        return Result::Refused;
    }
    // The umask may have taken bits the owner needs, and a lock made by root in the
    // player's folder would keep the player's own later runs out.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    struct stat folder {};
    if (::geteuid() == 0 && st.st_uid == 0 && ::stat(folderOf(lockPath).c_str(), &folder) == 0 &&
        folder.st_uid != 0)
        (void)!::fchown(fd, folder.st_uid, folder.st_gid);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::InUse;
        why = std::strerror(err);
        return Result::Refused;
    }
    path_ = lockPath;
    fd_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return Result::Held;
#endif
}

bool FileLock::stillHeld() const {
#ifdef __EMSCRIPTEN__
    return true;
#else
    struct stat st {};
    return fd_ >= 0 && ::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
#endif
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void noteOpened(const std::string& path) {
    if (!path.empty()) registry().opened.insert(path);
}

void protectPath(const std::string& path) {
    if (!path.empty()) registry().guarded.insert(path);
}

void protectFolder(const std::string& dir) {
    if (!dir.empty()) registry().folders.insert(dir);
}

bool mayWriteAt(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no file named";
        return false;
    }
    struct stat lst {};
    const bool exists = ::lstat(path.c_str(), &lst) == 0;
    if (!exists && errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    }
    // Whatever stands at the name, and what a link there leads to.
    Identity at[2];
    int identities = 0;
    if (exists) {
        if (!S_ISREG(lst.st_mode) && !S_ISLNK(lst.st_mode)) {
            why = kindOf(lst.st_mode);
            return false;
        }
        at[identities++] = {lst.st_dev, lst.st_ino};
        if (S_ISLNK(lst.st_mode) && identityOf(path, at[identities])) ++identities;
    }
    Registry& r = registry();
    auto isAt = [&](const std::string& p) {
        Identity id;
        if (!identityOf(p, id)) return false;
        for (int i = 0; i < identities; ++i)
            if (at[i] == id) return true;
        return false;
    };
    for (const std::string& p : r.guarded) {
        if (isAt(p)) return why = "is the settings store", false;
    }
    for (const std::string& p : r.opened) {
        if (isAt(p)) return why = "is a file the game reads", false;
    }

    const std::string parent = folderOf(path);
    Identity folder;
    if (!identityOf(parent, folder)) {
        why = parent + ": " + std::strerror(errno);
        return false;
    }
    // The store's own name, before the store has ever been written there, and the names
    // of its set-aside copies and of its flushes' temporary files.
    const std::string name = nameOf(path);
    for (const std::string& p : r.guarded) {
        Identity guardedFolder;
        if (!identityOf(folderOf(p), guardedFolder) || !(guardedFolder == folder)) continue;
        const std::string store = nameOf(p);
        if (name == store) return why = "is the settings store", false;
        for (const char* side : {".corrupt-", ".tmp"})
            if (name.compare(0, store.size() + std::strlen(side), store + side) == 0)
                return why = "is a copy of the settings store's", false;
    }
    // A new file beside the assets harms nothing; one written over an asset (a language
    // file the game has not read yet) would.
    if (exists && !r.folders.empty()) {
        std::string up = parent;
        Identity here = folder;
        for (int depth = 0; depth < 256; ++depth) {
            for (const std::string& dir : r.folders) {
                Identity guardedFolder;
                if (identityOf(dir, guardedFolder) && guardedFolder == here)
                    return why = "is inside the asset folder", false;
            }
            up += "/..";
            Identity next;
            if (!identityOf(up, next) || next == here) break;  // the root is its own parent
            here = next;
        }
    }
    return true;
}

}  // namespace eng::io
