#pragma once
// Unpacking a build into a folder: ZIP and gzip-compressed tar through libarchive's disk writer,
// and the 7z app archive inside an NSIS installer through our own entry writer. Nothing an
// archive holds may land outside the destination folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace install {

// Chosen by the file's name: ".zip", ".tar.gz" or ".tgz"; anything else is "don't know how to
// unpack {}". Only a regular file is opened (a FIFO or link named like an archive is refused).
// The destination is created when missing. Entries with absolute paths or ".." parts, entries that
// would be written through a link, links that resolve outside the destination, device, FIFO and
// socket entries, and names that are not valid UTF-8 stop the unpack with an error; setuid and
// setgid bits are never restored. Every failed write (a full disk above all) stops it too, and it
// only succeeds once the written files have reached the disk.
// An archive that would unpack to more than 100 times its size plus 200,000,000 bytes, or to more
// than the destination disk has free, is stopped before or while it writes, with a sentence
// saying so. After an error the destination holds whatever was written so far.
util::Status unpack_archive(const std::filesystem::path& file, const std::filesystem::path& dest);

// A build's body as it arrives: fills the buffer and answers the count (fewer only at the end),
// 0 at the end; a failed read ends the body.
using BodyRead = std::function<util::Result<std::size_t>(std::span<char>)>;

// Whether a build of this name can be unpacked while it arrives: a gzip-compressed tar reads
// front to back, while a ZIP's directory sits at its end and other builds are copied whole.
bool unpacks_while_arriving(const std::filesystem::path& name);

// unpack_archive for a .tar.gz read from `read` as it arrives, `length` its announced size: the
// body is received on the calling thread while another unpacks it, and it is read to its end
// even when the archive ends sooner or its unpack fails (but for a full disk), so that a failed
// read (a short body, a wrong digest, a cancel) is what the unpack reports. The written files
// reach the disk before it succeeds, as with unpack_archive.
util::Status unpack_arriving_archive(const BodyRead& read, std::uint64_t length, const std::filesystem::path& dest);

// Unpacks the 7z archive that fills the byte range [offset, offset + size) of the file, with the
// same checks on names, writes and the unpacked size (measured against the range's size).
util::Status unpack_installer_archive(std::uint64_t offset, std::uint64_t size, const std::filesystem::path& file,
                                      const std::filesystem::path& dest);

// One entry as the 7z reader hands it out. The reader never hands out anti-items (the format's
// deletion markers), so the writer only sees folders and files.
struct ArchiveEntry {
    std::string name;
    bool is_dir = false;
};

// One piece of an entry's data at its position in the entry; an empty piece ends the data.
struct DataBlock {
    std::span<const char> bytes;
    std::int64_t offset = 0;
};
using EntryData = std::function<util::Result<DataBlock>()>;

// Writes one 7z entry below the destination: a folder is created, a file is created or
// truncated and filled from the data. An unsafe name gives "unsafe path {}"; a name that is not
// valid UTF-8 is refused, and a full disk gives "the disk is full: {} couldn't be written".
util::Status unpack_7z_entry(const std::filesystem::path& dest, const ArchiveEntry& entry, const EntryData& data);

// The parts of an entry name split at every "/" and "\", empty and "." parts dropped; none when
// a part is ".." or holds ":" or when no part is left.
std::optional<std::vector<std::string>> safe_path_parts(std::string_view name);

} // namespace install
