// Draws the running scene: every node through its ancestors' transforms, in drawing order
// (children with z < 0, the node, children with z >= 0; z, then arrival), tinted by its
// colour and blended by its own opacity (and by those of the button menus above it). Two back-ends draw the same picture: a software
// one into an off-screen surface (headless, screenshots) and SDL's accelerated renderer for
// a window (drawn on directly).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace eng {

class Node;
class Scene;

class Renderer {
public:
    /// What a back-end keeps between frames, for benchmarks and tests.
    struct CacheStats {
        size_t bytes = 0;   ///< scaled copies kept now
        size_t budget = 0;  ///< what they may take before the least recently drawn go
        unsigned long long made = 0;  ///< copies made so far (a cache that holds makes none)
    };

    virtual ~Renderer() = default;
    /// Draws scene (or a black frame when null) at the view's frame size.
    virtual void draw(const Scene* scene) = 0;
    /// Draws scene, then overlay over it: a tree the runner keeps outside the scene (the
    /// desktop window's host notices), in design points like the scene. overlay may be null.
    virtual void drawWithOverlay(const Scene* scene, const Node* overlay) = 0;
    /// Writes the last drawn frame as a PNG. Returns false (and logs) when it cannot; a
    /// window's renderer draws straight onto the window and keeps no frame, so it never can.
    virtual bool savePng(const std::string& path) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual CacheStats cacheStats() const { return {}; }

    /// Off-screen software renderer of w x h pixels.
    static std::unique_ptr<Renderer> createSoftware(int w, int h);
    /// Accelerated renderer on a window (vsync).
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window);
};

}  // namespace eng
