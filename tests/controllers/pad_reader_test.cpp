#include "controllers/pad_reader.hpp"

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/counting_repaint.hpp"
#include "support/test_support.hpp"

namespace pad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Joystick devices as FIFOs under a temporary /dev/input and /sys/class/input. A test writes
// real 8-byte joystick records into a device; closing its writer is unplugging the pad.
class FakeDevices {
public:
    FakeDevices()
    {
        fs::create_directories(paths.dev);
        fs::create_directories(paths.sys);
    }
    ~FakeDevices()
    {
        for (int fd : writers_)
            if (fd >= 0) ::close(fd);
    }
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    void plug(int n, const std::optional<std::string>& name, const std::optional<std::string>& vendor = {})
    {
        const fs::path device = paths.sys / ("js" + std::to_string(n)) / "device";
        fs::create_directories(device / "id");
        if (name) test::write_text(device / "name", *name);
        if (vendor) test::write_text(device / "id" / "vendor", *vendor);
        const fs::path fifo = paths.dev / ("js" + std::to_string(n));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write, so the open never waits for the reader and the device stays "plugged"
        // while no record is written.
        writers_[n] = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writers_[n], 0);
    }

    void unplug(int n)
    {
        ::close(writers_[n]);
        writers_[n] = -1;
        fs::remove(paths.dev / ("js" + std::to_string(n)));
        fs::remove_all(paths.sys / ("js" + std::to_string(n)));
    }

    void record(int n, std::uint8_t type, std::uint8_t number, std::int16_t value)
    {
        js_event e{};
        e.time = 1234;
        e.value = value;
        e.type = type;
        e.number = number;
        static_assert(sizeof e == 8);
        ASSERT_EQ(::write(writers_[n], &e, sizeof e), static_cast<ssize_t>(sizeof e));
    }
    void button(int n, std::uint8_t number, bool pressed) { record(n, JS_EVENT_BUTTON, number, pressed ? 1 : 0); }
    void axis(int n, std::uint8_t number, std::int16_t value) { record(n, JS_EVENT_AXIS, number, value); }

    test::TempDir dir;
    DevicePaths paths{dir / "dev/input", dir / "sys/class/input"};

private:
    int writers_[kSlots] = {-1, -1, -1, -1};
};

// A monotonic clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(100'000);
    std::shared_ptr<std::atomic<std::int64_t>> reads = std::make_shared<std::atomic<std::int64_t>>(0);
    // When the reader last read it, by the real monotonic clock.
    std::shared_ptr<std::atomic<std::chrono::steady_clock::time_point>> read_at =
        std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>();
    std::function<Time()> fn() const
    {
        return [ms = ms, reads = reads, read_at = read_at] {
            read_at->store(std::chrono::steady_clock::now());
            reads->fetch_add(1);
            return Time{} + std::chrono::milliseconds(ms->load());
        };
    }
    void advance(std::chrono::milliseconds by) { ms->fetch_add(by.count()); }
};

