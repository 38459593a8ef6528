/* Exercises each WebAssembly library the way the game will: a PNG written and read back
 * through libpng, TrueType and CFF text rendered with HarfBuzz shaping, and (where an audio
 * device exists, i.e. in a browser) an MP3 decoded by the mixer. Prints one line per check
 * and "deps-smoke: N passed, M failed" at the end; exits non-zero on any failure.
 *
 * argv[1]: "audio" to require the audio checks (the browser run); anything else skips them. */
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <stdio.h>
#include <string.h>

static int passed, failed;

static void check(int ok, const char *what, const char *detail) {
  /* The detail (usually the library's last error) only means something when the check failed. */
  if (ok || !detail || !*detail) printf("%s %s\n", ok ? "PASS" : "FAIL", what);
  else printf("FAIL %s: %s\n", what, detail);
  if (ok) passed++; else failed++;
}

static void png_round_trip(void) {
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, SDL_PIXELFORMAT_RGBA32);
  Uint32 *px = (Uint32 *)s->pixels;
  for (int i = 0; i < 7 * 5; ++i) px[i] = 0xff000000u | (Uint32)(i * 0x010203);
  check(IMG_SavePNG(s, "/tmp/smoke.png") == 0, "png: save", IMG_GetError());
  SDL_Surface *back = IMG_Load("/tmp/smoke.png");
  check(back != NULL, "png: load", back ? NULL : IMG_GetError());
  if (back) {
    SDL_Surface *conv = SDL_ConvertSurfaceFormat(back, SDL_PIXELFORMAT_RGBA32, 0);
    int same = conv && conv->w == 7 && conv->h == 5;
    for (int y = 0; same && y < 5; ++y)
      same = memcmp((Uint8 *)conv->pixels + y * conv->pitch, (Uint8 *)s->pixels + y * s->pitch, 7 * 4) == 0;
    check(same, "png: pixels survive the round trip", NULL);
    SDL_FreeSurface(conv);
    SDL_FreeSurface(back);
  }
  SDL_FreeSurface(s);
  /* A file that is not a PNG must be refused, not crash. */
  FILE *f = fopen("/tmp/bad.png", "wb");
  fputs("\x89PNG\r\n\x1a\n garbage", f);
  fclose(f);
  SDL_Surface *bad = IMG_Load("/tmp/bad.png");
  check(bad == NULL, "png: corrupt file refused", NULL);
}

/* Counts the pixels a rendered text lit, so an empty surface of the right size fails. */
static int lit_pixels(SDL_Surface *s) {
  int n = 0;
  SDL_Surface *c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  for (int y = 0; y < c->h; ++y)
    for (int x = 0; x < c->w; ++x)
      if (((Uint8 *)c->pixels)[y * c->pitch + x * 4 + 3] > 128) n++;
  SDL_FreeSurface(c);
  return n;
}

static void text(const char *path, const char *label) {
  char what[128];
  TTF_Font *font = TTF_OpenFont(path, 32);
  snprintf(what, sizeof what, "ttf: open %s", label);
  check(font != NULL, what, font ? NULL : TTF_GetError());
  if (!font) return;
  SDL_Color white = {255, 255, 255, 255};
  SDL_Surface *s = TTF_RenderUTF8_Blended(font, "Play 123", white);
  snprintf(what, sizeof what, "ttf: %s renders lit pixels", label);
  check(s && s->w > 40 && s->h >= 20 && lit_pixels(s) > 100, what, s ? NULL : TTF_GetError());
  SDL_FreeSurface(s);
  /* Only a HarfBuzz build accepts a script and a direction. */
  snprintf(what, sizeof what, "ttf: %s shaping through HarfBuzz", label);
  check(TTF_SetFontScriptName(font, "Latn") == 0 && TTF_SetFontDirection(font, TTF_DIRECTION_LTR) == 0,
        what, TTF_GetError());
  int w = 0, h = 0;
  snprintf(what, sizeof what, "ttf: %s measures text", label);
  check(TTF_SizeUTF8(font, "WWWW", &w, &h) == 0 && w > 4 * 10, what, NULL);
  TTF_CloseFont(font);
}

static void sound(int require) {
  check((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) != 0, "mixer: MP3 decoder present", Mix_GetError());
  if (!require) {
    printf("SKIP mixer: no audio device outside a browser\n");
    return;
  }
  int opened = Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
  check(opened, "mixer: audio device opens", opened ? NULL : Mix_GetError());
  if (!opened) return;
  Mix_Chunk *c = Mix_LoadWAV("/smoke/tone.mp3");
  /* The tone is half a second long; the chunk holds it at the device's rate and format (the
     browser may pick the rate), plus the encoder's delay and padding frames (this decoder
     keeps them: up to about a tenth of a second). */
  int freq = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  double expected = 0.5 * freq * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  char detail[96];
  snprintf(detail, sizeof detail, "%u bytes at %d Hz, %d channels, expected %.0f",
           c ? c->alen : 0, freq, channels, expected);
  printf("INFO mixer: tone decoded to %s\n", detail);
  check(c && expected > 0 && c->alen >= expected && c->alen < expected * 1.2,
        "mixer: MP3 decodes to half a second", detail);
  /* A full-scale-ish sine, not silence: the loudest 16-bit sample is well away from zero. */
  int peak = 0;
  if (c && format == AUDIO_S16SYS)
    for (Uint32 i = 0; i + 1 < c->alen; i += 2) {
      Sint16 v = *(Sint16 *)(c->abuf + i);
      if (v > peak) peak = v;
    }
  snprintf(detail, sizeof detail, "peak %d", peak);
  check(peak > 8000, "mixer: decoded samples carry the tone", detail);
  check(c && Mix_PlayChannel(-1, c, 0) >= 0, "mixer: chunk plays", Mix_GetError());
  Mix_Chunk *bad = Mix_LoadWAV("/smoke/DejaVuSans.ttf");
  check(bad == NULL, "mixer: a non-sound file is refused", NULL);
}

int main(int argc, char **argv) {
  int audio = argc > 1 && strcmp(argv[1], "audio") == 0;
  check(SDL_Init(audio ? SDL_INIT_AUDIO : 0) == 0, "sdl: init", SDL_GetError());
  png_round_trip();
  check(TTF_Init() == 0, "ttf: init", TTF_GetError());
  text("/smoke/DejaVuSans.ttf", "TrueType");
  text("/smoke/ComicNeue-Regular.otf", "CFF OpenType");
  sound(audio);
  printf("deps-smoke: %d passed, %d failed\n", passed, failed);
  fflush(stdout);
  return failed ? 1 : 0;
}
