#pragma once
// The "ui-sounds" thread: plays interface sounds with an external player (pw-play, paplay or
// aplay, whichever PATH offers first) so that the interface thread never waits for audio. Each
// (sound, level) is synthesised once into sounds/<name>-<level>.wav, and later runs reuse the file.
// The thread and the short jobs that wait for its players are all joined when the handle goes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sound/synth.hpp"
#include "util/channel.hpp"

namespace platform {
class Child;
}

namespace util {
class JobSet;
class StopToken;
} // namespace util

namespace sound {

struct SoundRequest {
    SoundId sound = SoundId::Move;
    float volume = 0; // 0 to 1
};

// The first of "pw-play", "paplay" and "aplay" that is a regular file in a folder of `path`
// (a PATH value; unset: none).
std::optional<std::string> choose_player(const std::optional<std::string>& path);

// The volume step of a request: 0 to 10, halves away from zero; not a number gives 0.
int volume_level(float volume);

// The file of a sound at a level: "<name>-<level>.wav".
std::string sound_file_name(SoundId id, int level);

// Makes the file unless a regular file is already there: the sound's samples scaled by
// (level ÷ 10)², written to a temporary file beside it and renamed into place, so a crash never
// leaves half a sound. Failures are not reported (the player then plays nothing).
void make_sound_file(const std::filesystem::path& path, SoundId id, int level);

// Waits for a started player and releases it; a job body. When `stop` is raised first, the
// player is ended (SIGTERM, then SIGKILL if it lingers) and reaped, so nothing outlives the
// sounds.
void wait_for_child(platform::Child child, const util::StopToken& stop);

// What the thread body needs: the PATH it chooses the player from and the sounds folder.
struct PlayerSetup {
    std::optional<std::string> path;
    std::filesystem::path folder;
};

// The thread body: chooses the player once, then plays each request until the channel closes.
// Without a player every request is dropped. Each started player is waited for by a job of its
// own, so the thread never waits for audio; when the channel closes, the players still playing
// are stopped and their jobs joined.
void play_ui_sound(util::Channel<SoundRequest> requests, PlayerSetup setup);

// The handle the application keeps: sending never waits; dropping it closes the channel and joins
// the thread, which stops a sound still playing.
class SoundThread {
public:
    ~SoundThread();
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // False when the thread has gone.
    bool send(SoundRequest request) const { return requests_.send(request); }

private:
    friend std::unique_ptr<SoundThread> start_sound_thread(PlayerSetup setup);
    SoundThread() = default;
    util::Channel<SoundRequest> requests_;
    std::unique_ptr<util::JobSet> jobs_; // runs "ui-sounds"
};

// Starts "ui-sounds"; none when the thread cannot be started.
std::unique_ptr<SoundThread> start_sound_thread(PlayerSetup setup);
// The same with PATH from the environment and the folder "sounds" inside `data_folder`.
std::unique_ptr<SoundThread> start_sound_thread(const std::filesystem::path& data_folder);

// The one rule of every sender: nothing while muted; the volume is `percent` ÷ 100 (0.6 when
// unset); nothing without a thread or at volume 0. True when a request was sent.
bool send_ui_sound(const SoundThread* thread, bool muted, std::optional<std::uint8_t> percent, SoundId id);

} // namespace sound
