/*
 * Gives a depth run a folder that lives as long as its TempFolder object, and creates and reads
 * files without following links. The process id and clock go into the folder's name, and
 * install::make_private_temp_dir makes it.
 */
#include "depthgen/temp.hpp"


#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "install/files.hpp"
#include "util/fs.hpp"

namespace depthgen {

namespace fs = std::filesystem;

std::string temp_prefix()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    return fmt::format("ovra-depth-{}-{}", static_cast<long>(::getpid()), ns);
}

util::Result<TempFolder> TempFolder::create() { return create(temp_prefix()); }

util::Result<TempFolder> TempFolder::create(std::string_view prefix)
{
    auto made = install::make_private_temp_dir(prefix);
    if (!made) return std::unexpected(std::move(made.error()));
    return TempFolder(std::move(*made));
}

TempFolder::~TempFolder()
{
    // The move constructor clears the source's path, so a moved-from object removes nothing and
    // the folder goes once, with its last owner.
    if (!path_.empty()) install::remove_quietly(path_);
}

util::Status write_new_file(const fs::path& path, std::string_view bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // errno is read at once, before another call can overwrite it.
    if (fd < 0) return util::fail_errno(errno);
    return util::write_to_end(fd, bytes);
}

util::Result<std::string> read_own_file(const fs::path& path)
{
    return util::read_file(path, util::default_read_cap, util::Links::Refuse);
}

} // namespace depthgen
