/*
 * Builds short sounds from arithmetic alone and packs them as WAV bytes. A sound id selects a
 * recipe of tone and noise voices; synthesize adds each voice into one shared buffer, lays an echo
 * over the mix if the recipe has one, and scales the result to the recipe's peak. Both kinds of
 * voice go through add_voice, which handles timing, glide and envelope, while the callable passed
 * in supplies the raw wave. write_wav then turns the finished floats into 16-bit mono samples
 * behind a header.
 */
#include "sound/synth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sound {

namespace {

// Used for all timing here, while write_wav puts sample_rate in the header; the two must agree or
// pitch and length shift.
constexpr float rate = 44100.0f;
constexpr float two_pi = 6.28318530717958647692f;

// Seconds to a whole sample count: truncated towards zero, negative values give 0 and values past
// the range of counts saturate.
std::size_t sample_count(float seconds)
{
    const float n = seconds * rate;
    // Written as a negation so that NaN gives 0 too.
    if (!(n > 0.0f)) return 0;
    // With a 64-bit size_t the limit rounds up to 2^64 as a float, so equality must saturate as
    // well; the cast would overflow.
    if (n >= static_cast<float>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(n);
}

// The two parts every voice shares: its place in the samples and, per sample, its glide and
// envelope. `value(t, glide)` gives the voice's raw value at time t.
template <class Value>
void add_voice(std::vector<float>& samples, const Voice& v, Value value)
{
    const std::size_t first = sample_count(v.start);
    const std::size_t n = sample_count(v.duration);
    if (n > std::numeric_limits<std::size_t>::max() - first) return; // no list could hold it
    // Only ever grows the buffer, so voices can be added in any order and a short one never cuts
    // off a longer one.
    if (samples.size() < first + n) samples.resize(first + n, 0.0f);
    // Samples are visited strictly in order; the callables carry phase or filter state from one
    // call to the next.
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        // The glide is geometric: halfway from 3200 to 500 it is about 1265, not 1850. Both ends
        // must be above zero.
        const float glide = v.from * std::pow(v.to / v.from, t / v.duration);
        // A zero attack starts at full level and avoids 0 / 0 at the first sample.
        const float ramp = v.attack > 0.0f ? std::min(t / v.attack, 1.0f) : 1.0f;
        // A linear fade over the last 4 ms brings the voice to zero, so its end does not click.
        const float release = std::min(std::max((v.duration - t) / 0.004f, 0.0f), 1.0f);
        // Decay starts when the attack ends and is the time to fall to about 37%: with attack
        // 0.0015 and decay 0.011, that level is reached at 12.5 ms. A decay of zero would give
        // NaN.
        const float env = std::exp(-std::max(t - v.attack, 0.0f) / v.decay) * ramp * release * v.gain;
        samples[first + i] += value(t, glide) * env;
    }
}

// The delay counts samples, not seconds: 1984 is about 45 ms.
struct Echo {
    std::size_t delay = 0;
    float gain = 0;
};

// base is the starting length in samples, 2205 being 50 ms, and peak is the loudest value after
// scaling. Because of that scaling, voice gains matter only relative to each other.
struct Recipe {
    std::size_t base = 0;
    std::vector<std::pair<bool, Voice>> voices; // true: a tone voice, false: a noise voice
    std::optional<Echo> echo;
    float peak = 0;
};

Voice tone(float start, float duration, float from, float to, float gain, float attack, float decay, Shape shape)
{
    return Voice{start, duration, from, to, gain, attack, decay, shape};
}

// from and to are filter cutoffs here rather than pitches; the shape is a filler that noise_voice
// does not read.
Voice noise(float start, float duration, float from, float to, float gain, float attack, float decay)
{
    return Voice{start, duration, from, to, gain, attack, decay, Shape::Sine};
}

Recipe recipe(SoundId id)
{
    constexpr Shape rich = Shape::Rich, tri = Shape::Triangle, sine = Shape::Sine;
    switch (id) {
    case SoundId::Move:
        return {2205,
                {{true, tone(0, 0.045f, 1760, 1480, 1.0f, 0.0015f, 0.011f, rich)},
                 {false, noise(0, 0.012f, 6000, 3000, 0.25f, 0.0005f, 0.003f)}},
                std::nullopt,
                0.32f};
    case SoundId::Tab:
        return {5292,
                {{true, tone(0, 0.09f, 520, 820, 0.8f, 0.004f, 0.03f, tri)},
                 {true, tone(0.025f, 0.09f, 1240, 1240, 0.45f, 0.003f, 0.025f, rich)}},
                Echo{1984, 0.2f},
                0.36f};
    case SoundId::Confirm:
        return {17640,
                {{true, tone(0, 0.2f, 1046.5f, 1046.5f, 0.8f, 0.003f, 0.06f, rich)},
                 {true, tone(0.055f, 0.32f, 1568, 1568, 0.7f, 0.003f, 0.09f, rich)}},
                Echo{3087, 0.22f},
                0.46f};
    case SoundId::Back:
        return {8820,
                {{false, noise(0, 0.17f, 3200, 500, 1.0f, 0.03f, 0.05f)},
                 {true, tone(0, 0.13f, 700, 392, 0.35f, 0.004f, 0.04f, sine)}},
                std::nullopt,
                0.38f};
    // Five rich tones enter 75 ms apart, each 0.08 quieter than the one before, over two slowly
    // swelling sines and noise whose cutoff opens from 300 to 6000.
    case SoundId::Launch:
        return {61740,
                {{true, tone(0, 1.0f, 523.25f, 523.25f, 0.75f, 0.003f, 0.3f, rich)},
                 {true, tone(0.075f, 1.0f, 659.25f, 659.25f, 0.67f, 0.003f, 0.3f, rich)},
                 {true, tone(0.15f, 1.0f, 783.99f, 783.99f, 0.59f, 0.003f, 0.3f, rich)},
                 {true, tone(0.225f, 1.0f, 1046.5f, 1046.5f, 0.51f, 0.003f, 0.3f, rich)},
                 {true, tone(0.3f, 1.0f, 1318.5f, 1318.5f, 0.43f, 0.003f, 0.3f, rich)},
                 {true, tone(0, 1.3f, 261.63f, 261.63f, 0.3f, 0.35f, 0.45f, sine)},
                 {true, tone(0, 1.3f, 392, 392, 0.22f, 0.4f, 0.45f, sine)},
                 {false, noise(0, 0.7f, 300, 6000, 0.5f, 0.45f, 0.12f)}},
                Echo{3969, 0.28f},
                0.55f};
    case SoundId::Denied:
        return {12348,
                {{true, tone(0, 0.12f, 165, 110, 1.0f, 0.002f, 0.04f, tri)},
                 {true, tone(0.095f, 0.17f, 150, 96, 1.0f, 0.002f, 0.05f, tri)},
                 {false, noise(0, 0.05f, 900, 300, 0.5f, 0.001f, 0.015f)}},
                std::nullopt,
                0.5f};
    case SoundId::Notify:
        return {30870,
                {{true, tone(0, 0.35f, 1318.5f, 1318.5f, 0.8f, 0.003f, 0.1f, rich)},
                 {true, tone(0.13f, 0.5f, 987.77f, 987.77f, 0.8f, 0.003f, 0.14f, rich)}},
                Echo{3528, 0.25f},
                0.42f};
    }
    return {};
}

// Shifting writes the low byte first whatever the host's byte order: 16 becomes the bytes 16, 0,
// 0, 0.
void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_u16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

} // namespace

