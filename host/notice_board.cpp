/*
 * Keeps a short list of timed notices and draws them as one line of text. The list is ordered
 * oldest first: add appends and drops from the front, expire removes what is due, and line reads
 * from the back. Times come from the caller, so add and expire must be given the same clock. A
 * change to the list raises stale_, and addTo lowers it.
 */
#include "host/notice_board.h"

#include <algorithm>

#include "engine/label.h"

namespace {

constexpr const char* kFont = "fonts/Marker Felt.ttf";
constexpr const char* kSeparator = "   ·   ";
constexpr std::size_t kMostShown = 4;
// Text height and side margin as parts of the band's height.
constexpr float kTextPart = 0.6f;
constexpr float kMarginPart = 0.5f;
const eng::Color3B kTextColour{205, 205, 205};

}  // namespace

void NoticeBoard::add(const std::string& text, double now) {
    if (text.empty()) return;
    auto same = std::find_if(notices_.begin(), notices_.end(),
                             [&](const Notice& n) { return n.text == text; });
    // The repeat is erased and appended again, so it becomes the newest and its time starts over.
    if (same != notices_.end()) notices_.erase(same);
    notices_.push_back({text, now + kShownSeconds});
    // One notice is added per call, so dropping one keeps the limit: a fifth pushes out the
    // oldest, even if its time is not up.
    if (notices_.size() > kMostShown) notices_.erase(notices_.begin());
    stale_ = true;
}

bool NoticeBoard::expire(double now) {
    const std::size_t before = notices_.size();
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(),
                                  [now](const Notice& n) { return n.until <= now; }),
                   notices_.end());
    if (notices_.size() == before) return false;
    stale_ = true;
    return true;
}

double NoticeBoard::nextExpiry() const {
    double next = -1;
    for (const Notice& n : notices_)
        if (next < 0 || n.until < next) next = n.until;
    return next;
}

std::string NoticeBoard::line(float width, float fontPixels) const {
    // From the newest back, while the line still fits; the newest always shows.
    std::string shown;
    for (auto it = notices_.rbegin(); it != notices_.rend(); ++it) {
        const std::string longer = shown.empty() ? it->text : it->text + kSeparator + shown;
        // Stops at the first notice that does not fit, so a shorter, older one is never shown with
        // a gap before it.
        if (!shown.empty() && eng::measureText(longer, kFont, fontPixels).width > width) break;
        shown = longer;
    }
    return shown;
}

void NoticeBoard::addTo(eng::Node& root, const eng::Rect& band, bool rightToLeft) {
    stale_ = false;
    if (notices_.empty() || band.size.width <= 0 || band.size.height <= 0) return;
    const float fontPixels = std::max(1.0f, band.size.height * kTextPart);
    const float margin = band.size.height * kMarginPart;
    // A band of 400 by 40 gives text of 24, margins of 20 and room for 360; a lone notice 450 wide
    // is then scaled by 0.8.
    const float room = std::max(1.0f, band.size.width - 2 * margin);
    auto* label = root.addChild(eng::Label::create(line(room, fontPixels), kFont, fontPixels));
    label->setName("notices");
    label->setColor(kTextColour);
    const eng::Size size = label->getContentSize();
    // A single notice longer than the band is made smaller rather than cut.
    label->setScale(size.width > room ? room / size.width : 1.0f);
    label->setAnchorPoint({rightToLeft ? 1.0f : 0.0f, 0.5f});
    label->setPosition(rightToLeft ? band.maxX() - margin : band.minX() + margin,
                       band.minY() + band.size.height / 2);
}
