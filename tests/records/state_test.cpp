/*
 * Checks the launcher's state file from text to disk: what State::serialize writes, what
 * State::parse accepts, and how loading and saving treat the file. parse is the strict reading and
 * can refuse a whole document over one bad value. load_from then keeps what can still be read,
 * puts a copy of the original beside the file and writes the rest back. A filled-in state with its
 * exact text and a table with one row per field tie writing and reading together, so a new field
 * belongs in both. Other tests cover atomic writes, play history, version queries and the data
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include <fmt/format.h>

#include "json/json.hpp"
#include "records/state.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::Interval;
using launcher::State;

// installed is written even when it is empty, because the strict reading refuses a file without
// it.
const std::string default_text = "{\n  \"installed\": {}\n}";

// Gives each top-level field a value that makes it appear in the file. full_text below is the
// exact form this state is written in, so the two have to change together.
State full_state()
{
    State s;
    s.installed["game"] = {"1.2", "/opt/g/game"};
    s.hide_presence = true;
    s.hide_friend_popups = true;
    s.pinned["game"] = "1.1";
    s.announced["game"] = "1.2";
    s.playtime["game"] = {3600, 1700000000};
    // An interval is held as start and end but written as start and length: {100, 150} becomes
    // 100+50 and {200, 230} becomes 200+30.
    s.history["game"] = {{100, 150}, {200, 230}};
    s.pending_sessions.push_back({"0b7c3a2e-8d1f-4e6a-9c5b-2f4d6e8a0b1c", "game", 100, 150});
    // The pair is written as a list of two elements, the text first and then the number.
    s.whats_new = whatsnew::Seen{"2026.11.10-224110", std::pair<std::string, std::uint32_t>{"2026.11.10-224110", 2}};
    // Given as b, a but held in a set, so the file lists a before b. In the same way the polls 5
    // and 2 below are written as 2 and 5.
    s.favorites = {"b", "a"};
    s.friends_open = true;
    s.dnd.invites_through = false;
    s.dnd.manual = dnd::Manual::on(1700003600);
    s.unused_days = 30;
    s.store_sort = discover::StoreSort::TopRated;
    s.patch_notes_seen["game"] = "1.2";
    // Zero is not the default here: an unset volume leaves the key out, while 0 is written.
    s.ui_volume = 0;
    s.ui_muted = true;
    s.hq.post = social::PostMark{10, 3};
    s.hq.polls = {5, 2};
    // Has to be written as 0.2, not as 0.20000000298, which is what 0.2f becomes when it is
    // widened to a double.
    s.input.deadzone = 0.2f;
    s.input.swap_confirm = false;
    s.input.glyphs = controllers::GlyphStyle::Nintendo;
    s.input.mappings = {"030000005e0400008e02000010010000,X360 Controller,a:b0"};
    // Sets one value for this app, so its object in the file holds rumble alone. The general input
    // object is different: it writes its own rumble of 1.0 although that is the default.
    s.input.per_app["game"].rumble = 0.5f;
    return s;
}

// Compared character by character, so it fixes the order of the keys, the indent and the form of
// the numbers as well as the values.
const std::string full_text = R"({
  "installed": {
    "game": {
      "version": "1.2",
      "path": "/opt/g/game"
    }
  },
  "hide_presence": true,
  "hide_friend_popups": true,
  "pinned": {
    "game": "1.1"
  },
  "announced": {
    "game": "1.2"
  },
  "playtime": {
    "game": {
      "total_secs": 3600,
      "last_played": 1700000000
    }
  },
  "history": {
    "game": "100+50 200+30"
  },
  "pending_sessions": [
    {
      "id": "0b7c3a2e-8d1f-4e6a-9c5b-2f4d6e8a0b1c",
      "app": "game",
      "started_at": 100,
      "ended_at": 150
    }
  ],
  "whats_new": {
    "version": "2026.11.10-224110",
    "missed": [
      "2026.11.10-224110",
      2
    ]
  },
  "favorites": [
    "a",
    "b"
  ],
  "friends_open": true,
  "dnd": {
    "auto": true,
    "invites_through": false,
    "manual": {
      "on": {
        "until": 1700003600
      }
    }
  },
  "unused_days": 30,
  "store_sort": "top_rated",
  "patch_notes_seen": {
    "game": "1.2"
  },
  "ui_volume": 0,
  "ui_muted": true,
  "hq": {
    "post": {
      "published_at": 10,
      "id": 3
    },
    "polls": [
      2,
      5
    ]
  },
  "input": {
    "deadzone": 0.2,
    "rumble": 1.0,
    "swap_confirm": false,
    "glyphs": "nintendo",
    "mappings": [
      "030000005e0400008e02000010010000,X360 Controller,a:b0"
    ],
    "per_app": {
      "game": {
        "rumble": 0.5
      }
    }
  }
})";

// Serializing can fail, for instance on a path that is not UTF-8. The failure is recorded here and
// an empty string returned, so callers can compare the result without checking it first.
std::string written(const State& s)
{
    auto text = s.serialize();
    EXPECT_TRUE(text) << text.error().to_string();
    return text ? *text : std::string();
}

std::vector<fs::path> bad_copies(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("state.json.bad-")) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Writing ------------------------------------------------------------------------------

TEST(StateWrite, DefaultStateIsThreeLinesWithoutFinalNewline)
{
    EXPECT_EQ(written(State{}), default_text);
}

TEST(StateWrite, FullStateKeepsKeyOrderAndReadsBackEqual)
{
    const State s = full_state();
    EXPECT_EQ(written(s), full_text);
    // Parses the expected text, not the text just written, so that a mistake made alike by writer
    // and reader can't cancel itself out.
    auto back = State::parse(full_text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, s);
}

TEST(StateWrite, FieldsAtTheirDefaultsAreLeftOut)
{
    struct Case {
        const char* what;
        // A lambda without captures converts to this plain function pointer; one with captures
        // would not compile here.
        void (*change)(State&);
        std::string expected; // the text after "installed"
    };
    // dnd is left out only when all of it is at its defaults; one changed part brings all three
    // into the file. input is finer: even when it is written, swap_confirm and mappings stay out
    // at their defaults. An app without intervals adds nothing to history, while an empty override
    // in per_app is still written as an empty object.
    const Case cases[] = {
        {"hide_presence false", [](State& s) { s.hide_presence = false; }, ""},
        {"hide_presence true", [](State& s) { s.hide_presence = true; }, ",\n  \"hide_presence\": true"},
        {"dnd at defaults", [](State& s) { s.dnd = dnd::Settings{}; }, ""},
        {"dnd auto off", [](State& s) { s.dnd.automatic = false; },
         ",\n  \"dnd\": {\n    \"auto\": false,\n    \"invites_through\": true,\n    \"manual\": \"unset\"\n  }"},
        {"dnd off", [](State& s) { s.dnd.manual = dnd::Manual::off(); },
         ",\n  \"dnd\": {\n    \"auto\": true,\n    \"invites_through\": true,\n    \"manual\": \"off\"\n  }"},
        {"dnd on without end", [](State& s) { s.dnd.manual = dnd::Manual::on(std::nullopt); },
         ",\n  \"dnd\": {\n    \"auto\": true,\n    \"invites_through\": true,\n    \"manual\": {\n      \"on\": {\n"
         "        \"until\": null\n      }\n    }\n  }"},
        {"unused_days none", [](State& s) { s.unused_days.reset(); }, ""},
        {"unused_days 30", [](State& s) { s.unused_days = 30; }, ",\n  \"unused_days\": 30"},
        {"ui_volume 0", [](State& s) { s.ui_volume = 0; }, ",\n  \"ui_volume\": 0"},
        {"store_sort name", [](State& s) { s.store_sort = discover::StoreSort::Name; }, ",\n  \"store_sort\": \"name\""},
        {"history of an app without intervals", [](State& s) { s.history["a"] = {}; }, ""},
        {"hq with neither mark", [](State& s) { s.hq = social::Seen{}; }, ""},
        {"input at defaults", [](State& s) { s.input = controllers::InputPrefs{}; }, ""},
        {"input with an empty override", [](State& s) { s.input.per_app["g"] = {}; },
         ",\n  \"input\": {\n    \"deadzone\": 0.15,\n    \"rumble\": 1.0,\n    \"glyphs\": \"auto\",\n"
         "    \"per_app\": {\n      \"g\": {}\n    }\n  }"},
        {"what's new without missed", [](State& s) { s.whats_new = whatsnew::Seen{"1", std::nullopt}; },
         ",\n  \"whats_new\": {\n    \"version\": \"1\"\n  }"},
    };
    for (const auto& c : cases) {
        State s;
        c.change(s);
        // The expected text goes between the installed line and the closing brace, so a case
        // brings its own leading comma and newline. An empty one stands for the file of a default
        // state.
        EXPECT_EQ(written(s), "{\n  \"installed\": {}" + c.expected + "\n}") << c.what;
    }
}

TEST(StateWrite, APathThatIsNotUtf8WritesNothingAndKeepsTheOldFile)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    // There has to be an old file first, so the failed save below has something it could damage.
    ASSERT_TRUE(State{}.save_to(file));
    State s;
    // The byte 0xff can't occur in UTF-8, which JSON text has to be, so this path has no valid
    // form in the file.
    s.installed["game"] = {"1", fs::path(std::string("/opt/\xff/game"))};
    EXPECT_FALSE(s.serialize());
    EXPECT_FALSE(s.save_to(file));
    EXPECT_EQ(test::read_text(file), default_text);
    EXPECT_FALSE(fs::exists(dir / "state.json.tmp"));
}

TEST(WriteAtomic, WritesThroughTheTemporaryFile)
{
    test::TempDir dir;
    // The suffix follows the whole name, extension included, and the folder stays the same. That
    // matters because a rename can't move a file from one file system to another.
    EXPECT_EQ(launcher::temp_path(dir / "state.json"), dir / "state.json.tmp");
    EXPECT_EQ(launcher::temp_path(dir / "app.json"), dir / "app.json.tmp");
    ASSERT_TRUE(launcher::write_atomic(dir / "state.json", "one"));
    // This second write meets an existing file and has to replace it.
    ASSERT_TRUE(launcher::write_atomic(dir / "state.json", "two"));
    EXPECT_EQ(test::read_text(dir / "state.json"), "two");
    EXPECT_FALSE(fs::exists(dir / "state.json.tmp"));
}

TEST(WriteAtomic, AFailedRenameLeavesTheTargetAndNoTemporaryFile)
{
    test::TempDir dir;
    const fs::path target = dir / "state.json";
    // A file can't be renamed over a folder, so the text can be written to the temporary file and
    // the failure comes at the last step.
    fs::create_directories(target / "inside");
    auto result = launcher::write_atomic(target, "{}");
    EXPECT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_FALSE(fs::exists(dir / "state.json.tmp"));
}

// On a full disk the temporary file is created but can't be filled: it goes, the old file stays,
// and a save once there is room again works as usual.
TEST(WriteAtomic, AFullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    test::TempDir dir;
    // A file system of its own with 256 KiB (256 << 10 is 262144 bytes), so that filling it up
    // leaves the rest of the machine alone. Where it can't be set up the test is skipped, not
    // failed.
    test::PrivateTmpfs disk(dir.path(), 256 << 10);
    if (!disk.why_not().empty()) GTEST_SKIP() << "no private tmpfs: " << disk.why_not();
    const fs::path target = dir / "state.json";
    ASSERT_TRUE(launcher::write_atomic(target, "old"));
    disk.fill();
    // 64 KiB, far more than is left after fill().
    auto result = launcher::write_atomic(target, std::string(64 << 10, 'x'));
    ASSERT_FALSE(result);
    // The message names the temporary file and not the target, since that is the file that could
    // not be written.
    EXPECT_EQ(result.error().to_string(),
              "writing " + (dir / "state.json.tmp").string() + ": No space left on device (os error 28)");
    EXPECT_EQ(test::read_text(target), "old");
    EXPECT_FALSE(fs::exists(dir / "state.json.tmp"));
    disk.free();
    ASSERT_TRUE(launcher::write_atomic(target, "new"));
    EXPECT_EQ(test::read_text(target), "new");
}

// ---- Reading ------------------------------------------------------------------------------

TEST(StateRead, RulesOfTheFile)
{
    struct Case {
        std::string text;
        bool readable;
    };
    // An unknown key is skipped, but its value still has to be valid JSON. A known key given twice
    // is refused, both at the top and inside dnd and input. null passes for ui_volume and
    // whats_new but not for hide_presence. Numbers are held to their range and form: 255 is the
    // last volume accepted, 4294967296 is one more than 32 bits can hold, and 3.0 is not taken as
    // a whole number. Unusable history tokens are dropped without refusing the file.
    const Case cases[] = {
        {R"({"installed": {}})", true},
        {" \t\r\n{\"installed\": {}} \n", true},
        {R"({"installed": {}} x)", false},
        {R"([])", false},
        {R"({"hide_presence": true, "pinned": {}, "ui_muted": true})", false}, // installed missing
        {R"({"installed": {}, "future": {"any": [1, 2.5, null]}})", true},
        {R"({"installed": {}, "future": {"any": [1, }})", false},
        {R"({"installed": {}, "installed": {}})", false},
        {R"({"installed": {"g": {"version": "1"}}})", false}, // path missing
        {R"({"installed": {}, "ui_volume": 300})", false},
        {R"({"installed": {}, "ui_volume": 255})", true},
        {R"({"installed": {}, "ui_volume": null})", true},
        {R"({"installed": {}, "unused_days": 3.0})", false},
        {R"({"installed": {}, "unused_days": 4294967296})", false},
        {R"({"installed": {}, "hide_presence": null})", false},
        {R"({"installed": {}, "hide_presence": 1})", false},
        {R"({"installed": {}, "whats_new": null})", true},
        {R"({"installed": {}, "whats_new": {"missed": ["1", 2]}})", false},
        {R"({"installed": {}, "playtime": {"g": {"total_secs": -1, "last_played": 0}}})", false},
        {R"({"installed": {}, "history": {"g": 5}})", false},
        {R"({"installed": {}, "history": {"g": "abc 1+0"}})", true},
        {R"({"installed": {}, "favorites": ["a", 1]})", false},
        {R"({"installed": {}, "dnd": {"manual": "on"}})", false},
        {R"({"installed": {}, "dnd": {"manual": "later"}})", false},
        {R"({"installed": {}, "dnd": [false, true]})", true},
        {R"({"installed": {}, "dnd": {"auto": true, "auto": true}})", false},
        {R"({"installed": {}, "store_sort": {"odd": [1]}})", true},
        {R"({"installed": {}, "hq": {"post": {"published_at": 1}}})", false},
        {R"({"installed": {}, "hq": {"post": null, "polls": [3, 3]}})", true},
        {R"({"installed": {}, "input": {"glyphs": "sega"}})", false},
        {R"({"installed": {}, "input": {"glyphs": {"xbox": null}, "deadzone": 9}})", true}, // not clamped when read
        {R"({"installed": {}, "input": {"fullscreen": false, "fullscreen": false}})", false},
        {R"({"installed": {}, "input": {"deadzone": "0.2"}})", false},
    };
    for (const auto& c : cases) {
        auto state = State::parse(c.text);
        // error() is asked only when there is no state, as a successful result has no error to
        // give.
        EXPECT_EQ(bool(state), c.readable) << c.text << (state ? "" : ": " + state.error().to_string());
    }
}

TEST(StateRead, ValuesAsTheFileGivesThem)
{
    // Unusual values that are still accepted: of two installs with the same id the later one
    // counts, its version and path may come in either order, and repeated favorites or polls fold
    // into one.
    auto s = State::parse(R"({
        "installed": {"g": {"version": "1", "path": "/a"}, "g": {"path": "/b", "version": "2", "extra": 1}},
        "favorites": ["b", "a", "a"],
        "store_sort": "TOP_RATED",
        "dnd": {"manual": {"on": {}}},
        "hq": {"polls": [5, 2, 5]},
        "input": {"per_app": {"g": {"glyphs": "playstation", "swap_confirm": null}}}
    })");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->installed.at("g"), (launcher::Installed{"2", "/b"}));
    EXPECT_EQ(s->favorites, (std::set<std::string>{"a", "b"}));
    // The names of the sort orders are matched in their exact case, so TOP_RATED is unknown and
    // gives Featured. The number, the null and the list tried below do the same instead of failing
    // the file.
    EXPECT_EQ(s->store_sort, discover::StoreSort::Featured);
    // An "on" without "until" reads the same as one that the writer gives as "until": null, with
    // no end time.
    EXPECT_EQ(s->dnd.manual, dnd::Manual::on(std::nullopt));
    EXPECT_EQ(s->hq.polls, (std::set<std::int64_t>{2, 5}));
    EXPECT_EQ(s->input.per_app.at("g").glyphs, controllers::GlyphStyle::PlayStation);
    EXPECT_FALSE(s->input.per_app.at("g").swap_confirm);

    const std::pair<std::string, discover::StoreSort> sorts[] = {
        {"\"top_rated\"", discover::StoreSort::TopRated}, {"\"recently_updated\"", discover::StoreSort::RecentlyUpdated},
        {"1", discover::StoreSort::Featured},            {"null", discover::StoreSort::Featured},
        {"[\"name\"]", discover::StoreSort::Featured},
    };
    for (const auto& [value, sort] : sorts) {
        auto read = State::parse(R"({"installed": {}, "store_sort": )" + value + "}");
        ASSERT_TRUE(read) << value;
        EXPECT_EQ(read->store_sort, sort) << value;
    }

    // Only manual is given, so the other two parts keep their defaults, which are both true.
    auto manual_off = State::parse(R"({"installed": {}, "dnd": {"manual": "off"}})");
    ASSERT_TRUE(manual_off);
    EXPECT_TRUE(manual_off->dnd.automatic);
    EXPECT_TRUE(manual_off->dnd.invites_through);
    EXPECT_EQ(manual_off->dnd.manual, dnd::Manual::off());

    EXPECT_EQ(State::parse(R"({"installed": {}})"), State{});
}

// ---- Each field ----------------------------------------------------------------------------

// Every field of the file, each set to a value other than its default, with a value of the wrong
// type for its key.
struct FieldCase {
    const char* key;
    void (*set)(State&);
    const char* wrong;
    bool refused = true; // the strict reading refuses the wrong value (store_sort takes anything)
};

// The rows stand in the order in which the keys are written, because a test compares the two
// lists. A new field goes in at its place in the file, not simply at the end.
const FieldCase field_cases[] = {
    {"installed", [](State& s) { s.installed["game"] = {"1.2", "/opt/g/game"}; }, R"("game")"},
    {"hide_presence", [](State& s) { s.hide_presence = true; }, "1"},
    {"hide_friend_popups", [](State& s) { s.hide_friend_popups = true; }, R"("yes")"},
    {"pinned", [](State& s) { s.pinned["game"] = "1.1"; }, R"(["1.1"])"},
    {"announced", [](State& s) { s.announced["game"] = "1.2"; }, R"("1.2")"},
    {"playtime", [](State& s) { s.playtime["game"] = {3600, 1700000000}; }, "3600"},
    {"history", [](State& s) { s.history["game"] = {{100, 150}, {200, 230}}; }, "5"},
    {"pending_sessions", [](State& s) { s.pending_sessions.push_back({"s1", "game", 100, 150}); }, R"({"s1": 1})"},
    {"whats_new", [](State& s) { s.whats_new = whatsnew::Seen{"2026.11.10-224110", std::nullopt}; }, "true"},
    {"favorites", [](State& s) { s.favorites = {"a", "b"}; }, R"("a")"},
    {"friends_open", [](State& s) { s.friends_open = true; }, "null"},
    {"dnd", [](State& s) { s.dnd.manual = dnd::Manual::on(1700003600); }, R"("on")"},
    {"unused_days", [](State& s) { s.unused_days = 30; }, R"("30")"},
    {"store_sort", [](State& s) { s.store_sort = discover::StoreSort::Name; }, "1", false},
    {"patch_notes_seen", [](State& s) { s.patch_notes_seen["game"] = "1.2"; }, "[]"},
    {"ui_volume", [](State& s) { s.ui_volume = 0; }, R"("0")"},
    {"ui_muted", [](State& s) { s.ui_muted = true; }, "0"},
    {"hq", [](State& s) { s.hq.polls = {5}; }, R"("seen")"},
    {"input", [](State& s) { s.input.glyphs = controllers::GlyphStyle::Nintendo; }, "false"},
};

// Reads the text as plain JSON, without the rules of State, and lists the keys of the top level in
// the order they stand. Text that is not an object gives an empty list.
std::vector<std::string> keys_of(const std::string& text)
{
    std::vector<std::string> keys;
    auto document = json::read(text, json::any);
    EXPECT_TRUE(document) << text;
    if (document && document->as_object()) {
        for (const auto& [key, value] : *document->as_object()) keys.push_back(key);
    }
    return keys;
}

TEST(StateFields, EachFieldIsWrittenUnderItsKeyAloneAndReadsBackEqual)
{
    State all;
    std::vector<std::string> keys;
    for (const FieldCase& c : field_cases) {
        State s;
        c.set(s);
        // Matters most for installed: its key is written in any case, so a row that changed
        // nothing would pass the checks below unnoticed.
        ASSERT_NE(s, State{}) << c.key;
        const std::string text = written(s);
        // installed is in the file whichever field is set, so any other field appears as a second
        // key after it.
        const std::vector<std::string> expected_keys =
            c.key == std::string("installed") ? std::vector<std::string>{"installed"}
                                              : std::vector<std::string>{"installed", c.key};
        EXPECT_EQ(keys_of(text), expected_keys) << text;
        auto back = State::parse(text);
        ASSERT_TRUE(back) << c.key << ": " << back.error().to_string();
        EXPECT_EQ(*back, s) << c.key;
        // The same setters applied to one shared state build up the complete file that is checked
        // after the loop.
        c.set(all);
        keys.push_back(c.key);
    }
    // Together they are every field the file knows, in the order it writes them.
    EXPECT_EQ(keys_of(written(all)), keys);
    EXPECT_EQ(keys_of(full_text), keys);
    auto back = State::parse(written(all));
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, all);
}

// A value of the wrong type costs its field alone: the file is kept aside once and every other
// field keeps its value, also in the file written back.
TEST(StateFields, AWrongTypedValueCostsItsFieldAlone)
{
    for (const FieldCase& c : field_cases) {
        SCOPED_TRACE(c.key);
        State expected;
        // Everything but the field under test is set, and that one stays at its default. This is
        // what the load should be able to rescue.
        for (const FieldCase& other : field_cases) {
            if (&other != &c) other.set(expected);
        }
        State all = expected;
        c.set(all);
        // The damaged file is made from a correct one: it is read as plain JSON, one value is
        // exchanged and the result written again, so the wrong value is the only thing amiss in
        // it.
        auto document = json::read(written(all), json::any);
        ASSERT_TRUE(document);
        auto wrong = json::read(c.wrong, json::any);
        ASSERT_TRUE(wrong);
        for (auto& [key, value] : *document->as_object()) {
            if (key == c.key) value = *wrong;
        }
        auto text = json::write(*document);
        ASSERT_TRUE(text);

        test::TempDir dir;
        const fs::path file = dir / "state.json";
        test::write_text(file, *text);
        testing::internal::CaptureStderr();
        // The time is passed in, so the name of the copy is known beforehand:
        // state.json.bad-1700000000.
        const State s = State::load_from(file, 1700000000);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s, expected);
        if (c.refused) {
            EXPECT_EQ(bad_copies(dir.path()), std::vector<fs::path>{dir / "state.json.bad-1700000000"});
            EXPECT_EQ(test::read_text(dir / "state.json.bad-1700000000"), *text);
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            // The file written back has to pass the strict reading again, which it would not if
            // the wrong value were still in it.
            auto kept = State::parse(test::read_text(file));
            ASSERT_TRUE(kept) << kept.error().to_string();
            EXPECT_EQ(*kept, expected);
        } else {
            // A wrong store_sort falls back to its default without counting as damage, so there is
            // neither a copy nor a warning.
            EXPECT_TRUE(bad_copies(dir.path()).empty());
            EXPECT_EQ(err, "");
        }
    }
}

// ---- History ------------------------------------------------------------------------------

TEST(History, ParseInterval)
{
    // A token is start+length, so 100+50 is 100 to 150. The start may be negative but can't begin
    // with a plus; the length has to be above zero and may carry a plus of its own, so 5++3 is 5
    // to 8. The end must fit into 64 signed bits: 9223372036854775806+1 just does, while
    // 9223372036854775807+1 is refused.
    const std::pair<std::string, std::optional<Interval>> cases[] = {
        {"100+50", Interval{100, 150}},
        {"-5+10", Interval{-5, 5}},
        {"5++3", Interval{5, 8}},
        {"100+0", std::nullopt},
        {"100+-5", std::nullopt},
        {"+5+3", std::nullopt},
        {"5+3+2", std::nullopt},
        {"abc", std::nullopt},
        {"5+", std::nullopt},
        {"+5", std::nullopt},
        {"-+5", std::nullopt},
        {"5+-", std::nullopt},
        {"1a+5", std::nullopt},
        {"9223372036854775807+1", std::nullopt},
        {"9223372036854775806+1", Interval{9223372036854775806, 9223372036854775807}},
        {"-9223372036854775808+1", Interval{INT64_MIN, INT64_MIN + 1}},
        {"9223372036854775808+1", std::nullopt},
        {"1+9223372036854775807", std::nullopt},
    };
    for (const auto& [token, expected] : cases) EXPECT_EQ(launcher::parse_interval(token), expected) << token;
}

TEST(History, TextsAreSplitSortedAndWrittenBack)
{
    // Tokens may be separated by tabs, newlines, runs of spaces and the no-break space U+00A0. The
    // text of a holds 1+1, 9+1, the unusable x and 3+1, and is read as three intervals sorted by
    // start.
    auto s = State::parse(
        "{\"installed\": {}, \"history\": {\"b\": \"200+10 100+10\", \"a\": \"\\t1+1\\n\\n 9+1  x \\u00a03+1\", "
        "\"gone\": \"100+0 abc\"}}");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->history.at("b"), (std::vector<Interval>{{100, 110}, {200, 210}}));
    EXPECT_EQ(s->history.at("a"), (std::vector<Interval>{{1, 2}, {3, 4}, {9, 10}}));
    // Neither of its tokens is usable, and an app left without intervals gets no entry at all.
    EXPECT_FALSE(s->history.contains("gone"));
    // Written with single spaces and in sorted order: a comes before b although the text gave b
    // first, and 3+1 now stands before 9+1.
    EXPECT_EQ(json::write(launcher::write_history(s->history)).value(), R"({"a":"1+1 3+1 9+1","b":"100+10 200+10"})");

    auto back = launcher::read_history(launcher::write_history(s->history));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s->history);
    // A history has to be an object; an empty list is an error and not an empty history.
    EXPECT_FALSE(launcher::read_history(json::Value(json::Value::Array{})));
}

TEST(History, IntervalsAreHeldToTheTimeThatHasPassed)
{
    constexpr std::int64_t now = 1'800'000'000;
    constexpr std::int64_t slack = launcher::kHistoryClockSlack;
    // An end up to now + slack stays as it is, but one far beyond that is cut to now, not to now +
    // slack. An interval that needs cutting and starts after now would have nothing left, so it is
    // dropped. One that starts before 0 is dropped whole: {-5, 5} does not become {0, 5}.
    const std::pair<Interval, std::optional<Interval>> cases[] = {
        {{now - 3600, now - 60}, Interval{now - 3600, now - 60}},
        {{0, 1}, Interval{0, 1}},
        {{now - 10, now + slack}, Interval{now - 10, now + slack}},        // a clock a little ahead
        {{now - 10, now + 1'000'000'000'000}, Interval{now - 10, now}},     // ends far in the future
        {{now - 10, INT64_MAX}, Interval{now - 10, now}},
        {{now + 5, now + slack + 1}, std::nullopt},                          // began after now
        {{now + slack, now + slack + 60}, std::nullopt},
        {{-5, 5}, std::nullopt},                                             // before 1970
        {{INT64_MIN, now}, std::nullopt},
    };
    for (const auto& [interval, expected] : cases)
        EXPECT_EQ(launcher::bound_interval(interval, now), expected) << interval.first << "+" << interval.second;
}

// A state.json with one interval that lasts far into the future reads at once, bounded, with a
// warning, and the file itself is not taken for broken.
TEST(StateLoad, AHugeHistoryIntervalIsCutAtNowWithAWarning)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    // The real time, unlike the fixed numbers in other tests. The checks below allow the cut to
    // fall up to five seconds after it, so a clock read again during the load does no harm.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // Doubled braces stand for single ones in a fmt format string. The first interval of g began
    // an hour ago and lasts 10^12 seconds; the one of h begins ten days from now, 10 times 86400
    // seconds.
    test::write_text(file, fmt::format(R"({{"installed": {{}}, "history": {{"g": "{}+1000000000000 100+50", "h": "{}+60"}}}})",
                                       now - 3600, now + 10 * 86'400));
    testing::internal::CaptureStderr();
    const State s = State::load_from(file, now);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(s.history.contains("g"));
    ASSERT_EQ(s.history.at("g").size(), 2u);
    // Sorted by start, so 100+50 comes first although the file gives it second.
    EXPECT_EQ(s.history.at("g")[0], (Interval{100, 150}));
    EXPECT_EQ(s.history.at("g")[1].first, now - 3600);
    EXPECT_GE(s.history.at("g")[1].second, now);
    EXPECT_LE(s.history.at("g")[1].second, now + 5);
    EXPECT_FALSE(s.history.contains("h")) << "its only interval begins in the future";
    // The counts in the message are for g alone, whose other interval is untouched. h lost its
    // only interval and has to be named as well.
    EXPECT_NE(err.find("warning: the play history of g holds times that haven't happened yet; 1 interval cut at now, 0 dropped\n"),
              std::string::npos) << err;
    EXPECT_NE(err.find("play history of h"), std::string::npos) << err;
    EXPECT_TRUE(bad_copies(dir.path()).empty());
}

// ---- Queries and updates ------------------------------------------------------------------

TEST(StateQueries, RememberVersion)
{
    State s;
    // True means that the version differs from the one recorded for the app and has now taken its
    // place. Asking again with the same version gives false.
    EXPECT_TRUE(s.remember_version("g", "1.0"));
    EXPECT_FALSE(s.remember_version("g", "1.0"));
    EXPECT_TRUE(s.remember_version("g", "1.1"));
    EXPECT_EQ(s.announced.at("g"), "1.1");
}

TEST(StateQueries, UpdateAvailable)
{
    test::TempDir dir;
    const fs::path program = dir / "game";
    // The file has to exist for an update to be offered. The last check removes it and expects
    // none, although the installed entry is still there.
    test::write_text(program, "#!/bin/sh\n");
    gitlab::Build newer;
    newer.version = "2";
    gitlab::Build same;
    same.version = "1";

    State s;
    EXPECT_FALSE(s.update_available("g", newer)) << "not installed";
    s.installed["g"] = {"1", program};
    EXPECT_TRUE(s.update_available("g", newer));
    EXPECT_FALSE(s.update_available("g", std::nullopt)) << "no newest build";
    EXPECT_FALSE(s.update_available("g", same)) << "same version";
    s.pinned["g"] = "0.9";
    EXPECT_FALSE(s.update_available("g", newer)) << "pinned to any version";
    s.pinned.clear();
    fs::remove(program);
    EXPECT_FALSE(s.update_available("g", newer)) << "program deleted";
}

TEST(StateQueries, UpdatePin)
{
    gitlab::Build newest;
    newest.version = "3";
    State s;
    // Choosing a version other than the newest pins the app to it, and choosing the newest takes
    // the pin away again.
    s.update_pin("g", "2", newest);
    EXPECT_EQ(s.pinned.at("g"), "2");
    s.update_pin("g", "3", newest);
    EXPECT_FALSE(s.pinned.contains("g"));
    s.update_pin("g", "1", newest);
    // The call before has just set this pin, so its absence afterwards shows that an unknown
    // newest build clears a pin and doesn't merely leave it as it was.
    s.update_pin("g", "1", std::nullopt);
    EXPECT_FALSE(s.pinned.contains("g"));
}

// ---- Folders ------------------------------------------------------------------------------

TEST(DataFolder, EnvironmentRules)
{
    test::TempDir dir;
    // Points into the temporary folder for the whole test, so that the fallback to HOME doesn't
    // lead to the state of the user running it.
    test::ScopedEnv home("HOME", (dir / "home").string());
    {
        // An empty value counts as unset here, and a relative XDG_DATA_HOME is ignored, as the XDG
        // base directory specification asks. What remains is .local/share under HOME.
        test::ScopedEnv data("OVRA_LAUNCHER_DATA", "");
        test::ScopedEnv xdg("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(launcher::data_dir(), dir / "home" / ".local/share" / "ovra-launcher");
        EXPECT_EQ(launcher::data_folder(), launcher::data_dir());
        EXPECT_EQ(launcher::state_path(), dir / "home" / ".local/share" / "ovra-launcher" / "state.json");
    }
    {
        test::ScopedEnv data("OVRA_LAUNCHER_DATA", std::nullopt);
        test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
        EXPECT_EQ(launcher::data_folder(), dir / "xdg" / "ovra-launcher");
    }
    {
        // This variable names the data folder itself, so no ovra-launcher is added to it as there
        // is under XDG_DATA_HOME.
        test::ScopedEnv data("OVRA_LAUNCHER_DATA", (dir / "data").string());
        EXPECT_EQ(launcher::state_path(), dir / "data" / "state.json");
        State s;
        s.ui_muted = true;
        // Nothing has made dir/data yet, so saving has to create the folder before it can write
        // the file.
        s.save();
        EXPECT_EQ(State::load(), s);
    }
    {
        // Folder names are bytes: one that is not UTF-8 is still where the user's state is.
        test::ScopedEnv data("OVRA_LAUNCHER_DATA", std::nullopt);
        test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        // The byte 0xe9 at the end of a name is not valid UTF-8. The path has to be carried over
        // byte for byte, since any replacement character would lead to a different folder.
        test::ScopedEnv odd_home("HOME", (dir / "jos\xe9").string());
        EXPECT_EQ(launcher::data_folder(), dir / "jos\xe9" / ".local/share" / "ovra-launcher");
        // Set only after the check on HOME, because it takes precedence from here on.
        test::ScopedEnv odd_xdg("XDG_DATA_HOME", (dir / "share\xff").string());
        EXPECT_EQ(launcher::data_folder(), dir / "share\xff" / "ovra-launcher");
        State s;
        s.favorites = {"alpha"};
        s.save();
        EXPECT_EQ(State::load(), s);
        // Looks for the file directly, as save and load could agree with each other on a wrong
        // folder.
        EXPECT_TRUE(fs::exists(dir / "share\xff" / "ovra-launcher" / "state.json"));
    }
}

// ---- Loading and the move-aside -----------------------------------------------------------

TEST(StateLoad, NoFileGivesTheDefaultsAndNoWarning)
{
    test::TempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_EQ(State::load_from(dir / "state.json", 1000), State{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(bad_copies(dir.path()).empty());
}

TEST(StateLoad, ATokenDroppedFromHistoryIsNoReasonToMoveTheFileAside)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    // Only 1+1 can be used: junk has no plus and 5+-1 has a negative length. Such tokens don't
    // make the strict reading fail, so the file is not treated as damaged.
    test::write_text(file, R"({"installed": {}, "history": {"g": "1+1 junk 5+-1"}})");
    testing::internal::CaptureStderr();
    const State s = State::load_from(file, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.history.at("g"), (std::vector<Interval>{{1, 2}}));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(bad_copies(dir.path()).empty());
}

TEST(StateLoad, ABadFileIsMovedAsideAndWhatReadsIsKept)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    // Each list or map but playtime holds a good entry next to a bad one: a version that is a
    // number, a session with only an id, a 7 among the favorites and a history that is not text.
    // ui_volume is out of range and dnd has a bare "on", so these two fall back to their defaults
    // as a whole.
    const std::string bad = R"({
  "installed": {"good": {"version": "1", "path": "/opt/good"}, "broken": {"version": 2, "path": "/x"}},
  "playtime": {"good": {"total_secs": 60, "last_played": 5}},
  "pending_sessions": [{"id": "s1", "app": "good", "started_at": 1, "ended_at": 2}, {"id": "s2"}],
  "favorites": ["good", 7],
  "ui_volume": 300,
  "dnd": {"manual": "on"},
  "history": {"good": "1+1", "odd": 3}
})";
    test::write_text(file, bad);
    testing::internal::CaptureStderr();
    const State s = State::load_from(file, 1700000000);
    const std::string err = testing::internal::GetCapturedStderr();

    const fs::path aside = dir / "state.json.bad-1700000000";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(test::read_text(aside), bad);
    EXPECT_TRUE(err.starts_with("warning: ")) << err;
    EXPECT_NE(err.find(aside.string()), std::string::npos) << err;
    // One line covers all six bad values; there is no warning for each.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // The installs, play time and unsent sessions survive the one bad value each list held.
    EXPECT_EQ(s.installed.size(), 1u);
    EXPECT_EQ(s.installed.at("good"), (launcher::Installed{"1", "/opt/good"}));
    EXPECT_EQ(s.playtime.at("good"), (launcher::PlayTime{60, 5}));
    ASSERT_EQ(s.pending_sessions.size(), 1u);
    EXPECT_EQ(s.pending_sessions[0].id, "s1");
    EXPECT_EQ(s.favorites, (std::set<std::string>{"good"}));
    EXPECT_EQ(s.history.at("good"), (std::vector<Interval>{{1, 2}}));
    // 300 is dropped and leaves the volume unset; it is not lowered to 255.
    EXPECT_FALSE(s.ui_volume);
    EXPECT_EQ(s.dnd, dnd::Settings{});

    // What was kept is written back at once, so the next start has it even without a save.
    auto written = State::parse(test::read_text(file));
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(*written, s);
    // A second load, one second later, finds a file in order: no warning, no further copy, and the
    // first copy still holds the original text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(State::load_from(file, 1700000001), s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(test::read_text(aside), bad);
    EXPECT_EQ(bad_copies(dir.path()).size(), 1u);
}

// A broken HQ mark costs only itself: the file is kept aside, and the installs, the play time,
// the other mark and the readable poll ids are all kept and written back.
TEST(StateLoad, ABrokenHqMarkLosesNothingElse)
{
    struct Case {
        const char* name;
        const char* hq;
        std::optional<social::PostMark> post;
        std::set<std::int64_t> polls;
    };
    // A post mark needs both its time and its id as whole numbers and is otherwise dropped
    // entirely. Poll ids are dropped one at a time, so [1, "x", 3, 2.0] leaves 1 and 3. In the
    // case with two posts, the incomplete second one doesn't undo the first.
    const Case cases[] = {
        {"post without id", R"({"post": {"published_at": 10}, "polls": [5, 2]})", std::nullopt, {2, 5}},
        {"post id as text", R"({"post": {"published_at": 10, "id": "3"}, "polls": [4]})", std::nullopt, {4}},
        {"post time with fraction", R"({"polls": [1], "post": {"published_at": 1.5, "id": 3}})", std::nullopt, {1}},
        {"one bad poll id", R"({"post": {"published_at": 10, "id": 3}, "polls": [1, "x", 3, 2.0]})",
         social::PostMark{10, 3}, {1, 3}},
        {"polls not a list", R"({"post": {"published_at": 10, "id": 3}, "polls": {"1": true}})",
         social::PostMark{10, 3}, {}},
        {"post given twice", R"({"post": {"published_at": 10, "id": 3}, "post": {"id": 4}})",
         social::PostMark{10, 3}, {}},
        {"not an object", R"("seen")", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "state.json";
        // The doubled braces come out as single ones, and the one plain pair takes the hq value of
        // the case.
        const std::string text = fmt::format(R"({{
  "installed": {{"g": {{"version": "1.2", "path": "/opt/g"}}}},
  "playtime": {{"g": {{"total_secs": 600, "last_played": 5}}}},
  "pending_sessions": [{{"id": "s1", "app": "g", "started_at": 1, "ended_at": 2}}],
  "hq": {}
}})",
                                             c.hq);
        test::write_text(file, text);
        testing::internal::CaptureStderr();
        const State s = State::load_from(file, 1700000000);
        const std::string err = testing::internal::GetCapturedStderr();

        // The copy has to be the whole original text, broken mark included.
        EXPECT_EQ(test::read_text(dir / "state.json.bad-1700000000"), text) << c.name;
        EXPECT_TRUE(err.starts_with("warning: ")) << c.name << ": " << err;
        EXPECT_EQ(s.installed.at("g"), (launcher::Installed{"1.2", "/opt/g"})) << c.name;
        EXPECT_EQ(s.playtime.at("g"), (launcher::PlayTime{600, 5})) << c.name;
        ASSERT_EQ(s.pending_sessions.size(), 1u) << c.name;
        EXPECT_EQ(s.hq.post, c.post) << c.name;
        EXPECT_EQ(s.hq.polls, c.polls) << c.name;

        auto written = State::parse(test::read_text(file));
        ASSERT_TRUE(written) << c.name << ": " << written.error().to_string();
        EXPECT_EQ(*written, s) << c.name;
    }
}

// A command that only reads the state leaves every kind of file exactly as it found it.
TEST(StateLoad, AReadOnlyLoadNeverTouchesTheFile)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    struct Case {
        const char* name;
        std::string text;
        bool warns;
        std::size_t installs;
    };
    // The last column is the number of installs still read: a bad entry beside a good one leaves
    // one, and a file without installed or without valid JSON gives none.
    const Case cases[] = {
        {"good", R"({"installed": {"g": {"version": "1", "path": "/opt/g"}}})", false, 1},
        {"one bad entry", R"({"installed": {"g": {"version": "1", "path": "/opt/g"}, "b": {"version": 2}}})", true, 1},
        {"no installed", R"({"hide_presence": true})", true, 0},
        {"not json", "not json", true, 0},
    };
    for (const auto& c : cases) {
        test::write_text(file, c.text);
        testing::internal::CaptureStderr();
        // Takes no time, unlike load_from: it makes no copy, so there is no name to build from
        // one.
        const State s = State::read_only_from(file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::read_text(file), c.text) << c.name;
        EXPECT_TRUE(bad_copies(dir.path()).empty()) << c.name;
        EXPECT_EQ(s.installed.size(), c.installs) << c.name;
        EXPECT_EQ(err.starts_with("warning: "), c.warns) << c.name << ": " << err;
        if (c.warns) {
            EXPECT_NE(err.find("left it untouched"), std::string::npos) << err;
        }
    }
    // A missing file gives the defaults and is not created by reading it.
    EXPECT_EQ(State::read_only_from(dir / "missing.json"), State{});
    EXPECT_FALSE(fs::exists(dir / "missing.json"));
}

TEST(StateLoad, AnUnparsableFileGivesTheDefaultsAndEveryCopyIsKept)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    // Cut off in the middle of a value, so the text as a whole is not JSON and not even the id g
    // is kept.
    test::write_text(file, "{\"installed\": {\"g\": ");
    testing::internal::CaptureStderr();
    EXPECT_EQ(State::load_from(file, 42), State{});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("started from the defaults"), std::string::npos);

    // A second broken file within the same second does not replace the first copy.
    test::write_text(file, "not json");
    testing::internal::CaptureStderr();
    // The same time as before, so the name state.json.bad-42 is already taken and the second copy
    // gets -1 appended.
    EXPECT_EQ(State::load_from(file, 42), State{});
    // Ends the capture that was started above; the wording was already checked on the first load.
    testing::internal::GetCapturedStderr();
    const auto copies = bad_copies(dir.path());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(test::read_text(dir / "state.json.bad-42"), "{\"installed\": {\"g\": ");
    EXPECT_EQ(test::read_text(dir / "state.json.bad-42-1"), "not json");
}

TEST(StateLoad, AFileWithoutInstalledIsMovedAsideButKeepsTheRest)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    // Missing installed makes the strict reading fail, but the two fields that are there are fine
    // in themselves and have to survive.
    test::write_text(file, R"({"hide_presence": true, "announced": {"g": "2"}})");
    testing::internal::CaptureStderr();
    const State s = State::load_from(file, 7);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(dir / "state.json.bad-7"));
    EXPECT_TRUE(s.installed.empty());
    EXPECT_TRUE(s.hide_presence);
    EXPECT_EQ(s.announced.at("g"), "2");
}

} // namespace
