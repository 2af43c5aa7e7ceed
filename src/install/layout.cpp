/*
 * Replaces an app's folder with a new version by two renames inside the install folder, and
 * repairs what a killed swap leaves behind. swap_in_new_version clears leftovers and runs
 * swap_steps, which fills a staging folder, notes it in a swap record, moves the current folder
 * aside and moves the staging folder in. At a later start settle_interrupted_swap compares that
 * record with the folder in place to tell whether the new version made it. The remaining functions
 * remove stale temporary folders, list or forget records, and delete an app only after app_dir has
 * confirmed where its program lies. The state between runs is in the file system: the final,
 * staging and old folders and the record.
 */
#include "install/layout.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <signal.h>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "install/program.hpp"
#include "util/fs.hpp"

namespace install {

namespace fs = std::filesystem;

namespace {

// Called at three points of a swap when set. It is atomic, and reached() loads it once, so the
// pointer tested is the pointer called even if another thread changes it.
std::atomic<SwapHook> swap_hook{nullptr};

void reached(SwapPoint point)
{
    if (auto hook = swap_hook.load()) hook(point);
}

// A dangling link counts as existing, and so does a path that can't be examined for another
// reason, such as a denied permission: only a definite "not found" gives false.
bool exists_no_follow(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The path's parts with empty and "." parts dropped; an absolute path starts with "/".
std::vector<std::string> components(const fs::path& path)
{
    // "/opt//x/./y/" becomes "/", "opt", "x", "y". The leading "/" is a part of its own, so an
    // absolute path never compares equal to a relative one.
    std::vector<std::string> parts;
    const std::string& text = path.native();
    if (text.starts_with('/')) parts.emplace_back("/");
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// Paths are compared by their parts and ".." is not resolved, so "/games/a/../b" would pass as
// lying inside "/games/a"; such paths are refused instead. A leading "./" needs its own test
// because components() drops "." parts.
bool unusable(const fs::path& path)
{
    if (path.native().starts_with("./")) return true;
    for (const auto& part : components(path))
        if (part == "..") return true;
    return false;
}

util::Status mkdirs(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    return {};
}

// Declared early because swap_steps, which comes first, uses both functions.
bool folder_in_use(const fs::path& folder);
util::Status write_swap_record(const fs::path& install_dir, std::string_view app_id, const fs::path& staging,
                               std::string_view version, const fs::path& relative);

// The slow and failure-prone work, filling the staging folder, comes first, while the installed
// version is untouched. The window in which the app has no folder is only the time between the two
// renames.
util::Result<fs::path> swap_steps(const fs::path& install_dir, std::string_view app_id, const FillStaging& fill,
                                  const BeforeSwap& before_swap, const fs::path& staging, const fs::path& old,
                                  std::string_view version)
{
    if (auto made = mkdirs(staging); !made) return std::unexpected(std::move(made.error()));
    auto program = fill(staging);
    if (!program) return std::unexpected(std::move(program.error()));
    // The last chance for the caller to stop: the new version is complete, but nothing of the
    // installed one has been moved yet. An empty function means there is nothing to ask.
    if (before_swap)
        if (auto go_on = before_swap(); !go_on) return std::unexpected(std::move(go_on.error()));
    // The program was found under the staging folder, which is about to be renamed, so only its
    // relative part stays valid: "bin/game" in staging becomes "bin/game" in final_dir.
    const fs::path relative = program->lexically_relative(staging);
    const fs::path final_dir = install_dir / std::string(app_id);
    // Moving the folder of a running game aside would succeed on Linux, and the folder would then
    // be deleted under the game.
    if (folder_in_use(final_dir))
        return util::failf("{} is running, so it wasn't updated. Quit it and try again.", app_id);
    // Without a version there is nothing to report after an interruption, so no record is written.
    // Otherwise it has to be complete before the first rename, and a swap that can't be recorded
    // stops here.
    if (!version.empty()) {
        if (auto noted = write_swap_record(install_dir, app_id, staging, version, relative); !noted)
            return std::unexpected(std::move(noted.error().context("recording the update")));
    }
    reached(SwapPoint::Unpacked);

    std::error_code ec;
    // On a first install there is no current folder, and the swap is the second rename alone.
    if (fs::exists(final_dir, ec)) {
        fs::rename(final_dir, old, ec);
        if (ec)
            return std::unexpected(
                util::error_from(ec).context(fmt::format("moving the old version aside (is {} still running?)", app_id)));
    }
    reached(SwapPoint::OldMovedAside);
    fs::rename(staging, final_dir, ec);
    if (ec) {
        auto error = util::error_from(ec).context("moving the new version into place");
        std::error_code ignored;
        // Tries to put the previous version back if it had been moved aside. The error passed on
        // is that of the failed move, not that of this attempt.
        if (exists_no_follow(old)) fs::rename(old, final_dir, ignored);
        return std::unexpected(std::move(error));
    }
    reached(SwapPoint::NewMovedIn);
    // When the program path is the staging folder itself the relative part is ".", and joining it
    // would give a path ending in "/.".
    return relative.empty() || relative == "." ? final_dir : final_dir / relative;
}


// Whether a process of this user has its working folder, its program or its root inside the folder.
bool folder_in_use(const fs::path& folder)
{
    std::error_code ec;
    // A missing folder or a link in its place is reported as not in use.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
    // The links under /proc show resolved paths, so the folder has to be resolved as well, or an
    // install folder reached through a link would never match.
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const auto base_parts = components(base);
    auto inside = [&](const fs::path& link) {
        std::error_code e;
        fs::path target = fs::read_symlink(link, e);
        // Links that can't be read, as for many processes of other users, count as not inside.
        if (e) return false;
        std::string text = target.native();
        // Linux appends " (deleted)", ten characters, to the target when the file or folder has
        // been removed; without the cut the last part of the path would not match.
        if (text.ends_with(" (deleted)")) text.resize(text.size() - 10);
        const auto parts = components(text);
        // Comparing whole parts keeps "/games/ab" from counting as inside "/games/a", which a
        // comparison of text prefixes would allow.
        return parts.size() >= base_parts.size() && std::equal(base_parts.begin(), base_parts.end(), parts.begin());
    };
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool used = false;
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        // Only the entries of /proc made of digits alone are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        if (std::to_string(self) == name) continue;
        const fs::path dir = fs::path("/proc") / std::string(name);
        if (inside(dir / "cwd") || inside(dir / "exe") || inside(dir / "root")) {
            used = true;
            break;
        }
    }
    ::closedir(proc);
    return used;
}

// Versions and paths may contain spaces or line breaks; as hexadecimal text each stays one
// unbroken field of the record. "1.2" becomes "312e32". The loop variable is unsigned, so that
// bytes from 128 up don't give a negative index.
std::string hex_of(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reverses hex_of and accepts just what that writes: an odd length or an upper-case digit gives
// nothing. "2e" is 2 * 16 + 14 = 46, the character ".".
std::optional<std::string> from_hex(std::string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

fs::path record_path(const fs::path& install_dir, std::string_view app_id)
{
    // apps_with_swap_records recognises records by this leading dot and the "-swap" ending, so the
    // two must change together.
    return install_dir / fmt::format(".{}-swap", app_id);
}

// Notes, before the renames, which folder holds the new version and what it is, so the next start
// can tell whether a killed swap had already put it in place. The folder is known by its device and
// inode, which the rename keeps.
util::Status write_swap_record(const fs::path& install_dir, std::string_view app_id, const fs::path& staging,
                               std::string_view version, const fs::path& relative)
{
    struct stat st {};
    if (::lstat(staging.c_str(), &st) != 0) return util::fail_errno(errno);
    const fs::path file = record_path(install_dir, app_id);
    ::unlink(file.c_str());
    // The earlier record was just unlinked, so O_EXCL creates a new file and never writes through
    // a link or into a file that appeared in between.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return util::fail_errno(errno);
    const std::string text = fmt::format("{} {}\n{}\n{}\n", static_cast<unsigned long long>(st.st_dev),
                                         static_cast<unsigned long long>(st.st_ino), hex_of(version),
                                         hex_of(relative.native()));
    // A short write counts as a failure, since half a record could not be read back. The fsync
    // asks for the record to reach the disk before the renames it describes.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    int err = errno;
    // close stands first in the condition so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(file.c_str());
        // A short write sets no errno of its own, so EIO is reported when errno is 0.
        return util::fail_errno(err ? err : EIO);
    }
    return {};
}

// Removes a leftover staging folder of this user (a link is unlinked, never followed), unless a
// running program lives in it.
void remove_own_leftover(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if (S_ISDIR(st.st_mode) && folder_in_use(path)) return;
    remove_quietly(path);
}

} // namespace

void set_swap_hook(SwapHook hook) { swap_hook.store(hook); }

util::Result<bool> recover_interrupted_swap(const fs::path& install_dir, std::string_view app_id)
{
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    const fs::path final_dir = install_dir / std::string(app_id);
    const fs::path old = install_dir / staging_old_name(app_id);
    std::error_code ec;
    // Acts only on the state a kill between the two renames leaves: no folder at the final place
    // and a real folder, not a link, under the old name. In other states it changes nothing and
    // gives false.
    if (exists_no_follow(final_dir) || !fs::is_directory(fs::symlink_status(old, ec))) return false;
    fs::rename(old, final_dir, ec);
    if (ec) return std::unexpected(util::error_from(ec).context("restoring the previous version"));
    return true;
}


// Three cases follow from the point of interruption. Before the first rename the old version is
// still in place and doesn't match the record. Between the renames the old version is moved back
// and doesn't match either. After the second rename the folder in place has the recorded device
// and inode, so the new version is reported as settled.
util::Result<std::optional<SettledSwap>> settle_interrupted_swap(const fs::path& install_dir, std::string_view app_id,
                                                                 SwapNote note)
{
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    // Has to run before the clean-up at the end, which deletes the old folder: after a kill
    // between the renames that folder is the only copy of the previous version.
    auto restored = recover_interrupted_swap(install_dir, app_id);
    std::optional<SettledSwap> settled;
    const fs::path record = record_path(install_dir, app_id);
    struct stat rs {};
    // The record is read only if it is a regular file of this user, and its size limit agrees with
    // the 65535 bytes read_file may return.
    if (::lstat(record.c_str(), &rs) == 0 && S_ISREG(rs.st_mode) && rs.st_uid == ::geteuid() && rs.st_size < 65536) {
        std::string text = util::read_file(record, 65535, util::Links::Refuse).value_or(std::string());
        unsigned long long dev = 0, ino = 0;
        char version_hex[2048] = {}, relative_hex[8192] = {};
        struct stat fs_ {};
        const fs::path final_dir = install_dir / std::string(app_id);
        // The widths are one less than the buffers, leaving room for the closing zero. All four
        // fields must be read, so a record cut off before its last line is ignored.
        if (std::sscanf(text.c_str(), "%llu %llu\n%2047[0-9a-f]\n%8191[0-9a-f]", &dev, &ino, version_hex, relative_hex) == 4 &&
            ::lstat(final_dir.c_str(), &fs_) == 0 && S_ISDIR(fs_.st_mode) &&
            static_cast<unsigned long long>(fs_.st_dev) == dev && static_cast<unsigned long long>(fs_.st_ino) == ino) {
            auto version = from_hex(version_hex);
            auto relative = from_hex(relative_hex);
            // The stored path is joined to final_dir and handed out as the program, so an absolute
            // path or one with ".." is refused: it could lead out of the app's folder.
            if (version && relative && !unusable(*relative) && !fs::path(*relative).is_absolute()) {
                const fs::path rel(*relative);
                settled = SettledSwap{*version, rel.empty() || rel == "." ? final_dir : final_dir / rel};
            }
        }
        // A record that settles nothing has no further use. One that does is kept unless the
        // caller asks to forget it, so it can be reported again until forget_swap_record removes
        // it.
        if (!settled || note == SwapNote::Forget) ::unlink(record.c_str());
    }
    (void)restored;
    remove_own_leftover(install_dir / staging_new_name(app_id));
    remove_own_leftover(install_dir / staging_old_name(app_id));
    return settled;
}

namespace {

// "{pid}-{n}-XXXXXX" of a temporary folder name; the pid, when it reads as one.
std::optional<long> temp_owner_pid(std::string_view rest)
{
    // "4321-0-a1B2c3" gives 4321: digits up to the first dash, a number up to the second, then
    // exactly six characters, the length of the suffix make_private_temp_dir asks for.
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
    const std::string_view pid = rest.substr(0, dash);
    rest.remove_prefix(dash + 1);
    const auto dash2 = rest.find('-');
    if (dash2 == 0 || dash2 == std::string_view::npos || rest.size() - dash2 - 1 != 6) return std::nullopt;
    // At most nine digits, so the value fits pid_t and std::stol can't overflow.
    if (pid.find_first_not_of("0123456789") != std::string_view::npos || pid.size() > 9) return std::nullopt;
    if (rest.substr(0, dash2).find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return std::stol(std::string(pid));
}

// Signal 0 sends nothing and only tests for the process; EPERM means it exists but belongs to
// someone else. A pid taken over by another program also counts as alive, which merely keeps the
// folder longer.
bool process_alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

} // namespace

void remove_stale_temp_folders(const fs::path& temp_root, const std::vector<std::string>& known_apps)
{
    DIR* dir = ::opendir(temp_root.c_str());
    if (!dir) return;
    std::vector<fs::path> stale;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("ovra-launcher-")) continue;
        // 14 is the length of "ovra-launcher-", the start next_install_temp_prefix gives its
        // names.
        const std::string_view rest = name.substr(14);
        std::optional<long> pid;
        if (rest.starts_with("self-")) pid = temp_owner_pid(rest.substr(5));
        // The name doesn't mark where the app id ends, so each known id is tried as its start.
        // With "a" known, "a-b-12-0-Ab12Cd" gives no pid, because "b" would have to be the pid.
        // Folders of unknown apps yield none and are left alone.
        for (const std::string& app : known_apps) {
            if (pid) break;
            if (is_plain_name(app) && rest.size() > app.size() && rest.starts_with(app) && rest[app.size()] == '-')
                pid = temp_owner_pid(rest.substr(app.size() + 1));
        }
        // A folder of a launcher still running (this one included) is its own business.
        if (!pid || process_alive(*pid)) continue;
        stale.push_back(temp_root / std::string(name));
    }
    ::closedir(dir);
    // Deleting starts only after the listing is closed, so the folder doesn't change while it is
    // being read.
    for (const fs::path& path : stale) {
        struct stat st {};
        // The temporary folder is shared with other users, and a name alone proves nothing: links,
        // plain files and folders of other owners are skipped.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        remove_quietly(path);
    }
}

void forget_swap_record(const fs::path& install_dir, std::string_view app_id)
{
    if (!check_app_id(app_id)) return;
    ::unlink(record_path(install_dir, app_id).c_str());
}

std::vector<std::string> apps_with_swap_records(const fs::path& install_dir)
{
    std::vector<std::string> apps;
    DIR* dir = ::opendir(install_dir.c_str());
    if (!dir) return apps;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // "." and "-swap" take six characters, so a name needs more than six to hold an id.
        // ".foo-swap" has nine, and the three from position 1 give "foo".
        if (name.size() <= 6 || !name.starts_with('.') || !name.ends_with("-swap")) continue;
        const std::string app(name.substr(1, name.size() - 6));
        if (!check_app_id(app)) continue;
        struct stat st {};
        // Looks the entry up relative to the open folder and without following links, under the
        // same type and owner rules that settle_interrupted_swap applies.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        apps.push_back(app);
    }
    ::closedir(dir);
    // readdir gives entries in no particular order; sorting makes the result repeatable.
    std::sort(apps.begin(), apps.end());
    return apps;
}

bool app_folder_in_use(const fs::path& install_dir, std::string_view app_id)
{
    if (!check_app_id(app_id)) return false;
    return folder_in_use(install_dir / std::string(app_id));
}

util::Result<fs::path> swap_in_new_version(const fs::path& install_dir, std::string_view app_id,
                                           const fs::path& downloaded, const fs::path& temp)
{
    // The empty version means this swap writes no record, so settle_interrupted_swap can't report
    // it later.
    return swap_in_new_version(install_dir, app_id, downloaded, temp, {});
}

util::Result<fs::path> swap_in_new_version(const fs::path& install_dir, std::string_view app_id,
                                           const fs::path& downloaded, const fs::path& temp, std::string_view version)
{
    const std::string app(app_id);
    // Captures by reference, which holds because the function is called only while the swap below
    // is running.
    auto fill = [&](const fs::path& staging) { return find_program(downloaded, temp, staging, app); };
    return swap_in_new_version(install_dir, app_id, fill, version, {});
}

util::Result<fs::path> swap_in_new_version(const fs::path& install_dir, std::string_view app_id,
                                           const FillStaging& fill, std::string_view version,
                                           const BeforeSwap& before_swap)
{
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    if (auto made = mkdirs(install_dir); !made) return std::unexpected(std::move(made.error()));

    const fs::path staging = install_dir / staging_new_name(app_id);
    const fs::path old = install_dir / staging_old_name(app_id);
    // An earlier swap killed between its renames left the only copy of the previous version in
    // the old folder: put it back before the leftovers are cleared.
    (void)recover_interrupted_swap(install_dir, app_id);
    // The staging folder must start empty, or files of an abandoned attempt would end up in the
    // new version. The old folder must be gone because a folder can't be renamed onto one that
    // isn't empty.
    remove_quietly(staging);
    remove_quietly(old);

    auto result = swap_steps(install_dir, app_id, fill, before_swap, staging, old, version);

    // After a successful swap the staging folder has been renamed and there is nothing to remove;
    // after a failure this drops the half-filled one.
    remove_quietly(staging);
    // A game started from the previous folder while the swap ran keeps it until the next start.
    if (!folder_in_use(old)) remove_quietly(old);
    return result;
}

// Gives the folder an uninstall may delete, judged by the text of the paths without touching the
// disk. With "/games" and id "x", "/games/x/bin/run" gives "/games/x", while "/games/xy/run" is
// refused.
util::Result<fs::path> app_dir(const fs::path& program, const fs::path& install_dir, std::string_view app_id)
{
    auto outside = [&] {
        return util::failf("{} isn't in the install dir {}", program.string(), install_dir.string());
    };
    if (unusable(program) || unusable(install_dir) || install_dir.empty()) return outside();
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));

    const fs::path folder = install_dir / std::string(app_id);
    const auto folder_parts = components(folder);
    const auto program_parts = components(program);
    if (program_parts.size() < folder_parts.size() ||
        !std::equal(folder_parts.begin(), folder_parts.end(), program_parts.begin()))
        return outside();
    // The folder must lie exactly one level below the install folder. An id that added two parts,
    // such as "a/b", would leave "/games/a" here, which differs from "/games".
    auto parent_parts = folder_parts;
    parent_parts.pop_back();
    if (parent_parts != components(install_dir)) return outside();
    return folder;
}

util::Status remove_app_dir(const fs::path& program, const fs::path& install_dir, std::string_view app_id)
{
    auto folder = app_dir(program, install_dir, app_id);
    if (!folder) {
        // When the path is refused but no program is there any more, nothing is left to uninstall
        // and the call succeeds.
        if (!exists_no_follow(program)) return {};
        return std::unexpected(std::move(folder.error()));
    }
    forget_swap_record(install_dir, app_id); // an uninstalled app leaves no note of its last swap
    std::error_code ec;
    auto status = fs::symlink_status(*folder, ec);
    // Tested before ec, because symlink_status may set ec for a missing path too, and a folder
    // already gone counts as removed.
    if (status.type() == fs::file_type::not_found) return {};
    if (ec) return std::unexpected(util::error_from(ec).context(fmt::format("reading {}", folder->string())));
    // The status was taken without following links, so a link in place of the folder takes the
    // other branch and only the link goes, not its target.
    if (fs::is_directory(status))
        fs::remove_all(*folder, ec);
    else
        fs::remove(*folder, ec);
    if (ec) return std::unexpected(util::error_from(ec).context(fmt::format("deleting {}", folder->string())));
    return {};
}

} // namespace install
