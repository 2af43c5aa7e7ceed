/*
 * Checks the controller settings, first in memory and then on their way through state.json.
 * apply_change writes a global value or, given an app id, that app's entry in per_app;
 * effective_for lays the entry over the globals and clamps the result. Mapping lines are stored as
 * text and matched by GUID: replace_saved_layout refuses an invalid line, while one already in the
 * list stays there and is only filtered out by valid_mappings. The state file tests save and load
 * a whole State, so they also show that damaged controller settings leave the other records
 * intact.
 */
#include "controllers/prefs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/state.hpp"
#include "support/test_support.hpp"

namespace controllers {
namespace {

namespace fs = std::filesystem;
using launcher::State;

// NaN compares false with everything, so a plain range check would let it through; the cases below
// need it handled on its own.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

TEST(InputPrefsChange, DeadzoneAndRumbleAreClampedAndRounded)
{
    struct Case {
        InputChange change;
        float deadzone, rumble;
    };
    // Finite values are clamped to 0.05 to 0.40 for the deadzone and 0 to 1 for rumble, then
    // rounded to two places: 0.125 becomes 0.13. Values that are not finite give the default, not
    // the nearest bound, so -inf yields 0.15 and not 0.05.
    const Case cases[] = {
        {change::Deadzone{0.123f}, 0.12f, 1.0f}, {change::Deadzone{0.004f}, 0.05f, 1.0f},
        {change::Deadzone{0.125f}, 0.13f, 1.0f}, {change::Deadzone{0.9f}, 0.40f, 1.0f},
        {change::Deadzone{nan}, 0.15f, 1.0f},    {change::Deadzone{-inf}, 0.15f, 1.0f},
        {change::Rumble{-1.0f}, 0.15f, 0.0f},    {change::Rumble{2.0f}, 0.15f, 1.0f},
        {change::Rumble{nan}, 0.15f, 1.0f},      {change::Rumble{0.555f}, 0.15f, 0.56f},
    };
    for (const auto& c : cases) {
        InputPrefs global;
        // The field being changed starts at 0.3, a value no case expects, so a change that was
        // ignored would show. It also proves that NaN resets to the default instead of keeping the
        // old value. The other field is put at its default, which the table expects to stay.
        global.rumble = 0.3f;
        global.deadzone = 0.3f;
        if (std::holds_alternative<change::Deadzone>(c.change)) global.rumble = 1.0f;
        else global.deadzone = 0.15f;
        global.apply_change(std::nullopt, c.change);
        EXPECT_EQ(global.deadzone, c.deadzone);
        EXPECT_EQ(global.rumble, c.rumble);

        InputPrefs per_app;
        per_app.apply_change("sky", c.change);
        const InputOverride& o = per_app.per_app.at("sky");
        // Each case sets one of the two overrides; the check after both branches catches a change
        // that set neither.
        if (o.deadzone) {
            EXPECT_EQ(*o.deadzone, c.deadzone);
        }
        if (o.rumble) {
            EXPECT_EQ(*o.rumble, c.rumble);
        }
        EXPECT_TRUE(o.deadzone || o.rumble);
        EXPECT_EQ(per_app.deadzone, 0.15f); // the global value stays
        EXPECT_EQ(per_app.rumble, 1.0f);
    }
}

TEST(InputPrefsChange, EachKindSetsItsOneField)
{
    InputPrefs prefs;
    prefs.apply_change(std::nullopt, change::SwapConfirm{false});
    // The setting has three states: unset, true and false. Comparing with an optional keeps false
    // apart from unset.
    EXPECT_EQ(prefs.swap_confirm, std::optional<bool>(false));
    prefs.apply_change(std::nullopt, change::StartInControllerMode{true});
    prefs.apply_change(std::nullopt, change::Fullscreen{false});
    prefs.apply_change(std::nullopt, change::InvertY{true});
    prefs.apply_change(std::nullopt, change::Glyphs{GlyphStyle::PlayStation});
    EXPECT_TRUE(prefs.start_in_controller_mode);
    EXPECT_FALSE(prefs.fullscreen);
    EXPECT_TRUE(prefs.invert_y);
    EXPECT_EQ(prefs.glyphs, GlyphStyle::PlayStation);
    EXPECT_TRUE(prefs.per_app.empty());

    // A change for an app without an entry makes one holding only that field.
    EXPECT_FALSE(prefs.has_app_override("sky"));
    // False is a real override here, since it stands against the global true set above.
    prefs.apply_change("sky", change::InvertY{false});
    // Comparing the whole entry shows that its other fields stayed unset.
    InputOverride expected;
    expected.invert_y = false;
    EXPECT_EQ(prefs.per_app.at("sky"), expected);
    EXPECT_TRUE(prefs.has_app_override("sky"));
    // An entry without any field set counts as no override, although its key exists.
    prefs.per_app["empty"] = {};
    EXPECT_FALSE(prefs.has_app_override("empty"));
    EXPECT_FALSE(prefs.has_app_override("Sky")); // ids are compared byte for byte
}

TEST(InputPrefsEffective, OverridesOverGlobalsClampedWhenUsed)
{
    InputPrefs prefs;
    prefs.deadzone = 0.5f; // stored as read: clamped only when used
    prefs.swap_confirm = true;
    prefs.glyphs = GlyphStyle::Xbox;
    // Written straight into the entry, past the rounding in apply_change, so the 0.33 read below
    // is the work of effective_for.
    prefs.per_app["sky"].rumble = 0.333f;
    prefs.per_app["sky"].fullscreen = false;
    prefs.per_app["odd"].deadzone = nan;

    const EffectiveInput global = prefs.effective_for(std::nullopt);
    EXPECT_EQ(global.deadzone, 0.40f);
    EXPECT_EQ(global.rumble, 1.0f);
    EXPECT_EQ(global.swap_confirm, std::optional<bool>(true));
    EXPECT_TRUE(global.fullscreen);

    const EffectiveInput sky = prefs.effective_for("sky");
    EXPECT_EQ(sky.rumble, 0.33f);
    EXPECT_FALSE(sky.fullscreen);
    EXPECT_EQ(sky.swap_confirm, std::optional<bool>(true)); // unset override follows the global true
    EXPECT_EQ(sky.glyphs, GlyphStyle::Xbox);
    // The NaN override gives the default 0.15; it does not fall back to the global value, which
    // would be 0.40.
    EXPECT_EQ(prefs.effective_for("odd").deadzone, 0.15f);
    EXPECT_EQ(prefs.effective_for("unknown"), global);
    // Unset both globally and for the app, the value stays empty, and the caller can tell that
    // from a choice.
    EXPECT_EQ(InputPrefs{}.effective_for("sky").swap_confirm, std::nullopt);
}

const std::string zeros(32, '0');

TEST(MappingLines, Validity)
{
    // A valid line has exactly 32 hex digits in either case, a name that is not empty, and at
    // least one field with a colon. The final comma is optional. Control characters are refused
    // anywhere, U+0085 included, but other text beyond ASCII may stand in the name.
    const std::pair<std::string, bool> cases[] = {
        {zeros + ",Pad,a:b0,", true},
        {zeros + ",Pad,a:b0", true},
        {"030000005E0400008e02000010010000,X360,a:b0,platform:Linux,", true},
        {std::string(31, '0') + ",Pad,a:b0,", false},
        {std::string(33, '0') + ",Pad,a:b0,", false},
        {std::string(31, '0') + "g,Pad,a:b0,", false},
        {zeros + ",,a:b0,", false},
        {zeros + ",Pad", false},
        {zeros + ",Pad,", false},
        {zeros + ",Pad,ab0,", false},
        {zeros + ",Pad,a:b0,\tb:b1", false},
        {zeros + ",Pad\xc2\x85,a:b0", false}, // U+0085
        {zeros + ",Pädé,a:b0", true},
    };
    for (const auto& [line, valid] : cases) EXPECT_EQ(is_valid_mapping_line(line), valid) << line;
}

TEST(MappingLines, ReplaceRemoveFindAndValid)
{
    InputPrefs prefs;
    const std::string upper = "ABCDEF00000000000000000000000000";
    // Assigned directly, since replace_saved_layout would refuse "junk"; the steps below show that
    // such a line survives both replacing and removing.
    prefs.mappings = {upper + ",Old,a:b0", "junk", zeros + ",Zero,a:b1"};
    // The line has no binding, so it is refused before the list is touched.
    EXPECT_FALSE(replace_saved_layout(prefs, zeros + ",Bad"));
    EXPECT_EQ(prefs.mappings.size(), 3u);

    // The same GUID in another letter case replaces the old line; the new one goes last, trimmed.
    EXPECT_TRUE(replace_saved_layout(prefs, "  abcdef00000000000000000000000000,New,a:b2,\n"));
    EXPECT_EQ(prefs.mappings,
              (std::vector<std::string>{"junk", zeros + ",Zero,a:b1", "abcdef00000000000000000000000000,New,a:b2,"}));
    // The lookup ignores letter case as well: the upper-case GUID finds the lower-case line.
    EXPECT_EQ(prefs.mapping_for_guid(upper), "abcdef00000000000000000000000000,New,a:b2,");
    EXPECT_EQ(prefs.mapping_for_guid("11111111111111111111111111111111"), std::nullopt);
    EXPECT_EQ(prefs.valid_mappings(),
              (std::vector<std::string>{zeros + ",Zero,a:b1", "abcdef00000000000000000000000000,New,a:b2,"}));
    // Newlines stand between the lines only, with none after the last.
    EXPECT_EQ(joined_mappings(prefs.valid_mappings()),
              zeros + ",Zero,a:b1\nabcdef00000000000000000000000000,New,a:b2,");

    remove_saved_layouts(prefs, upper);
    EXPECT_EQ(prefs.mappings, (std::vector<std::string>{"junk", zeros + ",Zero,a:b1"}));
}

// ---- In state.json --------------------------------------------------------------------------

TEST(InputInStateFile, RoundTripsAndIsLeftOutAtDefault)
{
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    State state;
    state.installed["sky"] = {"1.0", "/opt/sky/sky"};
    ASSERT_TRUE(state.save_to(file));
    // Settings at their defaults write no "input" block at all.
    EXPECT_EQ(test::read_text(file).find("\"input\""), std::string::npos);

    state.input.apply_change(std::nullopt, change::Deadzone{0.125f});
    state.input.apply_change("sky", change::SwapConfirm{false});
    ASSERT_TRUE(replace_saved_layout(state.input, zeros + ",Pad Wireless,a:b0,b:b1,leftx:a0,platform:Linux,"));
    ASSERT_TRUE(state.save_to(file));
    const std::string text = test::read_text(file);
    // Once the block is written, deadzone, rumble and glyphs appear even at their defaults, while
    // unset or default switches such as invert_y are left out. The deadzone is written as 0.13,
    // not with the extra digits a float gains when widened to double.
    EXPECT_NE(text.find("\"input\": {\n    \"deadzone\": 0.13,\n    \"rumble\": 1.0,\n    \"glyphs\": \"auto\",\n"
                        "    \"mappings\": [\n      \"" + zeros + ",Pad Wireless,a:b0,b:b1,leftx:a0,platform:Linux,\"\n"
                        "    ],\n    \"per_app\": {\n      \"sky\": {\n        \"swap_confirm\": false\n      }\n    }\n  }"),
              std::string::npos) << text;
    const State back = State::load_from(file, 1'700'000'000);
    EXPECT_EQ(back, state);
    EXPECT_EQ(back.input.deadzone, 0.13f);

    // Going back to the defaults also removes the block from a file that already had one.
    state.input = InputPrefs{};
    ASSERT_TRUE(state.save_to(file));
    EXPECT_EQ(test::read_text(file).find("\"input\""), std::string::npos);
}

// One value that doesn't read costs that value alone, as elsewhere in state.json: the rest of the
// controller settings stay, the file is kept aside once and written back clean.
TEST(InputInStateFile, AValueThatDoesNotReadIsDroppedAndTheRestKept)
{
    InputPrefs tuned;
    tuned.deadzone = 0.3f;
    tuned.invert_y = true;
    tuned.per_app["sky"].rumble = 0.5f;
    // The same settings as tuned, as JSON text, so a case can put a bad value in front and still
    // expect tuned back.
    const std::string kept = R"("deadzone": 0.3, "invert_y": true, "per_app": {"sky": {"rumble": 0.5}})";
    struct Case {
        std::string input;
        InputPrefs read;
    };
    // The damage stays as small as the value itself: a bad glyphs costs that field and not the
    // app's rumble, "moon" loses its whole entry because 7 is no object, and the 2 drops out of
    // the mappings alone. Only when "input" itself is no object do all controller settings return
    // to their defaults.
    const Case cases[] = {
        {R"({"deadzone": "0.2", "invert_y": true, "per_app": {"sky": {"rumble": 0.5}}})",
         [&] { InputPrefs p = tuned; p.deadzone = 0.15f; return p; }()},
        {R"({"glyphs": "steam", )" + kept + "}", tuned}, // a name from a newer build
        {R"({"fullscreen": false, "fullscreen": 1, )" + kept + "}",
         [&] { InputPrefs p = tuned; p.fullscreen = false; return p; }()}, // of a key given twice, the last that reads
        {R"({"per_app": {"sky": {"rumble": 0.5, "glyphs": 3}, "moon": 7}, "deadzone": 0.3, "invert_y": true})", tuned},
        {R"({"mappings": ["a", 2, "b"], )" + kept + "}",
         [&] { InputPrefs p = tuned; p.mappings = {"a", "b"}; return p; }()},
        {R"({"swap_confirm": "yes", "rumble": null, )" + kept + "}", tuned},
        {R"([1, 2])", InputPrefs{}},
        {R"("input")", InputPrefs{}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "state.json";
        test::write_text(file, R"({"installed": {"sky": {"version": "1.0", "path": "/opt/sky/sky"}},
                                  "favorites": ["sky"], "input": )" + c.input + "}");
        // Capturing has to begin before the load, which is what prints the warning.
        testing::internal::CaptureStderr();
        const State state = State::load_from(file, 1'700'000'000);
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(state.input, c.read) << c.input;
        EXPECT_TRUE(state.installed.contains("sky")) << c.input;
        EXPECT_EQ(state.favorites, std::set<std::string>{"sky"}) << c.input;
        // The suffix is the time passed to load_from.
        EXPECT_TRUE(fs::exists(dir / "state.json.bad-1700000000")) << c.input;
        EXPECT_NE(warned.find("moved it to"), std::string::npos) << warned;

        // Written back as it was read: the next start reads it at once and keeps nothing aside.
        EXPECT_EQ(State::load_from(file, 1'700'000'001), state) << c.input;
        EXPECT_FALSE(fs::exists(dir / "state.json.bad-1700000001")) << c.input;
    }
}

} // namespace
} // namespace controllers
