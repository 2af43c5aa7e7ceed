/*
 * Locates the 7z archive inside an NSIS installer by reading the file, without running it or
 * unpacking anything. Two searches share one open file: the first looks for the installer header
 * at 512-byte steps, the second looks for 7z signatures from that header on, in overlapping
 * windows. A signature alone proves nothing, so a hit counts only after is_app_archive has checked
 * its checksum and lengths.
 */
#include "install/nsis.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "install/files.hpp"

namespace install {

namespace {

constexpr std::uint64_t mib = 1 << 20;
constexpr std::size_t header_read = mib + 20;
// Longer than the 1 MiB step, so a signature starting on the last byte of a window is still read
// whole.
constexpr std::size_t payload_read = mib + 6;
constexpr std::uint64_t header_chunks = 16;
constexpr std::uint64_t last_header_pos = mib - 512;

constexpr unsigned char nsis_magic[16] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                          's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr unsigned char sevenzip_signature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};

// Owns the descriptor and closes it on every return path; a copy would close it twice.
struct File {
    int fd = -1;
    ~File()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Reads until `size` bytes or the end of the file.
util::Result<std::size_t> read_at(int fd, unsigned char* out, std::size_t size, std::uint64_t at)
{
    // pread may return less than asked, so this loops; a count below `size` therefore means the
    // end of the file, which the callers rely on.
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(at + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift, because a promoted int could overflow at 24 bits.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// The 36 bytes from c - 4: the NSIS block length, then the 7z signature header.
bool is_app_archive(const unsigned char* b, std::uint64_t c, std::uint64_t file_len, std::uint64_t& total)
{
    auto block_len = static_cast<std::int32_t>(le32(b));
    if (block_len < 0) return false; // high bit set: a compressed NSIS block, not the raw archive
    if (b[10] != 0) return false;    // major format version
    std::uint32_t start_crc = le32(b + 12);
    std::uint64_t next_offset = le64(b + 16);
    std::uint64_t next_size = le64(b + 24);
    // The checksum covers the 20 bytes holding the next header's offset, size and own CRC, so
    // these are verified before they are used.
    if (crc32({b + 16, 20}) != start_crc) return false;
    // Keeps the sum below from wrapping round to a small, plausible total.
    if (next_offset > UINT64_MAX - 32 || next_size > UINT64_MAX - 32 - next_offset) return false;
    total = 32 + next_offset + next_size;
    // The archive must fill its NSIS block exactly: offset 1000 and size 200 give 32 + 1000 + 200
    // = 1232, so the block length must be 1232 too.
    if (total != static_cast<std::uint64_t>(block_len)) return false;
    // The first test keeps the subtraction from wrapping.
    return c <= file_len && total <= file_len - c;
}

} // namespace

std::uint32_t crc32(std::span<const unsigned char> bytes)
{
    // Built once, on the first call; each entry is the CRC step for one byte value. Empty input
    // gives 0.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

util::Result<NsisScan> find_nsis_app_archive(const std::filesystem::path& path)
{
    File file;
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    file.fd = *opened;

    std::vector<unsigned char> buffer(header_read);
    std::optional<std::uint64_t> header;
    for (std::uint64_t i = 0; i < header_chunks && !header; ++i) {
        std::uint64_t chunk = i * mib;
        auto n = read_at(file.fd, buffer.data(), header_read, chunk);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n < 20) return NsisScan{};
        // The magic follows a 4-byte field, so `p` marks the start of the header, not of the
        // magic.
        for (std::uint64_t p = 0; p + 20 <= *n && p <= last_header_pos; p += 512) {
            if (std::memcmp(buffer.data() + p + 4, nsis_magic, sizeof nsis_magic) == 0) {
                header = chunk + p;
                break;
            }
        }
        // A short read is the end of the file, so no later chunk can hold a header.
        if (!header && *n < header_read) return NsisScan{};
    }
    if (!header) return NsisScan{};

    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return util::fail_errno(errno);
    const auto file_len = static_cast<std::uint64_t>(st.st_size);
    const NsisScan no_archive{NsisScan::Kind::NoAppArchive};
    if (*header >= file_len) return no_archive;

    buffer.resize(payload_read);
    for (std::uint64_t off = *header;;) {
        auto n = read_at(file.fd, buffer.data(), payload_read, off);
        if (!n) return std::unexpected(std::move(n.error()));
        // Too short for a signature, and `*n - 5` below would wrap for fewer than 5 bytes.
        if (*n < 6) return no_archive;
        const std::size_t limit = std::min<std::size_t>(*n - 5, mib);
        const unsigned char* base = buffer.data();
        std::vector<std::uint64_t> candidates;
        for (std::size_t j = 0; j < limit;) {
            const void* hit = ::memmem(base + j, limit - j + 5, sevenzip_signature, sizeof sevenzip_signature);
            if (!hit) break;
            auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - base);
            if (at >= limit) break;
            candidates.push_back(off + at);
            // Moves on by one byte only, so a false hit can't hide a real signature just after it.
            j = at + 1;
        }
        for (std::uint64_t c : candidates) {
            if (c < 4) continue;
            unsigned char head[36];
            auto got = read_at(file.fd, head, sizeof head, c - 4);
            if (!got) return std::unexpected(std::move(got.error()));
            // Too close to the end of the file to hold a whole signature header.
            if (*got < sizeof head) continue;
            std::uint64_t total = 0;
            if (is_app_archive(head, c, file_len, total)) return NsisScan{NsisScan::Kind::AppArchive, c, total};
        }
        if (*n < payload_read) return no_archive;
        off += mib;
        if (off >= file_len) return no_archive;
    }
}

} // namespace install
