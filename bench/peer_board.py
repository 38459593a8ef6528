#!/usr/bin/python3
"""The side-by-side peer: the Alert board drawn the way a careful pygame game draws it.

    /usr/bin/python3 bench/peer_board.py QUADS.json

QUADS.json holds the quads of a played Alert game as our renderer draws them (made by
`quaverly_process_bench alert-quads`): every frame's upright quads in drawing order, each a
source (an image file, or a label's text, font and pixel size), its frame rectangle, colour
and opacity. So the peer draws the very scene ours draws, frame for frame.

What a pygame game does with such a scene: every image is scaled and tinted once for each
size and colour it shows at, and converted to the screen's format (opaque images without an
alpha channel, their opacity as the surface's alpha; images whose pixels are either clear or
opaque, shown fully opaque, with a colour key, run-length encoded); each frame is a row of blits onto a software
surface. Preparing is not timed, as a game would do it while loading. Prints one JSON line:
the pygame version, and the median and best frame in milliseconds.
"""
import json
import os
import statistics
import sys
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402


OPAQUE, KEYED, BLENDED = "opaque", "keyed", "blended"
KEY = (255, 0, 255)


def alpha_of(image):
    """How an image lets what is under it show: not at all, only through fully clear pixels
    (a colour key serves), or through pixels in between (blending)."""
    if not image.get_flags() & pygame.SRCALPHA:
        return OPAQUE
    alphas = set(pygame.image.tostring(image, "RGBA")[3::4])
    if alphas == {255}:
        return OPAQUE
    return KEYED if alphas <= {0, 255} else BLENDED


def text_surface(source, size):
    font = pygame.font.Font(source["font"], source["px"])
    lines = [font.render(line.strip(), True, (255, 255, 255)) for line in source["text"].split("\n")]
    width = max(1, max(line.get_width() for line in lines))
    height = max(1, sum(line.get_height() for line in lines))
    out = pygame.Surface((width, height), pygame.SRCALPHA)
    y = 0
    for line in lines:
        out.blit(line, ((width - line.get_width()) // 2, y))
        y += line.get_height()
    return pygame.transform.smoothscale(out, size)


class Prepared:
    """The scaled, tinted, converted copies, one per source, size, colour and opacity. A quad
    larger than the screen (the stretched backdrop) keeps only the part that shows."""

    def __init__(self, sources, screen):
        self.sources, self.screen, self.copies, self.images = sources, screen, {}, {}

    def alpha(self, index):
        if ("alpha", index) not in self.images:
            self.images[("alpha", index)] = alpha_of(self.image(index))
        return self.images[("alpha", index)]

    def image(self, index):
        if index not in self.images:
            source = self.sources[index]
            self.images[index] = (pygame.image.load(source["file"]).convert_alpha()
                                  if "file" in source else None)
        return self.images[index]

    def copy(self, quad):
        index, x, y, w, h, r, g, b, a = quad
        key = (index, x, y, w, h, r, g, b, a)
        if key in self.copies:
            return self.copies[key]
        source = self.sources[index]
        image = self.image(index)
        shown = pygame.Rect(x, y, w, h).clip(self.screen.get_rect())
        if shown.width <= 0 or shown.height <= 0:
            self.copies[key] = (None, shown)
            return self.copies[key]
        if image is None:
            scaled = text_surface(source, (w, h)).subsurface(shown.move(-x, -y)).copy()
            kind = BLENDED
        else:
            part = image
            if (w, h) != shown.size:  # only the window of the scaled copy that shows
                fx, fy = image.get_width() / w, image.get_height() / h
                part = image.subsurface(pygame.Rect(int((shown.x - x) * fx), int((shown.y - y) * fy),
                                                    max(1, int(shown.width * fx)),
                                                    max(1, int(shown.height * fy))))
            kind = self.alpha(index)
            if kind == KEYED and a < 255:
                kind = BLENDED  # pygame blends a keyed surface with an alpha of its own slowly
            # A keyed image keeps its clear pixels clear: scaled without smoothing.
            scale = pygame.transform.scale if kind == KEYED else pygame.transform.smoothscale
            scaled = scale(part, shown.size)
        if (r, g, b) != (255, 255, 255):
            scaled.fill((r, g, b, 255), special_flags=pygame.BLEND_RGBA_MULT)
        if kind != BLENDED:
            surface = scaled.convert()
            if kind == KEYED:
                clear = pygame.mask.from_surface(scaled, 127).to_surface(
                    setcolor=(0, 0, 0, 0), unsetcolor=KEY + (255,))
                surface.blit(clear, (0, 0))
                surface.set_colorkey(KEY, pygame.RLEACCEL)
            if a < 255:
                surface.set_alpha(a)
        else:
            if a < 255:
                scaled.fill((255, 255, 255, a), special_flags=pygame.BLEND_RGBA_MULT)
            surface = scaled.convert_alpha()
        self.copies[key] = (surface, shown)
        return self.copies[key]


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[0]) as f:
        scene = json.load(f)
    pygame.display.init()
    pygame.font.init()
    pygame.display.set_mode((scene["width"], scene["height"]))
    screen = pygame.Surface((scene["width"], scene["height"])).convert()
    prepared = Prepared(scene["sources"], screen)
    frames = [[prepared.copy(q) for q in quads] for quads in scene["frames"]]
    times = []
    for copies in frames + frames:  # the first pass warms the caches, as a game's first second
        t0 = time.perf_counter()
        blit = screen.blit
        for surface, at in copies:
            if surface is not None:
                blit(surface, at)
        times.append((time.perf_counter() - t0) * 1e3)
    times = times[len(frames):]
    print(json.dumps({"ok": True, "pygame": pygame.version.ver, "frames": len(times),
                      "median_ms": statistics.median(times), "best_ms": min(times)}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
