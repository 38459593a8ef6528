// The running actions: one deferred-removal list of (target, action) entries.
#include "engine/action_list.h"

#include "deferred_list.h"
#include "engine/action.h"
#include "engine/assert.h"

namespace eng {

namespace {
// Keeps the actions in progress and advances them all once per update. An entry owns its action
// but only points at its node, so a node's entries must be removed before the node is destroyed.
// An action that reports it is finished gets its entry marked dead instead of being erased during
// the walk.
struct RunningAction {
    Node* target = nullptr;
    std::unique_ptr<Action> action;
    bool dead = false;
};
}  // namespace

struct ActionList::Impl {
    // Heap entries so a step that adds an action cannot move the one being stepped.
    DeferredList<std::unique_ptr<RunningAction>> list;
};

ActionList::ActionList() : impl_(std::make_unique<Impl>()) {}
ActionList::~ActionList() = default;

// The action is not started here: its start() must have run before the next update steps it. The
// returned pointer is borrowed, as the list keeps ownership.
Action* ActionList::add(Node* target, std::unique_ptr<Action> a) {
    ENG_ASSERT(a && "Node::runAction is given an action");
    auto r = std::make_unique<RunningAction>();
    r->target = target;
    r->action = std::move(a);
    Action* raw = r->action.get();
    impl_->list.add(std::move(r));
    return raw;
}

void ActionList::removeAll(Node* target) {
    impl_->list.removeIf([target](const RunningAction& r) { return r.target == target; });
}

void ActionList::removeTagged(Node* target, int tag) {
    impl_->list.removeIf([target, tag](const RunningAction& r) {
        return r.target == target && r.action->getTag() == tag;
    });
}

std::size_t ActionList::count(const Node* target) const {
    return impl_->list.countLive([target](const RunningAction& r) { return r.target == target; });
}

std::size_t ActionList::size() const { return impl_->list.liveCount(); }

void ActionList::update(float dt) {
    impl_->list.walk([dt](RunningAction& r) {
        if (r.action->step(dt)) r.dead = true;
    });
}

}  // namespace eng
