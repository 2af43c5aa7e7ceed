/*
 * Tests how sounds are built from voices and how samples become WAV bytes. A voice is added into a
 * list of float samples at 44100 per second, and the list grows when the voice runs past its end.
 * The expected values are worked out here from the formulas for pitch, attack and decay, with
 * small tolerances. The WAV tests read the header and samples back byte by byte and compare them
 * exactly.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "sound/synth.hpp"

namespace {

using sound::SoundId;

// Reads four bytes as a little-endian number, starting from the highest: 44 AC 00 00 in hex gives
// 0xAC44, which is 44100. The cast to unsigned char matters where char is signed, because a byte
// such as AC would otherwise be negative and set all the upper bits. The caller makes sure that
// the bytes exist.
std::uint32_t u32_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST(SoundSynthesis, EverySoundHasItsLengthAndReachesItsPeak)
{
    struct Case {
        SoundId id;
        std::string_view name;
        std::size_t length;
        float peak;
    };
    // Lengths are in samples: move is 0.05 s * 44100 = 2205, back is 0.2 s * 44100 = 8820.
    const Case cases[] = {
        {SoundId::Move, "move", 2205, 0.32f},       {SoundId::Tab, "tab", 7276, 0.36f},
        {SoundId::Confirm, "confirm", 20727, 0.46f}, {SoundId::Back, "back", 8820, 0.38f},
        {SoundId::Launch, "launch", 65709, 0.55f},   {SoundId::Denied, "denied", 12348, 0.5f},
        {SoundId::Notify, "notify", 34398, 0.42f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(sound::sound_name(c.id), c.name);
        const std::vector<float> samples = sound::synthesize(c.id);
        ASSERT_EQ(samples.size(), c.length);
        float peak = 0;
        for (float s : samples) {
            // NaN has to be caught here, because std::max keeps the old peak when compared with it
            // and would hide it.
            ASSERT_FALSE(std::isnan(s));
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_NEAR(peak, c.peak, 1e-6f);
        // The last 4 ms of every voice fade out, so no sound ends on a click.
        EXPECT_LT(std::abs(samples.back()), 0.01f);
    }
}

TEST(SoundSynthesis, TheSameSoundIsTheSameEveryTime)
{
    EXPECT_EQ(sound::synthesize(SoundId::Launch), sound::synthesize(SoundId::Launch));
    EXPECT_NE(sound::synthesize(SoundId::Move), sound::synthesize(SoundId::Tab));
}

TEST(SoundSynthesis, AVoicePastTheEndLengthensTheListAndLeavesEarlierSamples)
{
    std::vector<float> samples(100, 0.25f);
    // Equal from and to keep the pitch constant, and gain 1 without an attack leaves only the sine
    // and the decay, so single samples can be computed by hand.
    const sound::Voice voice{.start = 0.01f, .duration = 0.01f, .from = 440, .to = 440, .gain = 1, .attack = 0,
                             .decay = 1, .shape = sound::Shape::Sine};
    sound::tone_voice(samples, voice);
    const std::size_t first = 441; // 0.01 s
    // The voice begins at sample 441 and lasts 441 more, 882 in all. Samples 100 to 440 lie
    // between the old end and the voice and are filled with zeros.
    ASSERT_EQ(samples.size(), first + 441);
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(samples[i], 0.25f) << i;
    for (std::size_t i = 100; i < first; ++i) ASSERT_EQ(samples[i], 0.0f) << i;
    // No attack: the first sample already carries the tone at full gain (the phase advances
    // before the value is taken).
    EXPECT_NEAR(samples[first], std::sin(6.2831853f * 440.0f / 44100.0f), 1e-5f);
    // A constant pitch: sample k lies k + 1 equal phase steps into the wave.
    EXPECT_NEAR(samples[first + 100], std::sin(6.2831853f * 101.0f * 440.0f / 44100.0f) *
                                          std::exp(-100.0f / 44100.0f), 1e-3f);
    // The release ramp: within the last 4 ms the value falls linearly to nothing.
    EXPECT_LT(std::abs(samples.back()), 0.01f);
}

TEST(SoundSynthesis, AnAttackFadesTheVoiceIn)
{
    std::vector<float> quick, slow;
    const sound::Voice base{.start = 0, .duration = 0.05f, .from = 1000, .to = 1000, .gain = 1, .attack = 0,
                            .decay = 1, .shape = sound::Shape::Triangle};
    sound::tone_voice(quick, base);
    sound::Voice faded = base;
    faded.attack = 0.01f;
    sound::tone_voice(slow, faded);
    // The attack shapes the voice within its duration and does not lengthen it.
    ASSERT_EQ(quick.size(), slow.size());
    // Sample 44 is at t ≈ 1 ms: a tenth of the way into the attack.
    EXPECT_NEAR(slow[44], quick[44] * (44.0f / 44100.0f) / 0.01f, 1e-4f);
    // The decay starts counting when the attack ends. At sample 1000, about 22.7 ms in, the slow
    // voice has decayed for only 12.7 ms, so it is louder than the quick one by exp(0.01), about 1
    // percent.
    EXPECT_NEAR(slow[1000], quick[1000] * std::exp(-(1000.0f / 44100.0f - 0.01f)) / std::exp(-1000.0f / 44100.0f),
                1e-4f);
}

TEST(SoundSynthesis, EveryNoiseVoiceStartsTheSameSequence)
{
    const sound::Voice voice{.start = 0, .duration = 0.02f, .from = 4000, .to = 2000, .gain = 0.5f,
                             .attack = 0.001f, .decay = 0.01f};
    std::vector<float> one, two;
    sound::noise_voice(one, voice);
    sound::noise_voice(two, voice);
    // The noise restarts with each call, so equal voices give equal samples.
    EXPECT_EQ(one, two);
    // Twice into one list: exactly twice the values.
    sound::noise_voice(one, voice);
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_FLOAT_EQ(one[i], 2 * two[i]);
    // A list of zeros would pass both checks above, so one sample must be audible.
    EXPECT_NE(two[10], 0.0f);
}

TEST(SoundWav, TheMoveSoundIsAWholeWavFile)
{
    const std::vector<float> samples = sound::synthesize(SoundId::Move);
    const std::string wav = sound::write_wav(samples);
    ASSERT_EQ(wav.size(), 4454u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes: 4454 - 8 = 4446.
    EXPECT_EQ(u32_at(wav, 4), 4446u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    // Format 1 is plain PCM, followed by one channel.
    EXPECT_EQ(u16_at(wav, 20), 1u);
    EXPECT_EQ(u16_at(wav, 22), 1u);
    EXPECT_EQ(u32_at(wav, 24), 44100u);
    // Bytes per second: 44100 samples of 2 bytes.
    EXPECT_EQ(u32_at(wav, 28), 88200u);
    EXPECT_EQ(u16_at(wav, 32), 2u);
    EXPECT_EQ(u16_at(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    // 2205 samples of 2 bytes each.
    EXPECT_EQ(u32_at(wav, 40), 4410u);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(static_cast<std::int16_t>(u16_at(wav, 44 + 2 * i)),
                  static_cast<std::int16_t>(samples[i] * 32767.0f))
            << i;
}

TEST(SoundWav, SamplesAreClampedAndTruncated)
{
    const std::vector<float> samples = {2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -0.5f, 0.99999f};
    const std::string wav = sound::write_wav(samples);
    ASSERT_EQ(wav.size(), 44u + 12u);
    // Values are clamped to -1 to 1, scaled by 32767 and cut toward zero: 0.5 gives 16383.5 and so
    // 16383, -0.5 gives -16383. The lowest result is -32767, not -32768, and NaN becomes 0.
    const std::int16_t expected[] = {32767, -32767, 0, 16383, -16383, 32766};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<std::int16_t>(u16_at(wav, 44 + 2 * i)), expected[i]) << i;
    // No samples still make a complete header, whose RIFF size is 44 - 8 = 36.
    EXPECT_EQ(sound::write_wav({}).size(), 44u);
    EXPECT_EQ(u32_at(sound::write_wav({}), 4), 36u);
}

} // namespace
