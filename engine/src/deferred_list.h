// A list that is walked while the code it calls may add to it or remove from it. A removal
// only marks an entry dead; the list drops dead entries once no walk is running, so the walk
// never sees its vector shift under it. Entries appended during a walk wait for the next one.
//
// Ptr is a unique_ptr or shared_ptr to a struct with a `bool dead` member. With shared
// entries, whoever holds a copy (a walk in progress, a delivery list) keeps the entry alive and
// sees it marked dead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace eng {

template <class Ptr>
class DeferredList {
public:
    void add(Ptr entry) { items_.push_back(std::move(entry)); }

    /// Marks every live entry for which pred holds as dead; dropped now unless a walk runs.
    template <class Pred>
    void removeIf(Pred pred) {
        for (auto& e : items_) {
            if (!e->dead && pred(*e)) e->dead = true;
        }
        if (!walking_) compact();
    }

    template <class Pred>
    bool anyLive(Pred pred) const {
        return std::any_of(items_.begin(), items_.end(),
                           [&](const Ptr& e) { return !e->dead && pred(*e); });
    }

    template <class Pred>
    std::size_t countLive(Pred pred) const {
        return static_cast<std::size_t>(std::count_if(
            items_.begin(), items_.end(), [&](const Ptr& e) { return !e->dead && pred(*e); }));
    }
    std::size_t liveCount() const {
        return countLive([](const auto&) { return true; });
    }

    /// Calls fn on each entry live when the walk began and still live when reached. A walk
    /// started from inside a walk does nothing and returns false.
    template <class Fn>
    bool walk(Fn fn) {
        if (walking_) return false;
        walking_ = true;
        const std::size_t n = items_.size();
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (std::is_copy_constructible_v<Ptr>) {
                Ptr keep = items_[i];  // alive while fn runs, whatever fn removes
                if (!keep->dead) fn(*keep);
            } else {
                auto& e = *items_[i];  // heap entries: an add during fn cannot move it
                if (!e.dead) fn(e);
            }
        }
        walking_ = false;
        compact();
        return true;
    }

    const std::vector<Ptr>& items() const { return items_; }

private:
    void compact() {
        items_.erase(std::remove_if(items_.begin(), items_.end(),
                                    [](const Ptr& e) { return e->dead; }),
                     items_.end());
    }

    std::vector<Ptr> items_;
    bool walking_ = false;
};

}  // namespace eng
