// The window floor: a plain SDL program showing the Alert board in a 768x1024 window at 60
// frames a second, drawn as a good plain program draws it (bench/plain_floor.h) onto the
// window's own surface. With SDL_FRAMEBUFFER_ACCELERATION off, that surface is shared memory
// with the X server, not a texture of a (software) GL renderer.
//   window_floor QUADS.json [SECONDS]
// It plays the record's frames over and over and exits after SECONDS (default: until closed).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>

#include "bench/plain_floor.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUADS.json [SECONDS]\n", argv[0]);
        return 2;
    }
    bench::QuadRecord record;
    if (!bench::readQuads(argv[1], record) || record.frames.empty()) return 1;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quaverly floor", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, record.width, record.height, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "floor: no window: %s\n", SDL_GetError());
        return 1;
    }
    bench::PlainFloor floor;
    for (const auto& quads : record.frames) floor.prepare(record.sources, quads, surface);
    std::printf("{\"ok\": true, \"frames\": %zu}\n", record.frames.size());
    std::fflush(stdout);

    const Uint64 hz = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
    Uint64 next = start;
    bool running = true;
    for (size_t f = 0; running; ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
        floor.draw(record.frames[f % record.frames.size()], surface);
        SDL_UpdateWindowSurface(window);
        next += hz / 60;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < next)
            SDL_Delay(static_cast<Uint32>((next - now) * 1000 / hz));
        else
            next = now;  // behind: do not try to catch up
        if (seconds > 0 && static_cast<double>(now - start) / static_cast<double>(hz) >= seconds)
            running = false;
    }
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
