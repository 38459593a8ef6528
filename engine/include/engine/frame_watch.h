// Whether a frame would look different from the last one drawn, so a window can leave its
// picture alone (and sleep) while nothing on screen moves.
#pragma once

#include <memory>

namespace eng {

class Node;
class Scene;

class FrameWatch {
public:
    FrameWatch();
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    /// Whether the quads that drawing scene over the rectangle (x, y, w, h) of an output of
    /// outputW x outputH pixels, with overlay in output pixels over it, would draw differ
    /// from those of the last call: each visible quad's image or text, corners, colour and
    /// opacity, in drawing order. True on the first call and after forget(). It compares
    /// what is drawn, not the nodes, so a node that moves while hidden or off screen
    /// changes nothing.
    bool changed(const Scene* scene, const Node* overlay, int x, int y, int w, int h, int outputW,
                 int outputH);
    /// The next changed() answers true (the picture was lost: a resize, an expose).
    void forget();
    /// Lets a frame whose quads only moved, each corner by less than pixels (output pixels)
    /// since the last frame changed() answered true for, wait: changed() answers false for
    /// it, though never for two frames in a row, so what shows is at most one frame late
    /// and a picture that comes to rest is drawn where it rests. Buttons that pulse by a
    /// fraction of the slack a frame are then drawn every other frame. 0 (the default) waits
    /// for nothing.
    void setSlack(float pixels) { slack_ = pixels; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    float slack_ = 0;
};

}  // namespace eng
