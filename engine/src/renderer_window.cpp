// Choosing the desktop window's renderer. SDL's accelerated renderer pays for itself only on
// a real GPU: on a GL that rasterises on the CPU (Mesa's llvmpipe under Xvfb or in a virtual
// machine) every textured triangle costs more than our software back-end spends on a whole
// frame, so there the frame goes onto the window's surface instead.
#include <SDL.h>

#include <cstring>
#include <string>

#include "engine/log.h"
#include "engine/renderer.h"
#include "render_scene.h"

namespace eng {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

}  // namespace

// Renderer strings of the GL implementations that draw on the CPU.
bool isSoftwareGl(const std::string& name) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                            "SwiftShader", "swrast"};
    for (const char* s : kSoftware)
        if (name.find(s) != std::string::npos) return true;
    return false;
}

// A context made on a hidden window of its own, so the game's window never becomes a GL
// window unless it is drawn with GL.
std::string glRendererName() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return "";
    std::string name;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const unsigned char* (*)(unsigned);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
        if (text) name = reinterpret_cast<const char*>(text);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return name;
}

std::unique_ptr<Renderer> Renderer::createForGpu(SDL_Window* window, const std::string& gl) {
    if (!gl.empty() && !isSoftwareGl(gl)) {
        SDL_Renderer* r = SDL_CreateRenderer(
            window, -1,
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
        SDL_RendererInfo info{};
        if (r && SDL_GetRendererInfo(r, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE)) {
            log("RENDER: drawing with the GPU (%s, %s)", info.name, gl.c_str());
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(r, &w, &h);
            return render::createGeometryRenderer(r, window, true, w, h);
        }
        if (r) SDL_DestroyRenderer(r);
    }
    log("RENDER: drawing in software onto the window (%s)",
        gl.empty() ? "no OpenGL" : ("OpenGL is " + gl).c_str());
    return nullptr;
}

std::unique_ptr<Renderer> Renderer::createForWindowSurface(SDL_Window* window) {
    return render::createWindowSurfaceRenderer(window);
}

std::unique_ptr<Renderer> Renderer::createForDesktopWindow(SDL_Window* window) {
    if (auto gpu = createForGpu(window, glRendererName())) return gpu;
    return createForWindowSurface(window);
}

}  // namespace eng
