/*
 * Turns sound requests into WAV files and hands them to an external program. send_ui_sound puts a
 * request on a channel; one background thread takes it off, maps its volume to a level, finds or
 * makes the file for that pair and spawns the player. A separate job polls each spawned process
 * until it exits or a stop is asked for. Shutdown depends on order: the channel is closed before
 * the thread is joined, because the thread's loop returns only on a closed, empty channel.
 */
#include "sound/player.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <string_view>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "util/job.hpp"

namespace sound {

namespace {

constexpr std::string_view players[] = {"pw-play", "paplay", "aplay"};

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool regular_file(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// How often a player's job looks at its player and its stop flag.
constexpr std::chrono::milliseconds player_poll{20};
// How long a player asked to end may take before it is killed.
constexpr std::chrono::milliseconds player_end_grace{500};

// Returns once the process is spawned, so sounds requested close together overlap. A failed spawn
// drops the sound.
void play(const std::string& player, const std::filesystem::path& file, util::JobSet& player_jobs)
{
    platform::Command command = platform::command(player);
    if (player == "aplay") command.arg("-q");
    command.arg(file.string()).stdin_null().stdout_null().stderr_null();
    auto child = command.spawn();
    if (!child) return;
    // Shared only because a job's body is copyable; the one job owns it.
    auto owned = std::make_shared<platform::Child>(std::move(*child));
    player_jobs.start("sound player", [owned](const util::StopToken& stop) { wait_for_child(std::move(*owned), stop); });
}

// Ends a player that is still playing and reaps it.
void end_player(platform::Child& child)
{
    ::kill(child.pid(), SIGTERM);
    const auto until = std::chrono::steady_clock::now() + player_end_grace;
    while (!child.try_wait()) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(child.pid(), SIGKILL);
            (void)child.wait();
            return;
        }
        std::this_thread::sleep_for(player_poll);
    }
}

} // namespace

// The outer loop runs over the players, so their order beats the order of folders: with aplay in
// the first folder and pw-play in the last, pw-play is chosen. An empty entry looks in the current
// directory.
std::optional<std::string> choose_player(const std::optional<std::string>& path)
{
    if (!path) return std::nullopt;
    for (std::string_view name : players) {
        std::string_view rest = *path;
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            if (regular_file(std::filesystem::path(dir) / name)) return std::string(name);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return std::nullopt;
}

int volume_level(float volume)
{
    // Caught first because clamp passes NaN on and converting it to int is undefined. For numbers,
    // 0.25 becomes 2.5 and then 3, while 0.04 becomes 0.4 and then 0.
    if (std::isnan(volume)) return 0;
    return static_cast<int>(std::round(std::clamp(volume, 0.0f, 1.0f) * 10.0f));
}

std::string sound_file_name(SoundId id, int level) { return fmt::format("{}-{}.wav", sound_name(id), level); }

void make_sound_file(const std::filesystem::path& path, SoundId id, int level)
{
    // An existing file is taken as it is, so a changed recipe is heard only once the old files are
    // gone.
    if (regular_file(path)) return;
    std::vector<float> samples = synthesize(id);
    // Level 5 scales the samples by 0.25; level 10 leaves them unchanged.
    const float step = std::min(static_cast<float>(level) / 10.0f, 1.0f);
    for (float& s : samples) s *= step * step;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The pid keeps two running processes from sharing a temporary file, and staying in the same
    // folder lets the rename replace the target in one step.
    const std::filesystem::path temp =
        path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), static_cast<long>(getpid()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        const std::string bytes = write_wav(samples);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show only here; the check has to follow
        // it.
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

// The pid is tested before any signal because kill takes -1 to mean every process it may signal.
void wait_for_child(platform::Child child, const util::StopToken& stop)
{
    // The pid stays ours until the child is reaped here, so the signals can only reach the player.
    while (child.pid() >= 0 && !child.try_wait()) {
        if (stop.stop_requested()) return end_player(child);
        std::this_thread::sleep_for(player_poll);
    }
}

void play_ui_sound(util::Channel<SoundRequest> requests, PlayerSetup setup)
{
    const std::optional<std::string> player = choose_player(setup.path);
    std::map<std::pair<SoundId, int>, std::filesystem::path> cache;
    // The players' jobs; leaving this body stops and joins them.
    util::JobSet player_jobs;
    while (true) {
        std::optional<SoundRequest> request = requests.recv_for(std::chrono::seconds(1));
        if (!request) {
            // An empty result can also be a timeout, so both conditions are checked; requests
            // queued before the close are still handled.
            if (requests.closed() && requests.size() == 0) return;
            continue;
        }
        // Without a player requests are still taken off the channel, so they do not pile up.
        if (!player) continue;
        const int level = volume_level(request->volume);
        if (level == 0) continue;
        auto it = cache.find({request->sound, level});
        if (it == cache.end()) {
            std::filesystem::path path = setup.folder / sound_file_name(request->sound, level);
            make_sound_file(path, request->sound, level);
            // Kept whether or not the write worked: it is not tried again in this run.
            it = cache.emplace(std::pair{request->sound, level}, std::move(path)).first;
        }
        play(*player, it->second, player_jobs);
    }
}

SoundThread::~SoundThread()
{
    requests_.close();
    // jobs_ is null if building the set threw in start_sound_thread.
    if (jobs_) jobs_->stop_and_join(util::JobSet::exit_grace);
}

std::unique_ptr<SoundThread> start_sound_thread(PlayerSetup setup)
{
    std::unique_ptr<SoundThread> handle(new SoundThread());
    handle->jobs_ = std::make_unique<util::JobSet>();
    // The body works on a copy of the channel, which must reach the same queue that send uses
    // through the handle.
    handle->jobs_->start("ui-sounds", [requests = handle->requests_, setup = std::move(setup)]() mutable {
        pthread_setname_np(pthread_self(), "ui-sounds");
        play_ui_sound(std::move(requests), std::move(setup));
    });
    // A set that could not make the thread ran nothing (and said why on stderr).
    if (handle->jobs_->running() == 0) return nullptr;
    return handle;
}

std::unique_ptr<SoundThread> start_sound_thread(const std::filesystem::path& data_folder)
{
    PlayerSetup setup;
    if (const char* path = std::getenv("PATH")) setup.path = path;
    setup.folder = data_folder / "sounds";
    return start_sound_thread(std::move(setup));
}

bool send_ui_sound(const SoundThread* thread, bool muted, std::optional<std::uint8_t> percent, SoundId id)
{
    if (muted) return false;
    // 4 percent is sent as 0.04 but rounds to level 0 and starts no player; 150 percent is sent as
    // 1.5 and clamped to level 10.
    const float volume = percent ? static_cast<float>(*percent) / 100.0f : 0.6f;
    if (!thread || !(volume > 0.0f)) return false;
    return thread->send(SoundRequest{id, volume});
}

} // namespace sound
