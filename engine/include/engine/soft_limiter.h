// The last stage of the mix: a peak limiter with a soft knee. Below the knee the sum passes
// untouched; above it the level bends smoothly towards full scale and never reaches it, so
// any number of notes at once bend rather than clip. The level it follows jumps to every new
// peak at once (no look-ahead, so no added delay) and falls back slowly, so one loud chord
// turns the whole sum down for a moment instead of bending each wave.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace eng {

class SoftLimiter {
public:
    /// knee: where bending starts (0..1 of full scale); ceiling: the level it approaches.
    explicit SoftLimiter(int rate, float knee = 0.5f, float ceiling = 0.98f,
                         float releaseSeconds = 0.08f)
        : knee_(knee),
          ceiling_(ceiling),
          release_(std::exp(-1.0f / (std::max(1, rate) * releaseSeconds))) {}

    /// The level a peak of `level` is bent to: itself below the knee, below the ceiling above.
    float curve(float level) const {
        if (level <= knee_) return level;
        const float room = ceiling_ - knee_;
        return knee_ + room * std::tanh((level - knee_) / room);
    }

    /// Interleaved frames in place; every channel of a frame gets the same gain, so the
    /// stereo picture stays where it is.
    void process(float* samples, size_t frames, int channels) {
        for (size_t f = 0; f < frames; ++f) {
            float* frame = samples + f * static_cast<size_t>(channels);
            float peak = 0;
            for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
            envelope_ = peak > envelope_ ? peak : peak + release_ * (envelope_ - peak);
            if (envelope_ <= knee_) continue;
            const float gain = curve(envelope_) / envelope_;
            for (int c = 0; c < channels; ++c) frame[c] *= gain;
        }
    }

private:
    float knee_;
    float ceiling_;
    float release_;
    float envelope_ = 0;
};

}  // namespace eng
