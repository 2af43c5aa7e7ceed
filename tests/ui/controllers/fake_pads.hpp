#pragma once
// Joystick devices as FIFOs under a temporary /dev/input and /sys/class/input, standing in for
// /dev/input/jsN: a test writes real 8-byte joystick records; closing a writer unplugs the pad.

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "controllers/pad_reader.hpp"
#include "support/test_support.hpp"

namespace test {

class FakePads {
public:
    FakePads()
    {
        std::filesystem::create_directories(paths.dev);
        std::filesystem::create_directories(paths.sys);
    }
    ~FakePads()
    {
        for (int fd : writers_)
            if (fd >= 0) ::close(fd);
    }
    FakePads(const FakePads&) = delete;
    FakePads& operator=(const FakePads&) = delete;

    void plug(int n, const std::string& name, const std::string& vendor = "045e")
    {
        const auto device = paths.sys / ("js" + std::to_string(n)) / "device";
        std::filesystem::create_directories(device / "id");
        write_text(device / "name", name);
        write_text(device / "id" / "vendor", vendor);
        const auto fifo = paths.dev / ("js" + std::to_string(n));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        writers_[n] = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writers_[n], 0);
    }

    void record(int n, std::uint8_t type, std::uint8_t number, std::int16_t value)
    {
        js_event e{};
        e.time = 1;
        e.value = value;
        e.type = type;
        e.number = number;
        ASSERT_EQ(::write(writers_[n], &e, sizeof e), static_cast<ssize_t>(sizeof e));
    }
    void button(int n, std::uint8_t number, bool pressed) { record(n, JS_EVENT_BUTTON, number, pressed ? 1 : 0); }
    void axis(int n, std::uint8_t number, std::int16_t value) { record(n, JS_EVENT_AXIS, number, value); }

    // A reader on these devices, polling fast.
    pad::PadReader reader() const
    {
        pad::PadReader r = pad::start_pad_reader({}, "", pad::ReaderOptions{paths, {}});
        r.set_live(true);
        return r;
    }

    TempDir dir;
    pad::DevicePaths paths{dir / "dev/input", dir / "sys/class/input"};

private:
    int writers_[pad::kSlots] = {-1, -1, -1, -1};
};

// Waits until `done` holds. The limit only catches what never happens: a loaded 2-core machine
// can take seconds to run the reader's thread.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace test
