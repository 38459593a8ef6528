// Asset files found by bare name through a search path (the asset folder first).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class FileUtils {
public:
    static FileUtils& instance();
    /// Sets the asset folder (made absolute) and clears extra search paths. Asset folders
    /// are never written into (see file_io.h).
    void setAssetRoot(const std::string& dir);
    const std::string& assetRoot() const { return root_; }
    void addSearchPath(const std::string& dir);
    /// Full path of a bare name ("fonts/title.ttf", "English.json"); "" if not found.
    /// Names are asset-relative: absolute names and ".." segments are refused.
    std::string fullPathFor(const std::string& name) const;
    bool exists(const std::string& name) const { return !fullPathFor(name).empty(); }
    /// Whole file as bytes; nullopt when missing, unreadable, not a regular file or larger
    /// than maxBytes (that last with one log line).
    std::optional<std::string> readText(const std::string& name,
                                        std::size_t maxBytes = kMaxTextBytes) const;
    /// Far beyond any text file the game ships.
    static constexpr std::size_t kMaxTextBytes = 1u << 20;
    /// A folder (asset-relative, "" for none) of sharper copies of some images: the same
    /// names and shapes, more pixels. An image's size in points stays its plain file's; the
    /// renderer draws from the sharper copy where the picture shows larger than its plain
    /// file.
    void setSharperImageFolder(std::string folder) { sharper_ = std::move(folder); }
    /// Full path of the sharper copy of an image, "" when there is none.
    std::string sharperPathFor(const std::string& name) const;

private:
    FileUtils() = default;
    std::string root_;
    std::vector<std::string> paths_;
    std::string sharper_;
};

/// The folder of the running executable ("" if unknown).
std::string executableDir();

}  // namespace eng
