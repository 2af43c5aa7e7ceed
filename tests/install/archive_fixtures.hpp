/*
 * Writes archives from a list of Entry values, builds byte strings shaped like an installer or an
 * ELF program, and turns a folder into a map that a test can compare with ==. The Entry factories
 * choose the type, and write_archive uses that type to decide which of the other fields count. An
 * archive written to disk can be read back with read_bytes and handed to nsis_installer, which
 * takes bytes and not a path. Failures reported by libarchive or lstat are thrown as
 * std::runtime_error.
 */
#pragma once
// Real archives written by libarchive for the install tests, and helpers to compare folders.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "support/test_support.hpp"

namespace fixture {

namespace fs = std::filesystem;

enum class Format { Zip, TarGz, Tar, SevenZip };

// An aggregate that the factories fill by position, so a new or moved field means changing their
// initializers too.
struct Entry {
    enum class Type { File, Dir, Symlink, Hardlink, CharDevice, BlockDevice, Fifo };
    std::string name;
    std::string data;
    // Permission bits only; the kind of entry comes from type.
    unsigned mode = 0644;
    Type type = Type::File;
    std::string link; // symlink target or hard link source
    unsigned major = 0, minor = 0; // device numbers

    static Entry file(std::string name, std::string data, unsigned mode = 0644)
    {
        return {std::move(name), std::move(data), mode, Type::File, {}, 0, 0};
    }
    static Entry exe(std::string name, std::string data = "#!/bin/true\n") { return file(std::move(name), std::move(data), 0755); }
    static Entry dir(std::string name) { return {std::move(name), {}, 0755, Type::Dir, {}, 0, 0}; }
    static Entry symlink(std::string name, std::string target) { return {std::move(name), {}, 0777, Type::Symlink, std::move(target), 0, 0}; }
    static Entry hardlink(std::string name, std::string source) { return {std::move(name), {}, 0644, Type::Hardlink, std::move(source), 0, 0}; }
    // Pass CharDevice or BlockDevice as the type, since write_archive ignores the numbers for the
    // others.
    static Entry device(std::string name, Type type, unsigned major, unsigned minor) { return {std::move(name), {}, 0666, type, {}, major, minor}; }
    static Entry fifo(std::string name) { return {std::move(name), {}, 0644, Type::Fifo, {}, 0, 0}; }
};

// Errors in libarchive are negative and grow worse downwards, so ARCHIVE_WARN itself still passes
// while ARCHIVE_FAILED and ARCHIVE_FATAL throw. The error string can be null, hence the "?".
inline void check(int r, archive* a, const char* what)
{
    if (r < ARCHIVE_WARN) throw std::runtime_error(std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
}

// The order matters to libarchive: format, filter and options come before opening the file, and an
// entry's header comes before its data.
inline void write_archive(const fs::path& out, Format format, const std::vector<Entry>& entries)
{
    archive* a = archive_write_new();
    switch (format) {
    case Format::Zip: check(archive_write_set_format_zip(a), a, "zip"); break;
    case Format::TarGz:
        check(archive_write_set_format_pax_restricted(a), a, "tar");
        check(archive_write_add_filter_gzip(a), a, "gzip");
        break;
    case Format::Tar: check(archive_write_set_format_pax_restricted(a), a, "tar"); break;
    case Format::SevenZip:
        check(archive_write_set_format_7zip(a), a, "7z");
        check(archive_write_set_format_option(a, "7zip", "compression", "lzma2"), a, "lzma2");
        break;
    }
    check(archive_write_open_filename(a, out.c_str()), a, "open");
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        // A fixed time keeps the entries independent of the clock.
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.type) {
        case Entry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The header carries the size and is written first, so it has to be known before the
            // data.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case Entry::Type::Dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Entry::Type::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.link.c_str());
            break;
        case Entry::Type::Hardlink:
            // A hard link is a regular file entry that names its source and carries no data, hence
            // the size of 0.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.c_str());
            archive_entry_set_size(entry, 0);
            break;
        case Entry::Type::CharDevice:
        case Entry::Type::BlockDevice:
            archive_entry_set_filetype(entry, e.type == Entry::Type::CharDevice ? AE_IFCHR : AE_IFBLK);
            archive_entry_set_rdevmajor(entry, e.major);
            archive_entry_set_rdevminor(entry, e.minor);
            break;
        case Entry::Type::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_entry_set_perm(entry, e.mode);
        check(archive_write_header(a, entry), a, "header");
        // archive_write_data returns a byte count or a negative code; any negative result is
        // passed on as ARCHIVE_FATAL, because check would let a mere warning through.
        if (e.type == Entry::Type::File && !e.data.empty())
            if (archive_write_data(a, e.data.data(), e.data.size()) < 0) check(ARCHIVE_FATAL, a, "data");
        archive_entry_free(entry);
    }
    // Closing writes what belongs at the end, such as a zip's central directory, so it can still
    // fail and is checked.
    check(archive_write_close(a), a, "close");
    archive_write_free(a);
}

inline std::string read_bytes(const fs::path& path) { return test::read_text(path); }

inline void write_bytes(const fs::path& path, const std::string& bytes) { test::write_text(path, bytes); }

// Lowest byte first on any host: 0x12345678 becomes 78 56 34 12.
inline void put_le32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A file shaped like an NSIS installer: an "MZ" stub, the NSIS first header at `header_at`,
// filler, then the 7z archive preceded by its block length (or `block_len` when given).
inline std::string nsis_installer(std::uint64_t header_at, const std::string& seven_zip, std::size_t gap = 3000,
                                  std::optional<std::uint32_t> block_len = std::nullopt)
{
    std::string out = "MZ";
    // Pads with zeros so that the header starts exactly at header_at; a value below 2 would cut
    // into the "MZ".
    out.resize(header_at, '\0');
    put_le32(out, 0); // flags
    out += std::string("\xEF\xBE\xAD\xDE", 4) + "NullsoftInst";
    out.append(gap, 'n');
    // The header takes 4 + 4 + 12 = 20 bytes, so with header_at 512 and a gap of 3000 this length
    // lies at 3532 and the archive starts at 3536. A given block_len can disagree with the real
    // size.
    put_le32(out, block_len.value_or(static_cast<std::uint32_t>(seven_zip.size())));
    out += seven_zip;
    // Makes the file go on after the archive, so the archive's end is not the end of the file.
    out += "trailing installer data";
    return out;
}

// A small 64-bit x86 ELF header: enough to look like an AppImage's runtime.
inline std::string tiny_elf()
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // would become part of \x7f.
    std::string elf("\x7f" "ELF\x02\x01\x01", 7);
    // The length is explicit because the text starts with a zero byte, which would otherwise end
    // it at once.
    elf += std::string("\0AI\x02", 4); // the AppImage type 2 magic in the ELF identification padding
    // Pads up to offset 18, where e_machine lies in an ELF header.
    elf.resize(18, '\0');
    elf += std::string("\x3e\x00", 2); // e_machine x86-64
    // 64 bytes is the full size of a 64-bit ELF header.
    elf.resize(64, '\0');
    return elf;
}

// Every entry below the folder with its kind and contents ("d" for folders, "l:target" for links).
inline std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> out;
    // A missing folder gives an empty map, the same as an empty folder.
    if (!fs::exists(fs::symlink_status(root))) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory follows them, and a link to a folder would
        // be listed as "d".
        if (it->is_symlink())
            out[rel] = "l:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "d";
        else
            out[rel] = read_bytes(it->path());
    }
    return out;
}

inline unsigned mode_of(const fs::path& path)
{
    struct stat st {};
    // lstat looks at a link itself and not at its target.
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path.string());
    // Drops the file type but keeps setuid, setgid and sticky: 0100755 becomes 0755.
    return st.st_mode & 07777;
}

} // namespace fixture
