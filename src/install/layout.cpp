#include "install/layout.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "install/program.hpp"
#include "util/fs.hpp"

namespace install {

namespace fs = std::filesystem;

namespace {

std::atomic<SwapHook> swap_hook{nullptr};

void reached(SwapPoint point)
{
    if (auto hook = swap_hook.load()) hook(point);
}

bool exists_no_follow(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The path's parts with empty and "." parts dropped; an absolute path starts with "/".
std::vector<std::string> components(const fs::path& path)
{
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

util::Result<fs::path> swap_steps(const fs::path& install_dir, std::string_view app_id, const fs::path& downloaded,
                                  const fs::path& temp, const fs::path& staging, const fs::path& old)
{
    if (auto made = mkdirs(staging); !made) return std::unexpected(std::move(made.error()));
    auto program = find_program(downloaded, temp, staging, app_id);
    if (!program) return std::unexpected(std::move(program.error()));
    const fs::path relative = program->lexically_relative(staging);
    reached(SwapPoint::Unpacked);

    const fs::path final_dir = install_dir / std::string(app_id);
    std::error_code ec;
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
        if (exists_no_follow(old)) fs::rename(old, final_dir, ignored);
        return std::unexpected(std::move(error));
    }
    reached(SwapPoint::NewMovedIn);
    return relative.empty() || relative == "." ? final_dir : final_dir / relative;
}

} // namespace

void set_swap_hook(SwapHook hook) { swap_hook.store(hook); }

util::Result<bool> recover_interrupted_swap(const fs::path& install_dir, std::string_view app_id)
{
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    const fs::path final_dir = install_dir / std::string(app_id);
    const fs::path old = install_dir / staging_old_name(app_id);
    std::error_code ec;
    if (exists_no_follow(final_dir) || !fs::is_directory(fs::symlink_status(old, ec))) return false;
    fs::rename(old, final_dir, ec);
    if (ec) return std::unexpected(util::error_from(ec).context("restoring the previous version"));
    return true;
}

util::Result<fs::path> swap_in_new_version(const fs::path& install_dir, std::string_view app_id,
                                           const fs::path& downloaded, const fs::path& temp)
{
    if (auto ok = check_app_id(app_id); !ok) return std::unexpected(std::move(ok.error()));
    if (auto made = mkdirs(install_dir); !made) return std::unexpected(std::move(made.error()));

    const fs::path staging = install_dir / staging_new_name(app_id);
    const fs::path old = install_dir / staging_old_name(app_id);
    // An earlier swap killed between its renames left the only copy of the previous version in
    // the old folder: put it back before the leftovers are cleared.
    (void)recover_interrupted_swap(install_dir, app_id);
    remove_quietly(staging);
    remove_quietly(old);

    auto result = swap_steps(install_dir, app_id, downloaded, temp, staging, old);

    remove_quietly(staging);
    remove_quietly(old);
    return result;
}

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
    auto parent_parts = folder_parts;
    parent_parts.pop_back();
    if (parent_parts != components(install_dir)) return outside();
    return folder;
}

util::Status remove_app_dir(const fs::path& program, const fs::path& install_dir, std::string_view app_id)
{
    auto folder = app_dir(program, install_dir, app_id);
    if (!folder) {
        if (!exists_no_follow(program)) return {};
        return std::unexpected(std::move(folder.error()));
    }
    std::error_code ec;
    auto status = fs::symlink_status(*folder, ec);
    if (status.type() == fs::file_type::not_found) return {};
    if (ec) return std::unexpected(util::error_from(ec).context(fmt::format("reading {}", folder->string())));
    if (fs::is_directory(status))
        fs::remove_all(*folder, ec);
    else
        fs::remove(*folder, ec);
    if (ec) return std::unexpected(util::error_from(ec).context(fmt::format("deleting {}", folder->string())));
    return {};
}

} // namespace install
