// Button menus. The menu's listener swallows every touch that starts on one of its items,
// so the layer underneath never sees a button press.
#include "engine/menu.h"

#include "engine/assert.h"
#include "engine/sprite.h"

namespace eng {

namespace {

bool shownWithAncestors(const Node* n) {
    for (; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

// Hit-tests where the item is drawn now; a collapsed transform (scale 0 anywhere up the
// tree) draws nothing and so cannot be hit.
bool hits(const MenuItem* item, Vec2 worldPoint) {
    const Affine m = item->nodeToWorldTransform();
    if (m.a * m.d - m.b * m.c == 0) return false;
    const Vec2 p = m.inverse().apply(worldPoint);
    const Size cs = item->getContentSize();
    return Rect(0, 0, cs.width, cs.height).containsPoint(p);
}

MenuItem* itemAt(const Menu* menu, Vec2 worldPoint) {
    if (!shownWithAncestors(menu)) return nullptr;
    const std::vector<Node*> kids = menu->getChildren();
    // Topmost item first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (hits(item, worldPoint)) return item;
    }
    return nullptr;
}

}  // namespace

// ---- MenuItem --------------------------------------------------------------------------

MenuItem::MenuItem() { setAnchorPoint({0.5f, 0.5f}); }

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    Callback cb = callback_;  // the callback may replace this item's callback
    cb(this);
}

// ---- ImageButton -----------------------------------------------------------------------

std::unique_ptr<ImageButton> ImageButton::create(const std::string& normal,
                                                 const std::string& selected, Callback cb) {
    return std::make_unique<ImageButton>(normal, selected, std::move(cb));
}

ImageButton::ImageButton(const std::string& normal, const std::string& selected, Callback cb) {
    setCallback(std::move(cb));
    setNormalImage(normal);
    setSelectedImage(selected);
}

void ImageButton::setNormalImage(const std::string& file) {
    normal_ = file;
    Size s;
    setContentSize(imageSize(file, s) ? s : Sprite::kPlaceholderSize);
}

void ImageButton::setSelectedImage(const std::string& file) {
    // No pressed image: the button keeps showing its normal one while pressed.
    selected_ = file.empty() ? normal_ : file;
    Size s;
    if (!file.empty()) imageSize(file, s);  // logs a missing image once, as a sprite would
}

// ---- Menu ------------------------------------------------------------------------------

std::unique_ptr<Menu> Menu::create(std::unique_ptr<MenuItem> item) {
    auto m = std::make_unique<Menu>();
    m->addItem(std::move(item));
    return m;
}

std::unique_ptr<Menu> Menu::create() { return std::make_unique<Menu>(); }

Menu::Menu() {
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorForPosition(true);
    // The pressed item lives in the listener, shared by its handlers.
    auto pressed = std::make_shared<MenuItem*>(nullptr);
    TouchListener l;
    l.swallow = true;
    l.onBegan = [this, pressed](Touch& t) {
        if (*pressed) (*pressed)->setSelected(false);
        *pressed = itemAt(this, t.location);
        if (!*pressed) return false;
        (*pressed)->setSelected(true);
        return true;
    };
    l.onMoved = [this, pressed](Touch& t) {
        if (*pressed) (*pressed)->setSelected(itemAt(this, t.location) == *pressed);
    };
    l.onEnded = [this, pressed](Touch& t) {
        MenuItem* item = *pressed;
        *pressed = nullptr;
        // Only a touch this menu claimed ends here, and it claims one only on an item.
        ENG_ASSERT(item && "a claimed touch has its item");
        item->setSelected(false);
        if (itemAt(this, t.location) == item) item->activate();
    };
    l.onCancelled = [pressed](Touch&) {
        if (*pressed) (*pressed)->setSelected(false);
        *pressed = nullptr;
    };
    addTouchListener(std::move(l));
}

MenuItem* Menu::addItem(std::unique_ptr<MenuItem> item) {
    return addChild(std::move(item), 0);
}

}  // namespace eng
