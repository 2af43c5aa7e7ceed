// ovra-bench-unpack [work folder]: writes a 1 GiB ZIP and the same files as a .tar.gz, then
// unpacks each with the launcher's unpack and with `bsdtar -xf`, best of three runs each, and
// prints the time ratio. The work folder (default: a fresh one in the system temporary folder)
// needs about 4 GiB; everything the benchmark writes is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "install/files.hpp"
#include "install/unpack.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t total_bytes = 1ull << 30;

// Deterministic contents with the mix a game build has: incompressible media, text-like data
// and long runs, so the decoder, not the disk, sets the pace as it would for real builds.
struct Generator {
    // The state must not be zero, because the shifts and xors in next() turn zero into zero and
    // every draw after it would be zero too. A nonzero state stays nonzero, and the fixed seed
    // gives the same files on each run.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Works in blocks of 64 KiB, and one draw per block picks its kind. The last block is cut to
    // the size: 100000 bytes make one block of 65536 and one of 34464.
    void fill(std::string& out, std::size_t size)
    {
        out.resize(size);
        for (std::size_t block = 0; block < size; block += 65536) {
            std::size_t end = std::min(size, block + 65536);
            switch (next() % 3) {
            case 0: // media: random bytes
                for (std::size_t i = block; i < end; i += 8) {
                    std::uint64_t v = next();
                    // One draw supplies eight bytes, lowest first. The i + k test matters when the
                    // size is no multiple of eight: with 1027 bytes the last step starts at 1024
                    // and writes three.
                    for (std::size_t k = 0; k < 8 && i + k < end; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
                }
                break;
            case 1: // text-like: a small alphabet
                for (std::size_t i = block; i < end; i += 16) {
                    std::uint64_t v = next();
                    // Each four bits of the draw index one of the literal's 16 characters, so one
                    // draw yields 16 bytes and the index never reaches the closing NUL.
                    for (std::size_t k = 0; k < 16 && i + k < end; ++k) out[i + k] = "etaoin shrdlu\n{}"[(v >> (4 * k)) & 15];
                }
                break;
            default: // runs
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(block), out.begin() + static_cast<std::ptrdiff_t>(end),
                          static_cast<char>(next()));
            }
        }
    }
};

// Does not return, so the code after a failed check can use the result. Its status 1 differs from
// the 2 that main returns for a missed target.
void die(const std::string& what)
{
    std::fprintf(stderr, "ovra-bench-unpack: %s\n", what.c_str());
    std::exit(1);
}

void write_archives(const fs::path& zip, const fs::path& targz)
{
    archive* z = archive_write_new();
    archive_write_set_format_zip(z);
    archive* t = archive_write_new();
    archive_write_set_format_pax_restricted(t);
    archive_write_add_filter_gzip(t);
    if (archive_write_open_filename(z, zip.c_str()) != ARCHIVE_OK) die(archive_error_string(z));
    if (archive_write_open_filename(t, targz.c_str()) != ARCHIVE_OK) die(archive_error_string(t));

    Generator gen;
    std::string data;
    std::uint64_t written = 0;
    int n = 0;
    // Fills the buffer once and writes it to both archives, so the ZIP and the tar.gz hold
    // identical names, modes and contents and their times describe the same work.
    auto add = [&](const std::string& name, std::size_t size, unsigned mode) {
        gen.fill(data, size);
        for (archive* a : {z, t}) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, name.c_str());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, mode);
            // The size has to be known before the header is written, since the tar header that
            // precedes the data carries it.
            archive_entry_set_size(e, static_cast<la_int64_t>(size));
            archive_entry_set_mtime(e, 1700000000, 0);
            if (archive_write_header(a, e) != ARCHIVE_OK) die(archive_error_string(a));
            if (archive_write_data(a, data.data(), data.size()) < 0) die(archive_error_string(a));
            archive_entry_free(e);
        }
        written += size;
    };
    // Many small files first (per-file cost), then large assets up to the total.
    for (; n < 3000; ++n) add(fmt::format("Game/data/small/{:03}/f{}.json", n % 100, n), 1024 + gen.next() % 15360, 0644);
    add("Game/game.x86_64", 48u << 20, 0755);
    while (written < total_bytes) {
        // Between 1 MiB and just under 25 MiB, cut to what is left so that the contents add up to
        // exactly total_bytes: with 5 MiB to go, a draw of 9 MiB writes 5.
        std::size_t size = std::min<std::uint64_t>((1u << 20) + gen.next() % (24u << 20), total_bytes - written);
        add(fmt::format("Game/assets/pack{:04}.pak", n++), size, 0644);
    }
    for (archive* a : {z, t}) {
        // Closing still writes data, such as the ZIP's central directory and the end of the gzip
        // stream, so it can fail even after every entry succeeded.
        if (archive_write_close(a) != ARCHIVE_OK) die(archive_error_string(a));
        archive_write_free(a);
    }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double run_ours(const fs::path& file, const fs::path& dest)
{
    auto start = Clock::now();
    auto done = install::unpack_archive(file, dest);
    // The clock is read before the result is examined, so error handling stays out of the time.
    double s = seconds_since(start);
    if (!done) die("unpack: " + done.error().to_string());
    return s;
}

