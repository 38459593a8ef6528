// The folder of a fuzzer's own that its readers' files are written to, one file for every
// input (on tmpfs when there is one), and the copies a reader sets aside beside them.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

/// A new folder named after what; the run is abandoned when none can be made.
inline std::string scratchFolder(const char* what) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/quaverly-fuzz-" + what + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

/// path holds text and nothing else; abandoned when it cannot (the folder is our own).
inline void writeWhole(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

/// Removes the copies of path a reader set aside ("path.corrupt-..."): they are named by the
/// time, so one input's must not meet the next one's.
inline void removeCorruptCopies(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".corrupt-";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                std::remove((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
}

}  // namespace fuzz
