// Asset lookup by bare name: the asset root first, then the extra search paths.
#include "engine/files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "engine/file_io.h"
#include "engine/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
// Asset names are relative and stay inside their folder.
bool isSafeName(const std::string& name) {
    // Joining an absolute name to a folder would discard the folder, so such names are refused.
    if (name.empty() || name[0] == '/') return false;
    // Whole components are compared: "a..b" passes, while "a/../b" is refused even though it would
    // stay inside.
    for (const auto& part : fs::path(name)) {
        if (part == "..") return false;
    }
    return true;
}

// Fixes a relative folder against the working directory of this moment, so a later change of
// directory does not move it. Empty stays empty, which the lookup skips.
std::string absolute(const std::string& dir) {
    if (dir.empty()) return dir;
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec);
    if (ec) return dir;
    return p.lexically_normal().string();
}
}  // namespace

FileUtils& FileUtils::instance() {
    static FileUtils f;
    return f;
}

// Drops the extra search paths, so set the root before adding any.
void FileUtils::setAssetRoot(const std::string& dir) {
    root_ = absolute(dir);
    paths_.clear();
    io::protectFolder(root_);
}

void FileUtils::addSearchPath(const std::string& dir) {
    paths_.push_back(absolute(dir));
    io::protectFolder(paths_.back());
}

// The first regular file found wins, with search paths tried in the order they were added. An
// empty result means a refused name or no match.
std::string FileUtils::fullPathFor(const std::string& name) const {
    if (!isSafeName(name)) return "";
    auto probe = [&name](const std::string& dir) -> std::string {
        if (dir.empty()) return "";
        // With an error code, a failed lookup counts as not found instead of throwing.
        std::error_code ec;
        fs::path p = fs::path(dir) / name;
        if (fs::is_regular_file(p, ec)) return p.string();
        return "";
    };
    std::string found = probe(root_);
    for (std::size_t i = 0; found.empty() && i < paths_.size(); ++i) found = probe(paths_[i]);
    return found;
}

// With sharper_ set to "big", "a.png" is looked up as "big/a.png" in the same folders.
std::string FileUtils::sharperPathFor(const std::string& name) const {
    return sharper_.empty() ? std::string() : fullPathFor(sharper_ + "/" + name);
}

// An empty file yields an empty string, not nullopt. Of the failures, only an oversized file is
// logged here.
std::optional<std::string> FileUtils::readText(const std::string& name,
                                               std::size_t maxBytes) const {
    const std::string path = fullPathFor(name);
    if (path.empty()) return std::nullopt;
    std::string text, why;
    const io::ReadResult read = io::readRegularFile(path, maxBytes, true, text, why);
    if (read == io::ReadResult::TooLarge)
        log("FILES: '%s' not read: %s", name.c_str(), why.c_str());
    if (read != io::ReadResult::Ok) return std::nullopt;
    return text;
}

std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return exe.parent_path().string();
}

}  // namespace eng