template <class F>
// The limit only catches what never happens: a loaded 2-core machine can take seconds to run
// the reader's thread.
bool eventually(F done, std::chrono::milliseconds limit = 30000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

NavEvent moved(Dir d) { return {NavCode::Move, static_cast<std::int8_t>(d), 0}; }
NavEvent code(NavCode c) { return {c, 0, 0}; }

struct Rig {
    FakeDevices devices;
    ManualClock clock;
    test::CountingRepaint gui;
    std::optional<PadReader> reader;

    void start(bool live)
    {
        reader.emplace(start_pad_reader(gui, "", ReaderOptions{devices.paths, clock.fn()}));
        reader->set_live(live);
    }
    // The next `count` events, waiting for them; then checks that no more arrive for a while.
    std::vector<NavEvent> take(std::size_t count)
    {
        std::vector<NavEvent> got;
        eventually([&] {
            while (auto e = reader->try_event()) got.push_back(*e);
            return got.size() >= count;
        });
        std::this_thread::sleep_for(120ms); // a few live passes
        while (auto e = reader->try_event()) got.push_back(*e);
        return got;
    }
};

TEST(PadReader, NamesFamiliesButtonsAndInitialRecords)
{
    Rig rig;
    rig.devices.plug(0, "  Wireless Controller\n", "054c\n");
    rig.devices.plug(3, "\n");
    rig.devices.plug(1, std::nullopt, "+057e");
    rig.start(true);
    ASSERT_TRUE(eventually([&] { return rig.reader->connected_pads().size() == 3; }));
    EXPECT_EQ(rig.reader->connected(), 3u);
    const auto pads = rig.reader->connected_pads();
    EXPECT_EQ(pads[0].name, "Wireless Controller");
    EXPECT_EQ(pads[0].family, PadFamily::PlayStation);
    EXPECT_EQ(pads[1].name, "Controller 2");
    EXPECT_EQ(pads[1].family, PadFamily::Nintendo);
    EXPECT_EQ(pads[2].name, "Controller 4");
    EXPECT_EQ(pads[2].index, 3u);
    EXPECT_EQ(pads[2].guid, (std::array<std::uint8_t, 16>{}));
    EXPECT_GT(rig.gui.repaint_requests(), 0u);

    // The state records sent right after opening move nothing and set no bits.
    rig.devices.record(0, JS_EVENT_BUTTON | JS_EVENT_INIT, 0, 1);
    rig.devices.record(0, JS_EVENT_AXIS | JS_EVENT_INIT, 0, 32767);
    EXPECT_TRUE(rig.take(0).empty());
    EXPECT_EQ(rig.reader->connected_pads()[0].buttons, 0u);

    rig.devices.button(0, 0, true);
    rig.devices.button(0, 13, true); // d-pad up as a button
    EXPECT_EQ(rig.take(2), (std::vector<NavEvent>{code(NavCode::Activate), moved(Dir::Up)}));
    EXPECT_EQ(rig.reader->connected_pads()[0].buttons, held::A | held::DpadUp);
    EXPECT_EQ(rig.reader->last_family(), PadFamily::PlayStation);

    // Stick clicks and buttons past 14: no navigation; the latter sets no bit but the family.
    rig.devices.button(0, 0, false);
    rig.devices.button(0, 13, false);
    rig.devices.button(3, 9, true);
    rig.devices.button(3, 20, true);
    EXPECT_TRUE(rig.take(0).empty());
    EXPECT_EQ(rig.reader->connected_pads()[2].buttons, held::LeftStick);
    EXPECT_EQ(rig.reader->last_family(), PadFamily::Xbox);

    // Triggers and the sticks as published (y positive upward).
    rig.devices.axis(0, 2, 32767);
    rig.devices.axis(0, 1, -32767);
    rig.take(2);
    ASSERT_TRUE(eventually([&] { return rig.reader->connected_pads()[0].left_y == 1.0f; }));
    const ConnectedPad first = rig.reader->connected_pads()[0];
    EXPECT_EQ(first.left_trigger, 1.0f);
    EXPECT_EQ(first.buttons, held::LeftTrigger);
}

TEST(PadReader, RepeatAndHoldOnTheInjectedClock)
{
    Rig rig;
    rig.devices.plug(0, "Pad");
    rig.start(true);
    ASSERT_TRUE(eventually([&] { return rig.reader->connected() == 1; }));

    rig.devices.axis(0, 7, -32767); // the d-pad as a hat: up
    EXPECT_EQ(rig.take(1), std::vector<NavEvent>{moved(Dir::Up)});
    rig.clock.advance(379ms);
    EXPECT_TRUE(rig.take(0).empty());
    rig.clock.advance(1ms);
    EXPECT_EQ(rig.take(1), std::vector<NavEvent>{moved(Dir::Up)});
    rig.clock.advance(95ms);
    EXPECT_EQ(rig.take(1), std::vector<NavEvent>{moved(Dir::Up)});
    rig.devices.axis(0, 7, 0);
    EXPECT_TRUE(rig.take(0).empty());
    rig.clock.advance(1000ms);
    EXPECT_TRUE(rig.take(0).empty());

    rig.devices.button(0, 7, true);
    rig.devices.button(0, 6, true);
    EXPECT_EQ(rig.take(1), std::vector<NavEvent>{code(NavCode::BackStart)});
    rig.clock.advance(999ms);
    EXPECT_TRUE(rig.take(0).empty());
    rig.clock.advance(1ms);
    EXPECT_EQ(rig.take(1), std::vector<NavEvent>{code(NavCode::BackStartHeld)});
    rig.devices.button(0, 6, false);
    rig.devices.button(0, 7, false);
    EXPECT_TRUE(rig.take(0).empty());
}

TEST(PadReader, UnplugResetsNavigationAndRescansFindTheSlotAgain)
{
    Rig rig;
    rig.devices.plug(0, "Pad");
    rig.devices.plug(1, "Other");
    rig.start(true);
    ASSERT_TRUE(eventually([&] { return rig.reader->connected_pads().size() == 2; }));

    rig.devices.axis(0, 0, 32767); // left stick right
    rig.devices.axis(0, 3, 32767); // right stick right: scrolling
    EXPECT_EQ(rig.take(2), (std::vector<NavEvent>{moved(Dir::Right), NavEvent{NavCode::Scroll, 100, 0}}));

    rig.devices.unplug(0);
    EXPECT_EQ(rig.take(1), (std::vector<NavEvent>{NavEvent{NavCode::Scroll, 0, 0}}));
    ASSERT_TRUE(eventually([&] { return rig.reader->connected_pads().size() == 1; }));
    EXPECT_EQ(rig.reader->connected_pads()[0].name, "Other");
    EXPECT_EQ(rig.reader->connected(), 2u) << "the count waits for the next rescan";
    rig.clock.advance(1000ms);
    rig.devices.button(1, 1, true); // a pass at the new time: the repeat of the gone pad is over
    EXPECT_EQ(rig.take(1), std::vector<NavEvent>{code(NavCode::Back)});

    rig.clock.advance(1000ms); // two whole seconds since the last rescan
    rig.devices.button(1, 1, false);
    ASSERT_TRUE(eventually([&] { return rig.reader->connected() == 1; }));

    rig.devices.plug(0, "Pad again");
    rig.clock.advance(2000ms);
    rig.devices.button(1, 1, false);
    ASSERT_TRUE(eventually([&] { return rig.reader->connected() == 2 && rig.reader->connected_pads().size() == 2; }));
    EXPECT_EQ(rig.reader->connected_pads()[0].name, "Pad again");
    EXPECT_EQ(rig.reader->connected_pads()[0].left_x, 0.0f);
}

TEST(PadReader, SleepsWhileNothingHappensAndStopsAtOnce)
{
    for (bool with_pad : {false, true}) {
        Rig rig;
        if (with_pad) rig.devices.plug(0, "Pad");
        rig.start(false);
        ASSERT_TRUE(eventually([&] { return rig.clock.reads->load() >= 1; }));
        std::this_thread::sleep_for(300ms);
        // One pass reads the clock twice; a busy loop would read it thousands of times.
        EXPECT_LE(rig.clock.reads->load(), 2) << with_pad;
        EXPECT_EQ(rig.reader->connected(), with_pad ? 1u : 0u);
        rig.reader->set_mappings("line");
        request_rumble(&*rig.reader, 0, 1.4f); // taken and dropped
        // Idle, the reader sleeps 2 s after reading the clock: a stop that did not wake it could
        // end no sooner than 2 s after the latest read, however fast the machine. Woken, it ends
        // well before that, however busy the machine.
        const auto last_read = rig.clock.read_at->load();
        rig.reader.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - last_read, 2000ms) << with_pad;
    }
    request_rumble(nullptr, 0, 1.0f); // without a reader: nothing
}

