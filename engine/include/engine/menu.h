// Button menus and image buttons. A menu claims a touch-down that lands on one of its
// visible items (hit-tested where the item is drawn now, through every ancestor's transform,
// so an item scaled to 0 cannot be hit) and swallows it; it fires the item's callback on a
// touch-up inside that item. While pressed, an item shows its selected image.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"

namespace eng {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Node* sender)>;
    MenuItem();
    const char* typeName() const override { return "MenuItem"; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    void activate();
    virtual void setSelected(bool on) { selected_ = on; }
    bool isSelected() const { return selected_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

private:
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

/// An image button: normal and selected image files, content size = normal image's size.
class ImageButton : public MenuItem {
public:
    static std::unique_ptr<ImageButton> create(const std::string& normal,
                                               const std::string& selected, Callback cb);
    ImageButton(const std::string& normal, const std::string& selected, Callback cb);
    void setNormalImage(const std::string& file);
    void setSelectedImage(const std::string& file);
    const std::string& getNormalImage() const { return normal_; }
    const std::string& getSelectedImage() const { return selected_; }
    /// The image drawn now (selected while pressed).
    const std::string& currentImage() const { return isSelected() ? selected_ : normal_; }

private:
    std::string normal_;
    std::string selected_;
};

/// Holds items; its content size is zero and items sit relative to its position, so a menu
/// placed at p draws an item at (0, 0) centred on p and scales about p.
class Menu : public Node {
public:
    /// A menu holding item alone (the item keeps its own name).
    static std::unique_ptr<Menu> create(std::unique_ptr<MenuItem> item);
    static std::unique_ptr<Menu> create();
    Menu();
    const char* typeName() const override { return "Menu"; }
    MenuItem* addItem(std::unique_ptr<MenuItem> item);
};

}  // namespace eng
