#!/usr/bin/env bash
# Builds the static WebAssembly libraries the browser build links against: SDL2, SDL2_image
# (PNG through libpng + zlib), SDL2_ttf (FreeType + HarfBuzz), SDL2_mixer (MP3 through the
# dr_mp3 decoder it ships) and FriBidi (the text's directions), all from Debian's own source
# packages.
#
# The compiler's bundled SDL ports download their sources and cannot work offline, so every
# library is compiled here from a source list of our own, straight against its emscripten
# configuration; no configure step runs (SDL2's CMake configure alone takes minutes under emcc).
#
# Everything lives in a cache folder (default ~/.cache/quaverly-web, or $QUAVERLY_WEB_CACHE):
#   apt/     a private apt configuration (deb-src entries derived from the machine's own apt
#            sources, private lists and cache), so the system's apt state is never touched
#   src/     the downloaded source packages       x/   their unpacked trees
#   build/   object files                          prefix/{include,lib}   the result
# A library whose archive exists and was built from the same source version and recipe is
# skipped, so a second run takes a second.
#
#   web/build-deps.sh            build whatever is missing
#   web/build-deps.sh --clean    forget the built archives (keeps the downloads) and rebuild
#   web/build-deps.sh --print-prefix
set -euo pipefail

CACHE=${QUAVERLY_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quaverly-web}
PREFIX=$CACHE/prefix
. "$(dirname "$0")/../tools/script_settings.sh"

# Sized for the page's first visit: -Oz, and bitcode for the page's link-time optimisation,
# which drops whatever the game never calls.
OPT=(-Oz -flto)
SOURCE_PACKAGES=(libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer freetype harfbuzz fribidi libpng1.6 zlib)

log() { echo "web-deps: $*" >&2; }
die() { log "$*"; exit 1; }

case "${1:-}" in
  --print-prefix) echo "$PREFIX"; exit 0 ;;
  --clean) rm -rf "$PREFIX" "$CACHE/build" ;;
  "") ;;
  *) die "usage: $0 [--clean|--print-prefix]" ;;
esac

command -v emcc >/dev/null || die "emcc not found (apt-get install emscripten)"
command -v dpkg-source >/dev/null || die "dpkg-source not found (apt-get install dpkg-dev)"

# ---------------------------------------------------------------------------------------------
# Sources

APT_DIR=$CACHE/apt
SRC_DIR=$CACHE/src
TREE_DIR=$CACHE/x
mkdir -p "$SRC_DIR" "$TREE_DIR" "$PREFIX/include/SDL2" "$PREFIX/lib" "$CACHE/build"

