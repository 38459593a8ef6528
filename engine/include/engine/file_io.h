// Reading and writing files the game does not trust: every file it writes goes to a fresh
// temporary file beside its target and is renamed into place, so nothing half-written ever
// stands at a name; readers open without following a last link and without blocking, and
// read only regular files of a bounded size. The files the game reads (assets, fonts, the
// store) are remembered by name, and a screenshot compares its target with each of them by
// device and inode when it is asked for, so it never lands on one through a link or a second
// name.
// A file the game keeps for the player (the settings store, a local leaderboard) also has
// a lock (FileLock), a place for a damaged copy (setAside) and a way to clear what a killed
// writer left (removeStaleTemporaries).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace eng::io {

/// Every write(2) of the files below goes through this; a test puts in one that fails
/// (full disk, short writes). nullptr restores the real one.
using WriteFn = ssize_t (*)(int fd, const void* data, size_t size);
void setWriteForTests(WriteFn fn);

/// The folder part of path ("." when it has none) and its last component.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

/// Writes all of data to fd, going on after short writes and EINTR. False with errno set.
bool writeAll(int fd, const void* data, size_t size);

/// Makes the missing folders of dir, each readable, writable and searchable by its user
/// only (whatever the umask). False with why set.
bool makeFolders(const std::string& dir, std::string& why);

/// Writes data to a new file "<path>.tmp-XXXXXX" of the given mode and renames it over
/// path; durable: syncs the file before and the folder after the rename. On failure path is
/// as it was, the temporary file is gone and why says what failed.
bool replaceFile(const std::string& path, std::string_view data, mode_t mode, bool durable,
                 std::string& why);
/// The mode a new file of the player's gets: 0666 less the process's umask.
mode_t everydayMode();

enum class ReadResult {
    Ok,
    Missing,     ///< nothing at the path
    Unreadable,  ///< something is there but cannot be read as a file: not its content's fault
    TooLarge,    ///< a regular file larger than the limit (not read)
};

/// Reads a regular file of at most maxBytes into out. A FIFO or device is never opened for
/// reading, so nothing here blocks; a link as the last component of path is followed only
/// when followLink is set (else Unreadable). why says what was wrong.
ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, bool followLink,
                           std::string& out, std::string& why);

/// Remembers path as a file the game reads: a later write refuses whatever file then stands
/// there (compared by device and inode, the link followed). An empty path is ignored.
void noteOpened(const std::string& path);
/// Guards every file that is, or later comes to be, at path (the settings store).
void protectPath(const std::string& path);
/// Guards every file under dir (the asset folder).
void protectFolder(const std::string& dir);

/// An advisory lock on a lock file beside a file the game keeps (the settings store, a
/// local leaderboard), held while the object lives or until release(): one process writes
/// that file at a time.
class FileLock {
public:
    enum class Result {
        Held,      ///< this process has it
        NoFolder,  ///< the lock file's folder is not there yet: try again once it is made
        InUse,     ///< another process holds it
        Refused,   ///< it cannot be had at all (a link, a folder, no permission, the system)
    };
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }
    /// Opens lockPath (made mode 0600 whatever the umask; a link is never followed) and
    /// locks it without waiting. why says what was wrong when it is not Held.
    Result take(const std::string& lockPath, std::string& why);
    /// Whether the lock is held and is still the file at its name: one whose file was
    /// removed or replaced keeps nobody else out.
    bool stillHeld() const;
    bool held() const { return fd_ >= 0; }
    void release();

private:
    std::string path_;
    int fd_ = -1;
#ifndef __EMSCRIPTEN__  // a page's lock is the browser's: nothing to compare
    dev_t dev_ = 0;
    ino_t ino_ = 0;
#endif
};

/// Moves a damaged file out of the way, never over anything: "<path>.corrupt-<UTC time>"
/// for the first copy, then "-2", "-3", ... counting the copies in the order they are made
/// (whatever the clock says). Keeps the newest `keep` copies, the one just made always
/// among them, and never touches a file of any other name. False with why set, path left
/// where it is; aside is the copy's name either way.
bool setAside(const std::string& path, int keep, std::string& aside, std::string& why);

/// Removes what writers killed mid-write left beside path ("<path>.tmp-XXXXXX"): only for
/// the holder of path's lock.
void removeStaleTemporaries(const std::string& path);

/// Whether a file may be written at path for the player (a screenshot): not over a file
/// the game reads or guards or one in a guarded folder, and only over a regular file or a
/// link (the link itself is replaced, never what it leads to). False with why set.
bool mayWriteAt(const std::string& path, std::string& why);

}  // namespace eng::io