TEST(PadDevices, VendorTextsAndFoundPads)
{
    const std::pair<std::string, std::optional<std::uint16_t>> vendors[] = {
        {"054c", 0x054C}, {"+57E", 0x057E}, {"", std::nullopt}, {"0x54c", std::nullopt},
        {"10000", std::nullopt}, {"-1", std::nullopt}, {"zz", std::nullopt},
    };
    for (const auto& [text, want] : vendors) EXPECT_EQ(parse_vendor(text), want) << text;

    FakeDevices devices;
    EXPECT_TRUE(find_pads(devices.paths).empty());
    devices.plug(2, "Pro Controller");
    const auto found = find_pads(devices.paths);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].slot, 2);
    EXPECT_EQ(found[0].name, "Pro Controller");
    EXPECT_EQ(found[0].family, PadFamily::Nintendo);
    devices.plug(0, "", "045e");
    EXPECT_EQ(probe_report(devices.paths),
              fmt::format("pad-probe: pads are read from {0}/js0 to {0}/js3, with names and vendor ids from {1}.\n"
                          "js0: Controller 1 (xbox)\njs2: Pro Controller (nintendo)\n",
                          devices.paths.dev.string(), devices.paths.sys.string()));
    EXPECT_TRUE(probe_report(DevicePaths{devices.dir / "none", devices.dir / "none"}).ends_with(".\nno pad found\n"));
}

} // namespace
} // namespace pad