// These names become part of the file names on disk, so they must stay distinct, and renaming one
// makes new files.
std::string_view sound_name(SoundId id)
{
    switch (id) {
    case SoundId::Move: return "move";
    case SoundId::Tab: return "tab";
    case SoundId::Confirm: return "confirm";
    case SoundId::Back: return "back";
    case SoundId::Launch: return "launch";
    case SoundId::Denied: return "denied";
    case SoundId::Notify: return "notify";
    }
    return "move";
}

void tone_voice(std::vector<float>& samples, const Voice& voice)
{
    // Accumulated step by step so the wave stays continuous while its frequency glides; wrapping
    // to below 1 keeps float precision.
    float phase = 0.0f; // in turns
    add_voice(samples, voice, [&](float t, float glide) {
        phase += glide / rate;
        phase -= std::floor(phase);
        const float theta = two_pi * phase;
        switch (voice.shape) {
        case Shape::Sine: return std::sin(theta);
        // Runs from -1 at phase 0 through 0 at a quarter turn to 1 at half a turn, then back.
        case Shape::Triangle: return 1.0f - 4.0f * std::abs(phase - 0.5f);
        case Shape::Rich: {
            // The overtones fade faster than the tone.
            const float h = std::exp(-t / (0.35f * voice.decay));
            return std::sin(theta) + 0.22f * h * std::sin(2.0f * theta) + 0.07f * h * std::sin(3.01f * theta);
        }
        }
        return 0.0f;
    });
}