double run_bsdtar(const fs::path& file, const fs::path& dest)
{
    // bsdtar's -C needs a folder that exists. It is made before the clock starts.
    fs::create_directories(dest);
    std::vector<std::string> args{"bsdtar", "-xf", file.string(), "-C", dest.string()};
    std::vector<char*> argv;
    // argv only points into the strings of args, so args must stay alive and unchanged until the
    // child has been spawned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The time covers starting the process and waiting for its exit, as well as the unpacking
    // itself.
    auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "bsdtar", nullptr, nullptr, argv.data(), environ) != 0)
        die("bsdtar can't be started (install libarchive-tools)");
    int status = 0;
    ::waitpid(pid, &status, 0);
    double s = seconds_since(start);
    // A child ended by a signal has no exit status, so WIFEXITED is asked first and such a run
    // counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("bsdtar failed");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path work;
    if (argc > 1) {
        auto made = install::make_private_temp_dir((fs::path(argv[1]) / "ovra-bench-unpack").string());
        if (!made) die(made.error().to_string());
        // The work folder is the one make_private_temp_dir returns, not argv[1] itself, because
        // everything in it is deleted at the end.
        work = *made;
    } else {
        auto made = install::make_private_temp_dir("ovra-bench-unpack");
        if (!made) die(made.error().to_string());
        work = *made;
    }
    const fs::path zip = work / "bench.zip";
    const fs::path targz = work / "bench.tar.gz";
    std::printf("writing 1 GiB of files as %s and %s\n", zip.c_str(), targz.c_str());
    auto start = Clock::now();
    write_archives(zip, targz);
    std::printf("  done in %.1f s (zip %.0f MiB, tar.gz %.0f MiB)\n", seconds_since(start),
                fs::file_size(zip) / 1048576.0, fs::file_size(targz) / 1048576.0);

    bool within = true;
    for (const auto& file : {zip, targz}) {
        // Larger than any real run, so the first round's time replaces it.
        double best_ours = 1e9, best_bsdtar = 1e9;
        for (int round = 0; round < 3; ++round) {
            // The two programs take turns within a round, so a machine that slows down over time
            // affects both rather than only the one measured last.
            for (int which = 0; which < 2; ++which) {
                const fs::path dest = work / "out";
                // Each run starts without the previous output, so neither program has to replace
                // existing files. The removal is outside the timed part.
                fs::remove_all(dest);
                ::sync(); // the previous run's writes must not land in this run's time
                double s = which == 0 ? run_ours(file, dest) : run_bsdtar(file, dest);
                ::sync();
                (which == 0 ? best_ours : best_bsdtar) = std::min(which == 0 ? best_ours : best_bsdtar, s);
            }
        }
        double ratio = best_ours / best_bsdtar;
        // One miss is remembered across both formats: 2.1 s against 2.0 s gives 1.05 and passes,
        // while 2.4 s against 2.0 s gives 1.2 and makes the exit status 2.
        within = within && ratio <= 1.1;
        std::printf("%-8s launcher %.2f s  bsdtar %.2f s  ratio %.3f (target <= 1.1)\n",
                    file.extension() == ".zip" ? "zip" : "tar.gz", best_ours, best_bsdtar, ratio);
    }
    std::error_code ec;
    // The error_code form does not throw on a file system error, so a failed cleanup leaves the
    // benchmark's result as it is.
    fs::remove_all(work, ec);
    return within ? 0 : 2;
}
