/*
 * Runs a polling loop on its own thread over the joystick slots and hands results to the UI in two
 * ways: navigation events through a channel, and a snapshot of the pads behind a mutex. A pass
 * rescans if due, sleeps in poll, drains the open devices, adds timed repeats, publishes, then
 * sends the events and asks for a repaint. Slots and navigation state are touched by that thread
 * alone; the handle reaches it through atomics, the command channel and an eventfd. Destroying the
 * handle sets the stop flag and wakes the thread before joining it.
 */
#include "controllers/pad_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "util/fs.hpp"
#include "util/job.hpp"
#include "util/text.hpp"

namespace pad {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Owned jointly by the handle and the thread's closure, so the eventfd and the atomics stay valid
// until both are done, whichever ends first.
struct PadReader::Shared {
    std::atomic<unsigned> connected{0};
    std::atomic<PadFamily> last_family{PadFamily::Xbox};
    std::atomic<bool> live{false};
    std::atomic<bool> stop{false};
    mutable std::mutex mutex; // guards pads only
    std::vector<ConnectedPad> pads;
    int wake = -1; // an eventfd that interrupts the thread's wait when the handle goes

    Shared() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared()
    {
        if (wake >= 0) ::close(wake);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

namespace {

constexpr auto kRescanEvery = std::chrono::seconds(2);
constexpr auto kIdleWait = std::chrono::milliseconds(2000);
constexpr auto kLiveWait = std::chrono::milliseconds(50);

// A one-line attribute of the device (its name, its vendor id).
std::optional<std::string> read_text_file(const fs::path& path)
{
    auto text = util::read_file(path, 65536);
    if (!text) return std::nullopt;
    return std::move(*text);
}

fs::path device_path(const DevicePaths& paths, int slot) { return paths.dev / fmt::format("js{}", slot); }
fs::path sys_path(const DevicePaths& paths, int slot) { return paths.sys / fmt::format("js{}", slot) / "device"; }

FoundPad describe(const DevicePaths& paths, int slot)
{
    const fs::path sys = sys_path(paths, slot);
    std::optional<std::uint16_t> vendor;
    if (auto text = read_text_file(sys / "id" / "vendor")) vendor = parse_vendor(util::trim(*text));
    const auto name = read_text_file(sys / "name");
    const std::string trimmed(name ? util::trim(*name) : std::string_view());
    // The family is judged from the device's own name, before the numbered substitute is put in; a
    // nameless slot 0 becomes "Controller 1".
    FoundPad found{slot, trimmed, pad_family_from_name(vendor, trimmed)};
    if (found.name.empty()) found.name = fmt::format("Controller {}", slot + 1);
    return found;
}

int open_device(const DevicePaths& paths, int slot)
{
    // Non-blocking mode is required: read_slot reads until EAGAIN, and a blocking descriptor would
    // hold up the whole thread there.
    return ::open(device_path(paths, slot).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// The thread's own record of one device slot.
struct Slot {
    int fd = -1;
    ConnectedPad pad;
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0; // unclamped, y positive upward
    int dpad_x = 0, dpad_y = 0;

    bool open() const { return fd >= 0; }
    // Clears the pad snapshot and axis values along with the descriptor, and may be called on a
    // closed slot. Slot has no destructor, so assigning over an open one would leak its
    // descriptor.
    void close()
    {
        if (fd >= 0) ::close(fd);
        *this = Slot{};
    }
};

void set_bit(std::uint32_t& mask, std::uint32_t bit, bool on)
{
    if (on) mask |= bit;
    else mask &= ~bit;
}

// Bit of joystick buttons 0–14 in ConnectedPad::buttons.
constexpr std::uint32_t kButtonBits[15] = {
    held::A,        held::B,         held::X,    held::Y,         held::LeftBumper,
    held::RightBumper, held::Back,   held::Start, held::Guide,    held::LeftStick,
    held::RightStick, held::DpadLeft, held::DpadRight, held::DpadUp, held::DpadDown,
};

// Navigation id of joystick buttons 0–14; −1 for the stick clicks.
constexpr int kButtonIds[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, 11, 12, 9, 10};

void append(std::vector<NavEvent>& out, std::vector<NavEvent> more) { out.insert(out.end(), more.begin(), more.end()); }

class Reader {
public:
    Reader(std::shared_ptr<PadReader::Shared> shared, util::Channel<NavEvent> events,
           util::Channel<PadCommand> commands, util::Repaint gui, ReaderOptions options)
        : shared_(std::move(shared)), events_(std::move(events)), commands_(std::move(commands)), gui_(std::move(gui)),
          paths_(std::move(options.paths)), clock_(std::move(options.clock))
    {
        if (!clock_) clock_ = [] { return Clock::now(); };
    }
    ~Reader()
    {
        for (auto& slot : slots_) slot.close();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void run()
    {
        while (!shared_->stop.load()) {
            Time now = clock_();
            if (!last_scan_ || std::chrono::duration_cast<std::chrono::seconds>(now - *last_scan_) >= kRescanEvery)
                rescan(now);
            while (commands_.try_recv()) {
            } // nothing on this backend can rumble or remap
            wait(now);
            if (shared_->stop.load()) return;
            // The time is read again because the wait may have taken up to two seconds, and
            // repeats and holds are measured against it.
            now = clock_();
            std::vector<NavEvent> out;
            for (auto& slot : slots_)
                if (slot.open()) read_slot(slot, now, out);
            // Repeats come after the input, so a release read in this pass cancels a repeat that
            // fell due during the wait.
            append(out, repeat_events(nav_, now));
            publish();
            for (const auto& event : out)
                if (!events_.send(event)) return; // the UI's end is gone
            if (!out.empty()) gui_.request_repaint();
        }
    }

private:
    void rescan(Time now)
    {
        for (int n = 0; n < kSlots; ++n) {
            Slot& slot = slots_[n];
            if (slot.open()) continue;
            const int fd = open_device(paths_, n);
            if (fd < 0) continue;
            const FoundPad found = describe(paths_, n);
            slot = Slot{};
            slot.fd = fd;
            slot.pad.name = found.name;
            slot.pad.index = static_cast<std::uint64_t>(n);
            slot.pad.family = found.family;
        }
        const auto open = static_cast<unsigned>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.open(); }));
        // exchange returns the previous count, so a repaint is asked for only when the number of
        // open slots differs from the last rescan.
        if (shared_->connected.exchange(open) != open) gui_.request_repaint();
        last_scan_ = now;
    }

    void wait(Time now)
    {
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kIdleWait);
        // A deadline already past becomes 0, since a negative timeout would make poll wait without
        // limit.
        if (auto due = next_deadline(nav_)) wait = std::min(wait, std::max(std::chrono::nanoseconds(0), *due - now));
        if (shared_->live.load()) wait = std::min<std::chrono::nanoseconds>(wait, kLiveWait);
        std::vector<pollfd> fds;
        // poll ignores a negative descriptor, so without an eventfd the thread still runs and
        // notices a stop when its wait ends.
        fds.push_back({shared_->wake, POLLIN, 0});
        for (const auto& slot : slots_)
            if (slot.open()) fds.push_back({slot.fd, POLLIN, 0});
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
        (void)::poll(fds.data(), fds.size(), static_cast<int>(ms));
    }

    void unplug(Slot& slot, std::vector<NavEvent>& out)
    {
        slot.close();
        // Must precede the reset, which clears the last scroll values: the lost pad will send no
        // axis record that brings the scroll back to zero. The navigation state is common to all
        // pads, so the reset also drops directions and combinations held on the others.
        if (nav_.last_scroll_x != 0 || nav_.last_scroll_y != 0) out.push_back(NavEvent{NavCode::Scroll, 0, 0});
        nav_ = PadNavState{};
    }

    void read_slot(Slot& slot, Time now, std::vector<NavEvent>& out)
    {
        for (;;) {
            unsigned char record[8];
            const ssize_t got = ::read(slot.fd, record, sizeof record);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // End of file, a short record or another error, such as the device being gone, closes
            // the slot; a later rescan may open it again.
            if (got != static_cast<ssize_t>(sizeof record)) {
                unplug(slot, out);
                return;
            }
            // A joystick record holds a 4-byte time, a 2-byte value, a type and a number. The
            // value is put together low byte first: 0x01, 0x80 gives 0x8001, which is −32767.
            const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(record[4] | (record[5] << 8)));
            const std::uint8_t type = record[6];
            const std::uint8_t number = record[7];
            if (type == 1) button(slot, number, value, now, out);
            else if (type == 2) axis(slot, number, value, now, out);
            // Other types, the initial-state records (flag 0x80) among them, are ignored.
        }
    }

    void button(Slot& slot, std::uint8_t number, std::int16_t value, Time now, std::vector<NavEvent>& out)
    {
        const bool pressed = value != 0;
        if (pressed) shared_->last_family.store(slot.pad.family);
        // Guards the indexing of both 15-entry tables. It follows the family store, so a press of
        // a higher-numbered button still sets the last family.
        if (number >= 15) return;
        set_bit(slot.pad.buttons, kButtonBits[number], pressed);
        if (kButtonIds[number] >= 0) append(out, button_events(nav_, kButtonIds[number], pressed, now));
    }

    // Turns an axis position of −1, 0 or 1 into button presses and releases; last refers to the
    // slot's own field for that axis. A swing from −1 straight to 1 releases the negative button
    // before pressing the positive one, so the old direction does not stay held.
    void dpad(Slot& slot, int& last, int dir, int negative_id, int positive_id, Time now, std::vector<NavEvent>& out)
    {
        if (dir == last) return;
        if (last != 0) append(out, button_events(nav_, last < 0 ? negative_id : positive_id, false, now));
        if (dir != 0) append(out, button_events(nav_, dir < 0 ? negative_id : positive_id, true, now));
        last = dir;
        (void)slot;
    }

    void axis(Slot& slot, std::uint8_t number, std::int16_t value, Time now, std::vector<NavEvent>& out)
    {
        ConnectedPad& p = slot.pad;
        // −32768 gives slightly less than −1, so the snapshot gets the clamped value while the
        // navigation state takes the unclamped one.
        const float v = static_cast<float>(value) / 32767.0f;
        switch (number) {
        case 0:
            p.left_x = clamp1(v);
            slot.left_x = v;
            append(out, stick_direction(nav_, now, slot.left_x, slot.left_y));
            break;
        case 1:
            p.left_y = -clamp1(v);
            slot.left_y = -v;
            append(out, stick_direction(nav_, now, slot.left_x, slot.left_y));
            break;
        case 2:
        case 5: {
            // Triggers use the full axis range: −32767 gives 0, 0 gives 0.5 and 32767 gives 1. At
            // exactly 0.5 the held bit is still off.
            const float t = (static_cast<float>(value) + 32767.0f) / 65534.0f;
            const float clamped = std::clamp(t, 0.0f, 1.0f);
            if (number == 2) {
                p.left_trigger = clamped;
                nav_.left_trigger = t;
            } else {
                p.right_trigger = clamped;
                nav_.right_trigger = t;
            }
            set_bit(p.buttons, number == 2 ? held::LeftTrigger : held::RightTrigger, clamped > 0.5f);
            append(out, stick_scroll(nav_));
            break;
        }
        case 3:
            p.right_x = clamp1(v);
            slot.right_x = v;
            // Both axes are copied from this slot, as another pad may have written the shared
            // values last; otherwise x of one pad could be paired with y of another.
            nav_.scroll_x = slot.right_x;
            nav_.scroll_y = slot.right_y;
            append(out, stick_scroll(nav_));
            break;
        case 4:
            p.right_y = -clamp1(v);
            slot.right_y = -v;
            nav_.scroll_x = slot.right_x;
            nav_.scroll_y = slot.right_y;
            append(out, stick_scroll(nav_));
            break;
        case 6:
        case 7: {
            // Any non-zero value counts as a full press; negative means up on axis 7 and left on
            // axis 6.
            const int dir = value < 0 ? -1 : value > 0 ? 1 : 0;
            if (number == 7) {
                set_bit(p.buttons, held::DpadUp, dir < 0);
                set_bit(p.buttons, held::DpadDown, dir > 0);
                dpad(slot, slot.dpad_y, dir, button::DpadUp, button::DpadDown, now, out);
            } else {
                set_bit(p.buttons, held::DpadLeft, dir < 0);
                set_bit(p.buttons, held::DpadRight, dir > 0);
                dpad(slot, slot.dpad_x, dir, button::DpadLeft, button::DpadRight, now, out);
            }
            break;
        }
        default: break;
        }
    }

    // Compares a fresh copy with the published one and replaces it on a difference. While live is
    // off, just the set of open slots counts, so stick positions and buttons in the published copy
    // may be old.
    void publish()
    {
        std::vector<ConnectedPad> pads;
        for (const auto& slot : slots_)
            if (slot.open()) pads.push_back(slot.pad);
        const bool live = shared_->live.load();
        bool changed = false;
        {
            std::lock_guard lock(shared_->mutex);
            if (live) {
                changed = pads != shared_->pads;
            } else {
                // The size test must come first: std::equal reads as many elements from the second
                // list as the first one has.
                changed = pads.size() != shared_->pads.size() ||
                          !std::equal(pads.begin(), pads.end(), shared_->pads.begin(),
                                      [](const ConnectedPad& a, const ConnectedPad& b) { return a.index == b.index; });
            }
            if (changed) shared_->pads = std::move(pads);
        }
        if (changed) gui_.request_repaint();
    }

    std::shared_ptr<PadReader::Shared> shared_;
    util::Channel<NavEvent> events_;
    util::Channel<PadCommand> commands_;
    util::Repaint gui_;
    DevicePaths paths_;
    std::function<Time()> clock_;
    std::array<Slot, kSlots> slots_;
    PadNavState nav_;
    std::optional<Time> last_scan_;
};

} // namespace

std::optional<std::uint16_t> parse_vendor(std::string_view text)
{
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Rejects leftovers and overflow: "054c" gives 0x054C, while "12345" does not fit 16 bits and
    // "054c!" leaves a character unread, so both give none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<FoundPad> find_pads(const DevicePaths& paths)
{
    std::vector<FoundPad> found;
    for (int n = 0; n < kSlots; ++n) {
        const int fd = open_device(paths, n);
        if (fd < 0) continue;
        ::close(fd);
        found.push_back(describe(paths, n));
    }
    return found;
}

std::string probe_report(const DevicePaths& paths)
{
    std::string out = fmt::format("pad-probe: pads are read from {} to {}, with names and vendor ids from {}.\n",
                                  device_path(paths, 0).string(), device_path(paths, kSlots - 1).string(),
                                  paths.sys.string());
    const auto pads = find_pads(paths);
    for (const auto& found : pads)
        out += fmt::format("js{}: {} ({})\n", found.slot, found.name, family_word(found.family));
    if (pads.empty()) out += "no pad found\n";
    return out;
}

PadReader start_pad_reader(util::Repaint gui, std::string mapping_text, ReaderOptions options)
{
    PadReader reader;
    reader.shared_ = std::make_shared<PadReader::Shared>();
    reader.jobs_ = std::make_unique<util::JobSet>();
    // The closure holds its own copies of the shared pointer and the channels and does not refer
    // to the handle, which may be moved while the thread runs.
    reader.jobs_->start("gamepads", [shared = reader.shared_, events = reader.events_, commands = reader.commands_,
                                     gui = std::move(gui), mappings = std::move(mapping_text),
                                     options = std::move(options)]() mutable {
        ::pthread_setname_np(::pthread_self(), "gamepads");
        const std::string kept = std::move(mappings); // nothing here can remap a joystick device
        // The temporary Reader lives until run returns; its destructor then closes the devices on
        // this thread.
        Reader(shared, events, commands, gui, std::move(options)).run();
    });
    return reader;
}

PadReader::PadReader(PadReader&&) noexcept = default;
PadReader& PadReader::operator=(PadReader&& other) noexcept
{
    if (this != &other) {
        // Takes the present thread into a local handle, whose destructor stops and joins it at the
        // end of this block. The self-assignment test keeps a reader from stopping its own thread.
        PadReader old(std::move(*this));
        events_ = std::move(other.events_);
        commands_ = std::move(other.commands_);
        shared_ = std::move(other.shared_);
        jobs_ = std::move(other.jobs_);
    }
    return *this;
}

PadReader::~PadReader()
{
    if (!shared_) return;
    // Set before the wake-up, so the thread finds it at the check after poll. Nothing reads the
    // eventfd, so once written it stays readable and no later poll can sleep past the stop.
    shared_->stop.store(true);
    events_.close();
    const std::uint64_t one = 1;
    if (shared_->wake >= 0) (void)!::write(shared_->wake, &one, sizeof one);
    if (jobs_) jobs_->stop_and_join(util::JobSet::exit_grace);
}

std::vector<ConnectedPad> PadReader::connected_pads() const
{
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->pads;
}

unsigned PadReader::connected() const { return shared_ ? shared_->connected.load() : 0; }

PadFamily PadReader::last_family() const { return shared_ ? shared_->last_family.load() : PadFamily::Xbox; }

void PadReader::set_live(bool live) const
{
    // The thread is not woken for this: it picks the change up at its next pass, at most one idle
    // wait later.
    if (shared_) shared_->live.store(live);
}

void PadReader::set_mappings(std::string text) const { send(command::Mappings{std::move(text)}); }

void PadReader::send(PadCommand command) const { (void)commands_.send(std::move(command)); }

void request_rumble(const PadReader* reader, std::uint64_t pad, float strength)
{
    if (!reader) return;
    // std::clamp would pass NaN through, so NaN is turned into 0 first. A strength of 1.5 gives
    // strong 1 and weak 0.7.
    const float strong = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
    reader->send(command::Rumble{pad, strong, 0.7f * strong, 450});
}

} // namespace pad
