/*
 * Turns a download into a program inside the staging folder and answers its path. The file name
 * decides the route: an installer has its app archive unpacked, a plain .exe or AppImage is
 * copied, and anything else is unpacked as an archive. If an unpacked archive holds no program but
 * does hold another archive, that one replaces the staging folder's contents and takes the same
 * route again, up to a fixed depth. Among several programs, pick_program chooses by rank. Both
 * entry points check the app id before the shared helpers use it.
 */
#include "install/program.hpp"

#include <array>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "install/nsis.hpp"
#include "install/unpack.hpp"
#include "platform/platform.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace install {

namespace fs = std::filesystem;

namespace {

// An archive that only ever holds another archive (or itself) must not send us round for ever.
constexpr int max_nesting = 8;

// Matched anywhere in a lower-cased file name, so "unins000.exe" and "crashpad_handler" are both
// passed over, even when the rest of the name fits the app id.
constexpr std::array<std::string_view, 6> skip_words{"unins", "crash", "redist", "setup", "helper", "elevate"};

std::string lowered_name(const fs::path& path) { return util::to_lower(util::to_valid_utf8(path.filename().native())); }

// The first nested archive, breadth first; hidden entries and macOS app bundles are not searched.
std::optional<fs::path> find_nested_archive(const fs::path& root)
{
    // A whole level is searched before any deeper one, so a shallower archive wins. Within a level
    // the order is that of the directory listing, and a folder that can't be read is passed over.
    std::vector<fs::path> level{root};
    while (!level.empty()) {
        std::vector<fs::path> next;
        for (const auto& dir : level) {
            std::error_code ec;
            fs::directory_iterator it(dir, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const fs::path& path = it->path();
                if (path.filename().native().starts_with('.')) continue;
                std::error_code sec;
                auto status = it->symlink_status(sec);
                // Only a real file is an archive: a link, FIFO or device named like one is not opened.
                if (auto suffix = platform::build_suffix(lowered_path(path)); suffix && !sec && fs::is_regular_file(status))
                    if (*suffix == ".zip" || *suffix == ".tar.gz" || *suffix == ".tgz") return path;
                if (!sec && fs::is_directory(status) && !util::ascii_iequals(path.extension().native(), ".app"))
                    next.push_back(path);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// Declared ahead because this and program_in_unpacked call each other, once for each archive
// inside an archive.
util::Result<fs::path> find_program_at(const fs::path& file, const fs::path& temp, const fs::path& staging,
                                       std::string_view app_id, int nesting);

// The program of an archive unpacked into the staging folder, or of the archive it holds.
util::Result<fs::path> program_in_unpacked(const fs::path& staging, const fs::path& temp, std::string_view app_id,
                                           int nesting);

util::Result<fs::path> find_program_at(const fs::path& file, const fs::path& temp, const fs::path& staging,
                                       std::string_view app_id, int nesting)
{
    const std::string name = lowered_path(file);
    if (name.size() >= 4) {
        const bool exe = name.ends_with(".exe");
        if (exe) {
            auto scan = find_nsis_app_archive(file);
            if (!scan) return std::unexpected(std::move(scan.error()));
            switch (scan->kind) {
            case NsisScan::Kind::AppArchive: {
                // Only the slice that the scan found is unpacked; the installer itself is never
                // run.
                if (auto unpacked = unpack_installer_archive(scan->offset, scan->size, file, staging); !unpacked)
                    return std::unexpected(std::move(unpacked.error()));
                // Installer mode goes by the .exe suffix alone and ignores execute bits. A miss
                // ends the search here, without looking for a nested archive.
                if (auto program = pick_program(staging, app_id, ProgramSearch::Installer)) return *program;
                return util::fail("no .exe found in the installer's app archive");
            }
            case NsisScan::Kind::NoAppArchive:
                return util::failf("{} is an installer the launcher can't unpack. Publish the app as a .zip "
                                   "(electron-builder: the `zip` target for Windows) instead",
                                   file.filename().string());
            // An ordinary .exe leaves the switch and is copied below as the program itself.
            case NsisScan::Kind::NotInstaller: break;
            }
        }
        if (exe || (name.size() >= 9 && name.ends_with(".appimage"))) {
            // Named after the app id, not the download, so "game" gives "game.exe" whatever the
            // file was called. The id has been checked as a plain name, which keeps the copy
            // inside the staging folder.
            fs::path copy = staging / fmt::format("{}.{}", app_id, exe ? "exe" : "AppImage");
            if (auto copied = copy_file_to_disk(file, copy); !copied) return std::unexpected(std::move(copied.error()));
            if (auto made = make_executable(copy); !made) return std::unexpected(std::move(made.error()));
            return copy;
        }
    }

    if (auto unpacked = unpack_archive(file, staging); !unpacked) return std::unexpected(std::move(unpacked.error()));
    return program_in_unpacked(staging, temp, app_id, nesting);
}

util::Result<fs::path> program_in_unpacked(const fs::path& staging, const fs::path& temp, std::string_view app_id,
                                           int nesting)
{
    // A program found here wins over any archive lying beside it.
    if (auto program = pick_program(staging, app_id, ProgramSearch::General)) return *program;

    auto nested = find_nested_archive(staging);
    if (!nested) return util::failf("no {} found in the download", "program");
    // The first download has nesting 0, so eight inner archives may be opened in turn and a ninth
    // is refused.
    if (nesting >= max_nesting)
        return util::failf("the download holds archives nested more than {} deep", max_nesting);

    // The inner archive moves out before the staging folder is emptied for its contents.
    fs::path nested_dir = temp / "nested";
    fs::path moved = nested_dir / nested->filename();
    std::error_code ec;
    fs::create_directories(nested_dir, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    if (auto m = move_path(*nested, moved); !m) return std::unexpected(std::move(m.error()));
    // Whatever else the outer archive held goes too, so only the inner archive's files remain to
    // be installed.
    fs::remove_all(staging, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    fs::create_directories(staging, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    // `nested_dir` becomes the next round's scratch folder, so each level gets its own:
    // temp/nested, then temp/nested/nested. Archives with the same name at different levels don't
    // collide.
    return find_program_at(moved, nested_dir, staging, app_id, nesting + 1);
}

} // namespace

util::Result<fs::path> find_program(const fs::path& file, const fs::path& temp, const fs::path& staging,
                                    std::string_view app_id)
{
    // Checked once here, since the helpers build a file name from the id without checking it
    // again.
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    return find_program_at(file, temp, staging, app_id, 0);
}

util::Result<fs::path> find_unpacked_program(const fs::path& staging, const fs::path& temp, std::string_view app_id)
{
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    return program_in_unpacked(staging, temp, app_id, 0);
}

std::optional<fs::path> pick_program(const fs::path& root, std::string_view app_id, ProgramSearch mode)
{
    const std::string key = name_key(app_id);
    using Rank = std::tuple<int, std::size_t, std::size_t>; // (key mismatch, depth, name length)
    // Tuples compare from left to right and the smallest wins. For the id "my-game", "bin/My
    // Game.exe" ranks (0, 1, 11) and beats "tool.exe" at the top with (1, 0, 8): a fitting name
    // counts for more than a shallow place.
    std::optional<std::pair<Rank, fs::path>> best;
    std::vector<std::pair<fs::path, std::size_t>> stack{{root, 0}};

    while (!stack.empty()) {
        auto [dir, depth] = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string lname = lowered_name(it->path());
            if (lname.starts_with('.')) continue;
            std::error_code sec;
            const auto status = it->symlink_status(sec);
            // Links are neither followed nor chosen, so the walk can't leave `root` through one or
            // go round in a loop.
            if (sec || fs::is_symlink(status)) continue;
            if (fs::is_directory(status)) {
                stack.emplace_back(it->path(), depth + 1);
                continue;
            }
            bool skip = false;
            // Folders were handled above, so these words rule out files only; a program inside a
            // "setup" folder can still be picked.
            for (auto word : skip_words) skip = skip || lname.find(word) != std::string::npos;
            if (skip) continue;

            bool candidate = false;
            if (mode == ProgramSearch::Installer) {
                candidate = lname.size() >= 4 && lname.ends_with(".exe");
            } else if (lname.size() >= 9 && lname.ends_with(".appimage")) {
                candidate = true;
            } else {
                const bool executable = (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                                 fs::perms::others_exec)) != fs::perms::none;
                // ".so" is looked for anywhere in the name, so versioned libraries such as
                // "libx.so.1" are ruled out as well.
                candidate = fs::is_regular_file(status) && executable && lname.find(".so") == std::string::npos &&
                            !lname.ends_with(".sh") && !lname.ends_with(".py");
            }
            if (!candidate) continue;

            // Only the part before the first dot is compared: "my-game.x86_64" gives "mygame" and
            // fits the id "my-game", but "my-game-1.2.exe" gives "mygame1" and doesn't.
            const int mismatch = name_key(std::string_view(lname).substr(0, lname.find('.'))) == key ? 0 : 1;
            Rank rank{mismatch, depth, lname.size()};
            // The strict comparison keeps the first of two equal ranks, so a tie depends on the
            // order of the walk.
            if (!best || rank < best->first) best.emplace(rank, it->path());
        }
    }
    if (!best) return std::nullopt;
    return best->second;
}

util::Status make_executable(const fs::path& path)
{
    std::error_code ec;
    // Replaces the whole mode rather than adding execute bits, so the result doesn't depend on
    // what the file had before.
    fs::permissions(path, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    return {};
}

} // namespace install
