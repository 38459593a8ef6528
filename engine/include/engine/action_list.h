// The actions running on nodes, owned by the director and stepped once per frame in the
// order they were started. An action that ends, or is stopped, during a frame leaves the
// list once that frame's step is over.
#pragma once

#include <cstddef>
#include <memory>

namespace eng {

class Action;
class Node;

class ActionList {
public:
    ActionList();
    ~ActionList();
    Action* add(Node* target, std::unique_ptr<Action> a);
    void removeAll(Node* target);
    /// Removes target's actions whose tag is tag.
    void removeTagged(Node* target, int tag);
    std::size_t count(const Node* target) const;
    std::size_t size() const;
    /// Steps every running action by dt; actions started meanwhile first step next frame.
    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
