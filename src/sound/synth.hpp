#pragma once
// The interface sounds, computed rather than shipped: a few tone and noise voices per sound, an
// optional single echo and a peak normalisation, written as 16-bit mono PCM WAV at 44.1 kHz.
// Pure computation: no state, no files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

inline constexpr int sample_rate = 44100;

enum class SoundId : std::uint8_t { Move = 0, Tab = 1, Confirm = 2, Back = 3, Launch = 4, Denied = 5, Notify = 6 };
inline constexpr SoundId all_sounds[] = {SoundId::Move,   SoundId::Tab,    SoundId::Confirm, SoundId::Back,
                                         SoundId::Launch, SoundId::Denied, SoundId::Notify};

// "move", "tab", "confirm", "back", "launch", "denied", "notify": the stem of the sound's files.
std::string_view sound_name(SoundId id);

enum class Shape : std::uint8_t { Sine = 0, Triangle = 1, Rich = 2 };

struct Voice {
    float start = 0;    // s
    float duration = 0; // s
    float from = 0;     // Hz: the tone's frequency or the noise filter's cut-off at the start
    float to = 0;       // Hz, at the end
    float gain = 0;     // peak amplitude
    float attack = 0;   // s, linear fade-in
    float decay = 0;    // s, time constant of the exponential decay after the attack
    Shape shape = Shape::Sine; // tones only
};

// Adds one voice into the samples, lengthening them with zeros first when the voice ends past
// their end.
void tone_voice(std::vector<float>& samples, const Voice& voice);
void noise_voice(std::vector<float>& samples, const Voice& voice);

// The sound's samples, normalised to its target peak.
std::vector<float> synthesize(SoundId id);

// A complete WAV file of the samples (clamped to −1…1).
std::string write_wav(const std::vector<float>& samples);

} // namespace sound
