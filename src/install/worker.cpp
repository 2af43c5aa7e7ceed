/*
 * Runs one install or one uninstall on the calling thread and turns its outcome, thrown exceptions
 * included, into a report callback. An install takes one of two paths: a build that can be
 * unpacked on arrival takes the app's lock first and fills the staging folder from the network,
 * while others are downloaded to a temporary folder before the lock is taken. Both paths end in
 * swap_in_new_version and share the flag swap_began, which decides whether a cancel still silences
 * the result. Cleanup order matters: lock and temporary folder are gone before the install's last
 * report goes out.
 */
#include "install/worker.hpp"

#include <exception>
#include <optional>

#include "install/busy.hpp"
#include "install/files.hpp"
#include "install/layout.hpp"
#include "install/names.hpp"
#include "install/program.hpp"
#include "install/unpack.hpp"

namespace install {

namespace fs = std::filesystem;

namespace {

// This wording is what identifies a cancel: is_cancelled compares it with an error's root cause,
// so a download that stops on the cancel flag has to fail with exactly this text.
constexpr const char* cancelled_text = "download cancelled";

// Removes the job's temporary folder however the job ends.
struct TempFolder {
    // Empty until the folder exists and again once the job has removed it itself, so the
    // destructor then does nothing.
    std::optional<fs::path> path;
    ~TempFolder()
    {
        if (path) remove_quietly(*path);
    }
};

} // namespace

util::Error cancelled() { return util::Error(cancelled_text); }

// Compares the root cause rather than the whole message, so context added on the way up doesn't
// hide a cancel.
bool is_cancelled(const util::Error& error) { return error.root_cause() == cancelled_text; }

void run_install_job(const InstallRequest& request, const DownloadBuild& download, const std::atomic<bool>& cancel,
                     const InstallReports& reports, const OpenBuild& open)
{
    // Both flags are captured by reference below. Once swap_began is true the install folder may
    // change, so the outcome has to be reported even if the user cancels.
    bool swap_began = false;
    bool stopped = false;
    // Before the swap a set cancel flag wins over any result: a download that fails with a network
    // error just as the user cancels counts as stopped, and `finished` isn't called.
    auto finish = [&](util::Result<fs::path> result) {
        if (!swap_began && ((!result && is_cancelled(result.error())) || cancel.load())) {
            stopped = true;
            return;
        }
        if (reports.finished) reports.finished(std::move(result));
    };
    // Sent after every scope of the job (temporary folder, lock) has been left.
    struct CancelReport {
        // Declared outside the try block, so it is destroyed after the locals in there; it reads
        // `stopped` through a reference and thus sees what finish decided.
        const bool& stopped;
        const InstallReports& reports;
        ~CancelReport()
        {
            if (stopped && reports.cancelled) {
                // An exception leaving a destructor would end the process, so one thrown by the
                // callback is dropped.
                try {
                    reports.cancelled();
                } catch (...) {
                }
            }
        }
    } cancel_report{stopped, reports};
    try {
        // Both strings go on to form folder and file names, so they are checked before anything is
        // created.
        if (auto ok = check_app_id(request.app_id); !ok) return finish(std::unexpected(std::move(ok.error())));
        if (auto ok = check_file_name(request.file_name); !ok) return finish(std::unexpected(std::move(ok.error())));

        TempFolder temp;
        auto made = make_private_temp_dir(next_install_temp_prefix(request.app_id));
        if (!made) return finish(std::unexpected(std::move(made.error().context("creating a temporary folder"))));
        temp.path = *made;

        const fs::path file = *temp.path / request.file_name;
        if (open && unpacks_while_arriving(request.file_name)) {
            // The staging folder in the install folder fills while the build arrives.
            auto lock = lock_app(request.app_id);
            // Waiting for the lock can take long, so the flag is read again before any request is
            // made.
            if (cancel.load()) return finish(std::unexpected(cancelled()));
            auto fill = [&](const fs::path& staging) -> util::Result<fs::path> {
                // The request starts here, with the lock held and the staging folder at hand, not
                // when the job starts.
                auto body = open();
                if (!body) return std::unexpected(std::move(body.error()));
                if (!body->length) {
                    // Without its size the archive-bomb guard has nothing to measure against.
                    if (auto saved = body->save(file); !saved) return std::unexpected(std::move(saved.error()));
                    return find_program(file, *temp.path, staging, request.app_id);
                }
                if (auto unpacked = unpack_arriving_archive(body->read, *body->length, staging); !unpacked)
                    return std::unexpected(std::move(unpacked.error()));
                return find_unpacked_program(staging, *temp.path, request.app_id);
            };
            // The download ends with the fill: until then a cancel stops the job unreported.
            auto before_swap = [&]() -> util::Status {
                // The last point where a cancel counts. swap_began is set before the `installing`
                // report, so a cancel raised during that callback no longer hides the outcome.
                if (cancel.load()) return std::unexpected(cancelled());
                swap_began = true;
                if (reports.installing) reports.installing();
                return {};
            };
            auto result = swap_in_new_version(request.install_dir, request.app_id, fill, request.version, before_swap);
            // Released and cleaned up by hand so that neither the lock nor the folder is left when
            // `finished` runs.
            lock.release();
            remove_quietly(*temp.path);
            temp.path.reset();
            return finish(std::move(result));
        }
        // Runs without the lock, so a long download doesn't hold up other work on the same app.
        if (auto got = download(file); !got) return finish(std::unexpected(std::move(got.error())));

        auto lock = lock_app(request.app_id);
        if (cancel.load()) return finish(std::unexpected(cancelled()));
        swap_began = true;
        if (reports.installing) reports.installing();
        auto result = swap_in_new_version(request.install_dir, request.app_id, file, *temp.path, request.version);
        lock.release();
        remove_quietly(*temp.path);
        temp.path.reset();
        finish(std::move(result));
    } catch (const std::exception& e) {
        // Goes through finish as well: an exception before the swap stays silent if the job was
        // cancelled, one after it is reported.
        finish(util::fail(e.what()));
    } catch (...) {
        finish(util::fail("the install failed"));
    }
}

// The lock belongs to the try block, so when an exception is reported it has already been given
// back, unlike on the normal path.
void run_uninstall_job(const fs::path& install_dir, const std::string& app_id, const fs::path& installed_program,
                       const std::function<void(util::Status)>& finished)
{
    try {
        auto lock = lock_app(app_id);
        auto result = remove_app_dir(installed_program, install_dir, app_id);
        if (finished) finished(std::move(result));
    } catch (const std::exception& e) {
        if (finished) finished(util::fail(e.what()));
    } catch (...) {
        if (finished) finished(util::fail("the uninstall failed"));
    }
}

} // namespace install
