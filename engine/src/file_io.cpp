// Careful file reading and writing, and the files the game must never write over.
#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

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
