// The sound card of the page: Web Audio, driven from web/src/sound.js (Module.quaverlySound).
// Effects are decoded by the browser into buffers ahead of their first play, and a play
// starts its buffer from the tap's own call, on the audio thread's next 128-frame quantum:
// no mixer on the main thread and no buffer of ours in the way. The music is fetched from
// the site after start-up and plays on the same context once it has arrived.
#include <emscripten.h>

#include <algorithm>
#include <string>

#include "engine/audio.h"
#include "engine/log.h"

namespace eng {
namespace {

// Each answers 0 (or does nothing) on a page without the sound script.
EM_JS(int, js_sound_open, (),
      { return Module.quaverlySound && Module.quaverlySound.open() ? 1 : 0; });
EM_JS(int, js_sound_rate, (), { return Module.quaverlySound ? Module.quaverlySound.rate() : 0; });
EM_JS(void, js_sound_preload, (const char* path), {
    if (Module.quaverlySound) Module.quaverlySound.preload(UTF8ToString(path));
});
EM_JS(int, js_sound_play, (const char* path, int loop, float pitch, float pan, float gain), {
    return Module.quaverlySound
               ? Module.quaverlySound.play(UTF8ToString(path), !!loop, pitch, pan, gain)
               : -1;
});
EM_JS(void, js_sound_effects_volume, (float v), {
    if (Module.quaverlySound) Module.quaverlySound.effectsVolume(v);
});
EM_JS(void, js_sound_music, (const char* name, int loop), {
    if (Module.quaverlySound) Module.quaverlySound.music(UTF8ToString(name), !!loop);
});
EM_JS(void, js_sound_music_op, (int op), {
    if (!Module.quaverlySound) return;
    if (op == 0)
        Module.quaverlySound.pauseMusic();
    else if (op == 1)
        Module.quaverlySound.resumeMusic();
    else
        Module.quaverlySound.stopMusic();
});
EM_JS(void, js_sound_music_volume, (float v), {
    if (Module.quaverlySound) Module.quaverlySound.musicVolume(v);
});

class WebAudioBackend final : public AudioBackend {
public:
    void playMusic(const std::string& name, bool loop) override {
        js_sound_music(name.c_str(), loop ? 1 : 0);
    }
    void pauseMusic() override { js_sound_music_op(0); }
    void resumeMusic() override { js_sound_music_op(1); }
    void stopMusic() override { js_sound_music_op(2); }
    void setMusicVolume(float v) override { js_sound_music_volume(std::clamp(v, 0.0f, 1.0f)); }
    int playEffect(const std::string& path, bool loop, float pitch, float pan,
                   float gain) override {
        return js_sound_play(path.c_str(), loop ? 1 : 0, pitch, std::clamp(pan, -1.0f, 1.0f), gain);
    }
    void setEffectsVolume(float v) override { js_sound_effects_volume(std::clamp(v, 0.0f, 1.0f)); }
    void preloadEffect(const std::string& path) override { js_sound_preload(path.c_str()); }
    bool streamsMusic() const override { return true; }
};

int openRate = 0;

}  // namespace

std::unique_ptr<AudioBackend> createSoundCardAudioBackend() {
    if (!js_sound_open()) {
        log("AUDIO: no Web Audio on this page; playing silently");
        return createSilentAudioBackend();
    }
    openRate = js_sound_rate();
    return std::make_unique<WebAudioBackend>();
}

// Web Audio renders in quanta of 128 frames at the device's own rate.
int soundCardBufferFrames() { return openRate > 0 ? 128 : 0; }
int soundCardRate() { return openRate; }

}  // namespace eng
