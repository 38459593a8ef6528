// An image on screen. Its content size is the image's pixel size, known without a
// renderer (read from the file's header); a missing or unreadable image logs one line and
// becomes a visible placeholder of kPlaceholderSize.
#pragma once

#include <memory>
#include <string>

#include "engine/node.h"

namespace eng {

class Sprite : public Node {
public:
    static constexpr Size kPlaceholderSize{64, 64};

    /// file is found by bare name through the asset search path (files.h).
    static std::unique_ptr<Sprite> create(const std::string& file);
    explicit Sprite(const std::string& file);
    const char* typeName() const override { return "Sprite"; }

    /// Replaces the image; the content size follows the new image.
    void setImage(const std::string& file);
    /// The file name as the game's code gave it.
    const std::string& getImage() const { return image_; }
    /// False when the image could not be read (the placeholder is drawn).
    bool isImageValid() const { return valid_; }

private:
    std::string image_;
    bool valid_ = false;
};

/// Pixel size of an image file by bare name; nullopt-like {0,0} and ok=false when unreadable.
/// Results are cached per file.
bool imageSize(const std::string& file, Size& out);

/// Forgets which image files were missing, so the next drawing of each looks for it again: a
/// page writes some pictures into its file system after the game has started. Sprites made
/// meanwhile keep their placeholder size; those made after find the file.
void forgetMissingImages();

}  // namespace eng
