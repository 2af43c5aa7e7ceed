#pragma once
// What the application object's tests share: the record folder of the fake programs on PATH
// (tests/bin), read back as the argument lists each start received.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace app_test {

// One start of a fake program: its name, its arguments and its environment entries.
struct Started {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

// PATH leads to the fake programs and every start is recorded under the folder.
class FakePrograms {
public:
    explicit FakePrograms(const std::filesystem::path& folder)
        : log_(folder), log_env_("OVRA_FAKE_LOG", folder.string()),
          path_("PATH", test::fake_bin_dir().string() + ":/usr/bin:/bin")
    {}

    std::vector<Started> starts() const
    {
        std::vector<Started> out;
        std::error_code error;
        if (!std::filesystem::exists(log_, error)) return out;
        for (const auto& entry : std::filesystem::directory_iterator(log_)) {
            if (entry.path().filename().string().starts_with(".")) continue; // still being written
            Started started;
            std::string text = test::read_text(entry.path());
            std::size_t at = 0;
            while (at < text.size()) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                std::string line = text.substr(at, end - at);
                at = end + 1;
                if (line.starts_with("program ")) started.program = line.substr(8);
                else if (line.starts_with("arg ")) started.args.push_back(line.substr(4));
                else if (line.starts_with("env ")) started.env.push_back(line.substr(4));
            }
            out.push_back(std::move(started));
        }
        return out;
    }

    // Waits (polling, at most 10 s) until at least `count` starts were recorded.
    std::vector<Started> wait_for(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto found = starts();
        while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            found = starts();
        }
        return found;
    }

private:
    std::filesystem::path log_;
    test::ScopedEnv log_env_;
    test::ScopedEnv path_;
};

} // namespace app_test
