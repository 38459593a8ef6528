// Draws the running scene: every node through its ancestors' transforms, in drawing order
// (children with z < 0, the node, children with z >= 0; z, then arrival), tinted by its
// colour and blended by its own opacity (and by those of the button menus above it). Two
// back-ends draw the same picture: a software one into an off-screen surface (headless,
// screenshots) or a window's surface, and SDL's accelerated renderer, drawing straight
// onto a window on a real GPU.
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
        size_t bytes = 0;             ///< scaled copies kept now
        size_t budget = 0;            ///< what they may take before the least recently drawn go
        unsigned long long made = 0;  ///< copies made so far (a cache that holds makes none)
    };

    virtual ~Renderer() = default;
    /// Draws scene (or a black frame when null) at the view's frame size.
    virtual void draw(const Scene* scene) = 0;
    /// Draws scene, then overlay over it: a tree the runner keeps outside the scene (the
    /// desktop window's dialog and host notices), laid out in output pixels with the origin
    /// at the bottom-left and y up, so the scene's stretch does not distort it. overlay may
    /// be null.
    virtual void drawWithOverlay(const Scene* scene, const Node* overlay) = 0;
    /// The rectangle of the output (pixels from its top-left corner) that the scene is
    /// stretched over; the rest is painted black, the bars around a game that keeps its
    /// shape. The whole output until set, and whenever the rectangle is empty or does not
    /// lie inside the output.
    virtual void setSceneRect(int x, int y, int w, int h) = 0;
    /// The next draw paints and shows the whole output, not only where it differs from the
    /// last frame (the window lost its picture).
    virtual void invalidate() = 0;
    /// The output keeps its pixels from one frame to the next (a page's canvas made to
    /// preserve its drawing buffer): a draw then paints only where the frame differs. Off
    /// by default: most windows' buffers hold nothing dependable after they are shown.
    virtual void setOutputKept(bool) {}
    /// A back-end drawing onto a window's surface then keeps each picture it draws until
    /// show(), so that a loop can show its pictures at steady times however long each took
    /// to draw. Returns whether this back-end can; the others show as they draw.
    virtual bool holdPictures() { return false; }
    /// Shows what the draws since the last show held back. False when they held nothing
    /// (no pixel changed, or pictures are not held).
    virtual bool show() { return false; }
    /// Writes the last drawn frame as a PNG. Returns false (and logs) when it cannot; the
    /// accelerated renderer draws straight onto its window and keeps no frame, so it never
    /// can (the software one on a window's surface can).
    virtual bool savePng(const std::string& path) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual CacheStats cacheStats() const { return {}; }

    /// Off-screen software renderer of w x h pixels.
    static std::unique_ptr<Renderer> createSoftware(int w, int h);
    /// Accelerated renderer on a window (vsync).
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window);
    /// The desktop window's renderer: the accelerated one on a real GPU; where the GL is a
    /// software one (or there is none), the software back-end drawing into the window's
    /// surface, shown after each frame. Logs which one it chose.
    static std::unique_ptr<Renderer> createForDesktopWindow(SDL_Window* window);
    /// The software back-end on the window's surface, made without asking the GL anything
    /// (a GL context takes longer than a frame to make): what a window shows first.
    static std::unique_ptr<Renderer> createForWindowSurface(SDL_Window* window);
    /// The accelerated renderer on the window when gl (a GL renderer's name, as
    /// glRendererName gives it) is a real GPU's and SDL's renderer on it is one too; null
    /// otherwise. Logs its choice. Whatever drew on the window's surface must be gone.
    static std::unique_ptr<Renderer> createForGpu(SDL_Window* window, const std::string& gl);
};

/// The GL renderer's name (GL_RENDERER) on a hidden window of its own, "" without a GL.
/// Needs SDL's video; takes tens of milliseconds, so the window asks a helper process.
std::string glRendererName();
/// Whether a GL renderer's name is one of a GL that draws on the CPU (llvmpipe, ...).
bool isSoftwareGl(const std::string& name);

}  // namespace eng
