// The automation mode's node tree: every node of a running scene as a JSON object, with its
// on-screen box in view pixels (origin top-left, y down) so a driver can tap what it sees.
#pragma once

#include "runner/automation_json.h"
#include "engine/director.h"
#include "engine/node.h"
#include "engine/types.h"

namespace automation {

/// The node's content rectangle through every ancestor's transform and the view's
/// exact-fit scale, axis-aligned: {left, top} in origin, {width, height} in size, in view
/// pixels with y growing downwards. view may be null (a 768 x 1024 window then).
eng::Rect viewBox(const eng::Node& node, const eng::View* view);

/// node and its subtree in drawing order.
void writeTree(JsonWriter& w, const eng::Node& node, const eng::View* view);

}  // namespace automation