void noise_voice(std::vector<float>& samples, const Voice& voice)
{
    // The seed must not be zero, since xorshift would then stay at zero. Being fixed, it makes a
    // recipe give the same noise each time.
    std::uint32_t x = 0x9E3779B9u; // every noise voice restarts its generator
    float y = 0.0f;
    add_voice(samples, voice, [&](float, float cutoff) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float w = static_cast<float>(x) * 2.3283064365386963e-10f * 2.0f - 1.0f;
        // One-pole low-pass: at a cutoff of 6000 the output moves about 57% of the way to each new
        // value, at 300 only about 4%.
        const float a = std::exp(-two_pi * cutoff / rate);
        y += (w - y) * (1.0f - a);
        return y;
    });
}

std::vector<float> synthesize(SoundId id)
{
    const Recipe r = recipe(id);
    std::vector<float> samples(r.base, 0.0f);
    for (const auto& [is_tone, voice] : r.voices) {
        if (is_tone)
            tone_voice(samples, voice);
        else
            noise_voice(samples, voice);
    }
    if (r.echo) {
        // The length before growing, so the loop reads only original samples and its furthest
        // write lands on the last new one.
        const std::size_t dry = samples.size();
        samples.resize(dry + r.echo->delay, 0.0f);
        // Backwards, so every sample is echoed once and no echo feeds another.
        for (std::size_t i = dry; i-- > 0;) samples[i + r.echo->delay] += samples[i] * r.echo->gain;
    }
    // Measured after the echo, so the target holds for the whole mix: a measured peak of 1.6 and a
    // target of 0.4 give a scale of 0.25. Silence gives 0 instead of a division by zero.
    float peak = 0.0f;
    for (float s : samples)
        if (!std::isnan(s)) peak = std::max(peak, std::abs(s));
    const float scale = peak > 0.0f ? r.peak / peak : 0.0f;
    for (float& s : samples) s *= scale;
    return samples;
}

std::string write_wav(const std::vector<float>& samples)
{
    // Two bytes a sample; this total plus 36 must fit in 32 bits, as the header's size fields do.
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + samples.size() * 2);
    out += "RIFF";
    // Counts what follows this field: the 36 remaining header bytes and the data.
    put_u32(out, 36u + data_size);
    out += "WAVE";
    out += "fmt ";
    put_u32(out, 16);
    put_u16(out, 1); // PCM
    put_u16(out, 1); // mono
    put_u32(out, sample_rate);
    put_u32(out, sample_rate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, data_size);
    for (float s : samples) {
        // NaN would pass through clamp and make the integer conversion undefined. Scaling by 32767
        // keeps both extremes within int16_t.
        const float v = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f) * 32767.0f;
        // Going through int16_t keeps the sign bits: -1 is stored as 0xFFFF.
        put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

} // namespace sound