# Writes deb-src twins of the machine's enabled apt sources into the private configuration.
write_apt_config() {
  mkdir -p "$APT_DIR/etc/sources.list.d" "$APT_DIR/etc/preferences.d" \
           "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  local list=$APT_DIR/etc/sources.list parts=$APT_DIR/etc/sources.list.d f
  : >"$list"
  rm -f "$parts"/*.sources
  if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >>"$list"
  fi
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: only those that carry binary packages, turned into source stanzas.
    awk 'BEGIN { RS=""; ORS="\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$f" >"$parts/$(basename "$f")"
  done
  grep -qs 'deb-src' "$list" "$parts"/*.sources \
    || die "no apt sources found to derive deb-src entries from"
  cat >"$APT_DIR/apt.conf" <<EOF
Dir::Etc::sourcelist "$list";
Dir::Etc::sourceparts "$parts";
Dir::Etc::preferencesparts "$APT_DIR/etc/preferences.d";
Dir::State::lists "$APT_DIR/lists";
Dir::Cache "$APT_DIR/cache";
EOF
  # apt drops privileges to _apt for downloads, which cannot write into root's home.
  [ "$(id -u)" -eq 0 ] && echo 'APT::Sandbox::User "root";' >>"$APT_DIR/apt.conf"
  return 0
}

papt() { APT_CONFIG=$APT_DIR/apt.conf "$@"; }

dsc_of() { ls "$SRC_DIR/$1"_*.dsc 2>/dev/null | sort -V | tail -n1; }

fetch_sources() {
  local missing=() p
  for p in "${SOURCE_PACKAGES[@]}"; do
    [ -n "$(dsc_of "$p")" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "downloading source packages: ${missing[*]}"
  write_apt_config
  papt apt-get update -qq || die "apt-get update failed for the private source lists"
  local suites
  suites=$(papt apt-get indextargets --format '$(RELEASE)' 'Created-By: Sources' 2>/dev/null |
           sort -u | tr '\n' ' ')
  for p in "${missing[@]}"; do
    # An update index can name a version its mirror no longer serves; fall back to the
    # version of each suite in turn. A failed try leaves no partial files behind, so a .dsc
    # in the folder always comes with its archives.
    local ok=0 s
    for s in "" $suites; do
      if (cd "$SRC_DIR" && papt apt-get source -d -qq "$p${s:+/$s}") >/dev/null 2>&1; then
        ok=1
        break
      fi
      rm -f "$SRC_DIR/$p"_*
    done
    [ $ok -eq 1 ] || die "could not download the source package $p"
  done
}

# Unpacks (once) and prints the source tree of package $1.
tree_of() {
  local dsc tree
  dsc=$(dsc_of "$1")
  tree=$TREE_DIR/$1
  if [ "$(cat "$tree.unpacked" 2>/dev/null)" != "$(basename "$dsc")" ]; then
    rm -rf "$tree" "$tree.unpacked"
    dpkg-source --no-check -x "$dsc" "$tree" >/dev/null 2>&1 || die "could not unpack $dsc"
    basename "$dsc" >"$tree.unpacked"
  fi
  echo "$tree"
}

# ---------------------------------------------------------------------------------------------
# Compiling

# compile NAME COMPILER FLAGS... -- SOURCES...   -> $PREFIX/lib/libNAME.a
compile() {
  local name=$1 cc=$2; shift 2
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  local out=$CACHE/build/$name
  rm -rf "$out"; mkdir -p "$out"
  local f obj list=$out/sources.txt
  : >"$list"
  for f in "$@"; do
    obj=$out/$(echo "${f#"$CACHE"/}" | tr '/' '_').o
    printf '%s\n%s\n' "$f" "$obj" >>"$list"
  done
  # Flags go through a response file so that no shell quoting is involved per file.
  printf '%s\n' "${flags[@]}" >"$out/flags.rsp"
  xargs -d '\n' -n 2 -P "$JOBS" sh -c '"$0" @"$1" -c "$2" -o "$3" || exit 255' \
    "$cc" "$out/flags.rsp" <"$list" || die "compiling $name failed"
  rm -f "$PREFIX/lib/lib$name.a"
  emar rcs "$PREFIX/lib/lib$name.a" "$out"/*.o
}

# is_built NAME PACKAGE... (called from a build_* function): true when libNAME.a exists and
# was made from these source versions by the same recipe (the calling function's text, the
# compile step's and the optimisation flags), so editing a recipe redoes just that library.
stamp_text() {
  local p
  echo "recipe $(declare -f "$1" compile | md5sum | cut -c1-16) ${OPT[*]}"
  shift
  for p in "$@"; do basename "$(dsc_of "$p")"; done
}
is_built() {
  local name=$1; shift
  [ -f "$PREFIX/lib/lib$name.a" ] &&
    [ "$(cat "$PREFIX/lib/lib$name.stamp" 2>/dev/null)" = "$(stamp_text "${FUNCNAME[1]}" "$@")" ]
}
mark_built() { local name=$1; shift; stamp_text "${FUNCNAME[1]}" "$@" >"$PREFIX/lib/lib$name.stamp"; }

build_zlib() {
  is_built z zlib && return 0
  local t; t=$(tree_of zlib)
  log "zlib"
  compile z emcc "${OPT[@]}" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- \
    "$t"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  cp "$t/zlib.h" "$t/zconf.h" "$PREFIX/include/"
  mark_built z zlib
}

build_png() {
  is_built png16 libpng1.6 zlib && return 0
  local t; t=$(tree_of libpng1.6)
  log "libpng"
  cp "$t/scripts/pnglibconf.h.prebuilt" "$t/pnglibconf.h"
  compile png16 emcc "${OPT[@]}" -I"$t" -I"$PREFIX/include" -DPNG_ARM_NEON_OPT=0 -- \
    "$t"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
  cp "$t/png.h" "$t/pngconf.h" "$t/pnglibconf.h" "$PREFIX/include/"
  mark_built png16 libpng1.6 zlib
}

build_freetype() {
  is_built freetype freetype zlib && return 0
  local t; t=$(tree_of freetype)
  log "freetype"
  # Only the font formats the game can meet (TrueType and CFF-flavoured OpenType) and the
  # anti-aliasing renderer: every module listed here is linked in whether used or not.
  local conf=$CACHE/build/freetype-config
  mkdir -p "$conf/freetype/config"
  cat >"$conf/freetype/config/ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Driver_ClassRec, cff_driver_class )
FT_USE_MODULE( FT_Module_Class, psaux_module_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, pshinter_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
EOF
  local b=$t/src/base
  compile freetype emcc "${OPT[@]}" -I"$conf" -I"$t/include" -I"$PREFIX/include" \
      -DFT2_BUILD_LIBRARY -DFT_CONFIG_OPTION_SYSTEM_ZLIB -- \
    "$b"/{ftsystem,ftinit,ftdebug,ftbase,ftbbox,ftbitmap,ftglyph,ftstroke,ftsynth,ftmm,ftfstype,ftgasp,fttype1,ftpatent,ftotval,ftcid}.c \
    "$t"/src/{autofit/autofit,truetype/truetype,cff/cff,psaux/psaux,pshinter/pshinter,psnames/psnames,sfnt/sfnt,smooth/smooth,gzip/ftgzip}.c
  rm -rf "$PREFIX/include/freetype2"; mkdir -p "$PREFIX/include/freetype2"
  cp -r "$t/include/ft2build.h" "$t/include/freetype" "$PREFIX/include/freetype2/"
  cp "$conf/freetype/config/ftmodule.h" "$PREFIX/include/freetype2/freetype/config/"
  mark_built freetype freetype zlib
}

build_harfbuzz() {
  is_built harfbuzz harfbuzz freetype zlib && return 0
  local t; t=$(tree_of harfbuzz)
  log "harfbuzz"
  # The amalgamated harfbuzz.cc is one long translation unit; its parts compile in parallel.
  local parts=()
  mapfile -t parts < <(sed -nE 's/^#include "(hb-[^"]+\.cc)"$/\1/p' "$t/src/harfbuzz.cc")
  [ ${#parts[@]} -gt 10 ] || die "unexpected harfbuzz.cc layout"
  # HB_TINY: shaping alone, with no font parsing of its own (FreeType gives the metrics),
  # no variations, colour, subsetting or Apple layout; a third of its size in the page.
  compile harfbuzz em++ "${OPT[@]}" -std=c++11 -fno-exceptions -fno-rtti -fno-threadsafe-statics \
      -I"$t/src" -I"$PREFIX/include/freetype2" -DHAVE_FREETYPE=1 -DHB_NO_MT -DHB_TINY \
      -DHAVE_FT_GET_VAR_BLEND_COORDINATES=1 -DHAVE_FT_SET_VAR_BLEND_COORDINATES=1 \
      -DHAVE_FT_DONE_MM_VAR=1 -DHAVE_FT_GET_TRANSFORM=1 -- "${parts[@]/#/$t/src/}"
  rm -rf "$PREFIX/include/harfbuzz"; mkdir -p "$PREFIX/include/harfbuzz"
  cp "$t"/src/hb.h "$t"/src/hb-*.h "$PREFIX/include/harfbuzz/"
  mark_built harfbuzz harfbuzz freetype zlib
}

build_fribidi() {
  is_built fribidi fribidi && return 0
  local t; t=$(tree_of fribidi)
  log "fribidi"
  # The character tables come generated in the source; only the version header is made here,
  # from the version meson.build names. The library's own source list, as meson builds it.
  local conf=$CACHE/build/fribidi-config version interface srcs=()
  version=$(sed -nE "1,5s/.*version: '([0-9.]+)'.*/\1/p" "$t/meson.build")
  interface=$(sed -nE 's/^interface_version = ([0-9]+)$/\1/p' "$t/meson.build")
  [ -n "$version" ] && [ -n "$interface" ] || die "fribidi: version not found in meson.build"
  mapfile -t srcs < <(sed -n "/^fribidi_sources = \[/,/\]/s/.*'\(.*\.c\)'.*/\1/p" "$t/lib/meson.build")
  [ ${#srcs[@]} -gt 5 ] || die "unexpected fribidi lib/meson.build layout"
  mkdir -p "$conf"
  sed -e "s/@PACKAGE@/fribidi/; s/@PACKAGE_NAME@/GNU FriBidi/" \
      -e "s/@PACKAGE_BUGREPORT@//; s/@FRIBIDI_VERSION@/$version/" \
      -e "s/@FRIBIDI_MAJOR_VERSION@/${version%%.*}/" \
      -e "s/@FRIBIDI_MINOR_VERSION@/$(echo "$version" | cut -d. -f2)/" \
      -e "s/@FRIBIDI_MICRO_VERSION@/${version##*.}/" \
      -e "s/@FRIBIDI_INTERFACE_VERSION@/$interface/g; s/@SIZEOF_INT@/4/" \
      -e "s/@FRIBIDI_MSVC_BUILD_PLACEHOLDER@/#undef FRIBIDI_BUILT_WITH_MSVC/" \
      -e "s/@configure_input@/made by build-deps.sh/" \
    "$t/lib/fribidi-config.h.in" >"$conf/fribidi-config.h"
  compile fribidi emcc "${OPT[@]}" -I"$conf" -I"$t/lib" -DHAVE_STDLIB_H=1 -DHAVE_STRING_H=1 \
      -DSTDC_HEADERS=1 -DHAVE_STRINGIZE=1 -- "${srcs[@]/#/$t/lib/}"
  rm -rf "$PREFIX/include/fribidi"; mkdir -p "$PREFIX/include/fribidi"
  cp "$t"/lib/fribidi*.h "$conf/fribidi-config.h" "$PREFIX/include/fribidi/"
  mark_built fribidi fribidi
}

build_sdl2() {
  is_built SDL2 libsdl2 && return 0
  local t; t=$(tree_of libsdl2)
  log "SDL2"
  local s=$t/src files=() d
  shopt -s nullglob
  # Generic parts plus the emscripten back-ends; files for features the emscripten config
  # leaves off compile to nothing.
  for d in "" atomic audio audio/disk audio/dummy audio/emscripten cpuinfo events file \
           filesystem/emscripten haptic haptic/dummy joystick joystick/emscripten \
           joystick/virtual libm loadso/dlopen locale locale/emscripten misc misc/emscripten \
           power power/emscripten render render/opengles2 render/software sensor \
           sensor/dummy stdlib thread thread/generic timer timer/unix video \
           video/emscripten video/yuv2rgb; do
    files+=("$s/$d"/*.c)
  done
  files+=("$s/hidapi/SDL_hidapi.c" "$s/dynapi/SDL_dynapi.c")
  shopt -u nullglob
  # SDL's own character conversion (UTF-8, UTF-16, UTF-32, ASCII, Latin-1) is all the game
  # needs: the C library's iconv would bring some 140 KB of legacy CJK code pages into the
  # page. Nor does the game show YUV video or use run-length encoded surfaces.
  local inc=$CACHE/build/SDL2-include
  rm -rf "$inc"
  cp -r "$t/include" "$inc"
  sed -i '/#define HAVE_ICONV/d' "$inc/SDL_config_emscripten.h"
  compile SDL2 emcc "${OPT[@]}" -I"$inc" -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -- "${files[@]}"
  cp "$inc"/*.h "$PREFIX/include/SDL2/"
  mark_built SDL2 libsdl2
}

build_sdl2_image() {
  is_built SDL2_image libsdl2-image libsdl2 libpng1.6 zlib && return 0
  local t f; t=$(tree_of libsdl2-image)
  log "SDL2_image"
  # IMG.c asks every format's reader whether it knows a file; the readers of the formats not
  # switched on compile to stubs that say no. (IMG_WIC.c is the Windows codec bridge.)
  local files=()
  for f in "$t"/IMG*.c; do
    case "$(basename "$f")" in IMG_WIC.c|IMG_png.c) ;; *) files+=("$f") ;; esac
  done
  # This version's PNG reader ignores short reads, so a truncated file makes libpng spin on
  # an unfilled buffer for ever; a short read is made the error it is.
  local png=$CACHE/build/IMG_png.c
  mkdir -p "$CACHE/build"
  awk '/^static void png_read_data\(/ { inread = 1 }
       inread && /SDL_RWread\(src, area, size, 1\);/ {
         sub(/SDL_RWread\(src, area, size, 1\);/,
             "if (SDL_RWread(src, area, size, 1) != 1) { png_error(ctx, \"Read error\"); }")
         patched = 1; inread = 0 }
       { print }
       END { if (!patched) exit 1 }' "$t/IMG_png.c" >"$png" || die "IMG_png.c: read callback not found"
  files+=("$png")
  compile SDL2_image emcc "${OPT[@]}" -I"$PREFIX/include/SDL2" -I"$PREFIX/include" \
      -I"$t" -DLOAD_PNG -DSAVE_PNG=1 -- "${files[@]}"
  cp "$t/SDL_image.h" "$PREFIX/include/SDL2/"
  mark_built SDL2_image libsdl2-image libsdl2 libpng1.6 zlib
}

build_sdl2_ttf() {
  is_built SDL2_ttf libsdl2-ttf libsdl2 freetype harfbuzz && return 0
  local t; t=$(tree_of libsdl2-ttf)
  log "SDL2_ttf"
  compile SDL2_ttf emcc "${OPT[@]}" -I"$PREFIX/include/SDL2" -I"$PREFIX/include/freetype2" \
      -I"$PREFIX/include/harfbuzz" -DTTF_USE_HARFBUZZ=1 -- "$t/SDL_ttf.c"
  cp "$t/SDL_ttf.h" "$PREFIX/include/SDL2/"
  mark_built SDL2_ttf libsdl2-ttf libsdl2 freetype harfbuzz
}

build_sdl2_mixer() {
  is_built SDL2_mixer libsdl2-mixer libsdl2 && return 0
  local t; t=$(tree_of libsdl2-mixer)
  log "SDL2_mixer"
  compile SDL2_mixer emcc "${OPT[@]}" -I"$PREFIX/include/SDL2" -I"$t/include" -I"$t/src" \
      -I"$t/src/codecs" -DMUSIC_WAV -DMUSIC_MP3_DRMP3 -- \
    "$t"/src/{mixer,music,effect_position,effect_stereoreverse,effects_internal,utils}.c \
    "$t"/src/codecs/{load_aiff,load_voc,mp3utils,music_drmp3,music_wav}.c
  cp "$t/include/SDL_mixer.h" "$PREFIX/include/SDL2/"
  mark_built SDL2_mixer libsdl2-mixer libsdl2
}

# Response files for whoever links against the result: the archives by path (naming
# -lSDL2_mixer would quietly switch the compiler's own port on, and that needs a download) in
# link order, and the JS helpers SDL's audio calls from its inline scripts, which the linker
# cannot see being used (a response file, because CMake mangles the '$').
write_link_files() {
  local l
  {
    for l in SDL2_mixer SDL2_ttf harfbuzz freetype fribidi SDL2_image png16 z SDL2; do
      echo "$PREFIX/lib/lib$l.a"
    done
    echo '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$autoResumeAudioContext","$dynCall"]'
  } >"$PREFIX/link.rsp"
  echo "-I$PREFIX/include/SDL2" >"$PREFIX/compile.rsp"
}

start=$(date +%s)
fetch_sources
build_zlib
build_png
build_freetype
build_harfbuzz
build_fribidi
build_sdl2
build_sdl2_image
build_sdl2_ttf
build_sdl2_mixer
write_link_files
log "done in $(( $(date +%s) - start ))s; prefix $PREFIX"
