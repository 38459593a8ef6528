// The audio engine: background music and sound effects, over a swappable backend (a
// recording one for tests and headless runs, the sound card through SDL_mixer on desktop).
// Every call is recorded (trace kinds "music", "music_volume", "effect", "effects_volume").
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace eng {

/// What plays the sound. A backend that cannot do something logs "not supported" once.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void playMusic(const std::string& path, bool loop) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(float v) = 0;  ///< 0..1
    /// path is resolved; returns an id, or -1 when the sound could not be played.
    virtual int playEffect(const std::string& path, bool loop, float pitch, float pan,
                           float gain) = 0;
    virtual void setEffectsVolume(float v) = 0;  ///< 0..1
    /// Decodes the effect now, so that its first play starts at once; path is resolved.
    /// A file that cannot be decoded is logged here and stays silent when played.
    virtual void preloadEffect(const std::string& path) { (void)path; }
    /// True for a backend that fetches the music itself, after start-up (the page streams
    /// it from its site): playMusic is then given the bare asset name, not a resolved path.
    virtual bool streamsMusic() const { return false; }
};

/// Plays nothing; keeps no state beyond what AudioEngine tracks.
std::unique_ptr<AudioBackend> createSilentAudioBackend();
/// SDL_mixer on the sound card, mixing buffer of at most 512 frames, the sum through a soft
/// limiter. Falls back to the silent backend (with one log line) when no device opens.
std::unique_ptr<AudioBackend> createSoundCardAudioBackend();
/// On the page (the WebAssembly build), Web Audio: effects decoded ahead into buffers and
/// started from the tap's own call, the music streamed from the site; see web/src/sound.js.
/// The mixer's buffer length in sample frames and rate, 0 when no device is open.
int soundCardBufferFrames();
int soundCardRate();

class AudioEngine {
public:
    static AudioEngine& instance();
    void setBackend(std::unique_ptr<AudioBackend> b);

    /// file is a bare asset name ("Valentine.mp3").
    void playBackgroundMusic(const std::string& file, bool loop);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void stopBackgroundMusic();
    void setBackgroundMusicVolume(float v);
    float getBackgroundMusicVolume() const { return musicVolume_; }
    bool isBackgroundMusicPaused() const { return paused_; }
    const std::string& currentMusic() const { return music_; }

    int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                   float gain = 1.0f);
    void setEffectsVolume(float v);
    float getEffectsVolume() const { return effectsVolume_; }
    /// Decodes an effect ahead of its first play (a screen that plays it calls this when it
    /// is built), so no tap waits for a decoder. Not recorded: nothing is heard.
    void preloadEffect(const std::string& file);
    /// From now until preloadDeferred(), preloadEffect only notes the file: the window
    /// decodes the menus' sounds once its first picture is on the screen, still before it
    /// reads the first input.
    void deferPreloads();
    /// Decodes the effects noted since deferPreloads(), in the order asked, and preloads
    /// at once again.
    void preloadDeferred();

    /// Back to the starting state (music stopped, volumes 1.0), for tests.
    void reset();

private:
    AudioEngine();
    std::unique_ptr<AudioBackend> backend_;
    std::string music_;
    bool paused_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    bool deferring_ = false;
    std::vector<std::string> deferred_;  // resolved paths, in the order asked
};

}  // namespace eng
