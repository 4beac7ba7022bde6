/*
 * Checks how settings records compare and how sanitize() repairs values that are out of range. A
 * table of single cases covers the special rules: each sets a field in a default record, sanitizes
 * it and compares the whole with an expected record. The plain numeric ranges are then checked for
 * the fields in QUOR_SETTINGS_FIELDS, with overloads of checkRange picking those that have a clamp
 * rule.
 */
#include "app/base/Settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "test_settings_util.h"

using namespace quor;
using quor::test::sameSettings;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// The defaults must already satisfy their own rules. The case table below relies on this, since it
// compares sanitized records with untouched defaults.
TEST(Settings, DefaultRecordIsValidAndEqual) {
  Settings a, b;
  EXPECT_TRUE(sameSettings(a, b));
  b.sanitize();
  EXPECT_TRUE(sameSettings(a, b));
}

// Assigning a back to b before each change leaves one differing field at a time, so a failure
// points to the field the comparison misses.
TEST(Settings, EqualityCoversUsageAndNaN) {
  Settings a, b;
  b.usage_seconds = 1;
  EXPECT_FALSE(a == b);
  b = a;
  b.eq_gains[9] = 0.5f;
  EXPECT_FALSE(a == b);
  b = a;
  b.hue_lights = "1,2";
  EXPECT_FALSE(a == b);
  b = a;
  b.smoothing = kNaN;
  EXPECT_FALSE(b == b);  // not a number never equals itself

  Settings moved = std::move(b);
  b = Settings{};  // a moved-from record stays usable
  EXPECT_TRUE(sameSettings(a, b));
}

TEST(Settings, SanitizeEdgeCases) {
  struct Case {
    const char* name;
    std::function<void(Settings&)> set;
    // An empty function means that the bad value must end as the default.
    std::function<void(Settings&)> expect;  // applied to a default record
  };
  // Rules that differ from plain clamping: video_fps becomes 30 up to 44 and 60 from 45 on.
  // alarm_days -1 becomes 127, as keeping the low seven bits gives, where clamping would give 0. A
  // token of 65 characters is dropped, not cut to 64. An infinite gain returns to the default,
  // while an infinite wled_speed goes to its bound 3. With titles off, 40 seconds becomes 0 and
  // not the upper bound 30.
  const Case cases[] = {
      {"band_count low", [](Settings& s) { s.band_count = 8; }, [](Settings& e) { e.band_count = 16; }},
      {"band_count high", [](Settings& s) { s.band_count = 999; }, [](Settings& e) { e.band_count = 256; }},
      {"remote_port low", [](Settings& s) { s.remote_port = 80; }, [](Settings& e) { e.remote_port = 1024; }},
      {"remote_port high", [](Settings& s) { s.remote_port = 70000; }, [](Settings& e) { e.remote_port = 65000; }},
      {"window_width", [](Settings& s) { s.window_width = 100; }, [](Settings& e) { e.window_width = 320; }},
      {"video_fps 44", [](Settings& s) { s.video_fps = 44; }, [](Settings& e) { e.video_fps = 30; }},
      {"video_fps 45", [](Settings& s) { s.video_fps = 45; }, [](Settings& e) { e.video_fps = 60; }},
      {"video_fps 24", [](Settings& s) { s.video_fps = 24; }, [](Settings& e) { e.video_fps = 30; }},
      {"video_fps 120", [](Settings& s) { s.video_fps = 120; }, [](Settings& e) { e.video_fps = 60; }},
      {"alarm_days 255", [](Settings& s) { s.alarm_days = 255; }, [](Settings& e) { e.alarm_days = 127; }},
      {"alarm_days 0", [](Settings& s) { s.alarm_days = 0; }, [](Settings& e) { e.alarm_days = 0; }},
      {"alarm_days -1", [](Settings& s) { s.alarm_days = -1; }, [](Settings& e) { e.alarm_days = 127; }},
      {"url upper case", [](Settings& s) { s.alarm_station_url = "HTTP://radio.example/x"; }, [](Settings&) {}},
      {"url other scheme", [](Settings& s) { s.alarm_station_url = "ftp://radio.example/x"; }, [](Settings&) {}},
      {"url no scheme", [](Settings& s) { s.alarm_station_url = "radio.example/http://"; }, [](Settings&) {}},
      {"url half scheme", [](Settings& s) { s.alarm_station_url = "http:/x"; }, [](Settings&) {}},
      {"url http", [](Settings& s) { s.alarm_station_url = "http://radio.example/x"; },
       [](Settings& e) { e.alarm_station_url = "http://radio.example/x"; }},
      {"url https", [](Settings& s) { s.alarm_station_url = "https://r"; }, [](Settings& e) { e.alarm_station_url = "https://r"; }},
      {"token 64", [](Settings& s) { s.remote_token = std::string(64, 'a'); },
       [](Settings& e) { e.remote_token = std::string(64, 'a'); }},
      {"token 65", [](Settings& s) { s.remote_token = std::string(65, 'a'); }, [](Settings&) {}},
      {"titles off", [](Settings& s) { s.show_titles = false, s.title_seconds = 12; }, [](Settings& e) { e.title_seconds = 0; }},
      {"titles off, too long", [](Settings& s) { s.show_titles = false, s.title_seconds = 40; },
       [](Settings& e) { e.title_seconds = 0; }},
      {"titles on, too long", [](Settings& s) { s.title_seconds = 40; }, [](Settings& e) { e.title_seconds = 30; }},
      {"gain inf", [](Settings& s) { s.eq_gains[0] = kInf; }, [](Settings&) {}},
      {"gain -inf", [](Settings& s) { s.eq_gains[1] = -kInf; }, [](Settings&) {}},
      {"gain nan", [](Settings& s) { s.eq_gains[2] = kNaN; }, [](Settings&) {}},
      {"gain -20", [](Settings& s) { s.eq_gains[3] = -20; }, [](Settings& e) { e.eq_gains[3] = -12; }},
      {"gain inside", [](Settings& s) { s.eq_gains[9] = 11.5f; }, [](Settings& e) { e.eq_gains[9] = 11.5f; }},
      {"eq_preset custom", [](Settings& s) { s.eq_preset = -1; }, [](Settings& e) { e.eq_preset = -1; }},
      {"eq_preset -5", [](Settings& s) { s.eq_preset = -5; }, [](Settings& e) { e.eq_preset = -1; }},
      {"colour", [](Settings& s) { s.light_color = {2, -1, 0.5f}; }, [](Settings& e) { e.light_color = {1, 0, 0.5f}; }},
      {"colour nan", [](Settings& s) { s.custom_color_2.g = kNaN; }, [](Settings&) {}},
      {"float nan", [](Settings& s) { s.render_scale = kNaN; }, [](Settings&) {}},
      {"float inf", [](Settings& s) { s.wled_speed = kInf; }, [](Settings& e) { e.wled_speed = 3; }},
      {"last check", [](Settings& s) { s.update_last_check = -5; }, [](Settings&) {}},
      {"usage nan", [](Settings& s) { s.usage_seconds = std::nan(""); }, [](Settings&) {}},
      {"skipped", [](Settings& s) { s.update_skipped = -3; }, [](Settings&) {}},
      {"unranged stay", [](Settings& s) { s.window_x = -500, s.window_y = INT_MIN, s.wled_fx = -7; },
       [](Settings& e) { e.window_x = -500, e.window_y = INT_MIN, e.wled_fx = -7; }},
  };
  for (const Case& c : cases) {
    // Fresh records for each case, so no case sees what an earlier one changed.
    Settings s, expected;
    c.set(s);
    c.expect(expected);
    s.sanitize();
    EXPECT_TRUE(sameSettings(s, expected)) << c.name;
  }
}

TEST(Settings, SanitizeKeepsInRangeFloatsBitForBit) {
  Settings s;
  // One float step above 0.55; rounding or a detour through a shorter text form would lose it.
  s.smoothing = std::nextafter(0.55f, 1.0f);
  s.alarm_volume = 0.05f;
  s.wled_speed = std::nextafter(3.0f, 0.0f);
  s.sensitivity_db = -0.0f;
  Settings before = s;
  s.sanitize();
  EXPECT_TRUE(sameSettings(s, before));
  // Minus zero equals plus zero under ==, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(s.sensitivity_db));
}

// Every field with a range, from the table: beyond the bounds on both sides
// ends on the bounds, and the bounds themselves stay.
namespace {
namespace rule = settings_rule;

// Catches the fields whose type and rule fit neither overload below; those two are preferred when
// they match exactly. A new kind of rule therefore compiles here without being checked.
template <typename T, typename R>
void checkRange(const char*, T Settings::*, const R&) {}  // other rules: see the table above

// For a range of 16 to 256 the inputs INT_MIN, 15 and 16 must give 16, and 256, 257 and INT_MAX
// must give 256. The bounds must lie inside the limits of int, or stepping one beyond them would
// overflow.
void checkRange(const char* key, int Settings::*field, const rule::Clamp<int>& r) {
  // The first element spells out std::pair so that the list's type can be deduced; the bare braces
  // then take that type.
  for (auto [in, out] : {std::pair{INT_MIN, r.lo}, {r.lo - 1, r.lo}, {r.lo, r.lo}, {r.hi, r.hi}, {r.hi + 1, r.hi},
                         {INT_MAX, r.hi}}) {
    Settings s;
    s.*field = in;
    s.sanitize();
    EXPECT_EQ(s.*field, out) << key << " = " << in;
  }
}

// Infinities take the place of the int limits. Stepping by 1 leaves the range only while the
// bounds are small enough for a float to hold the difference, below about 16 million. Not-a-number
// is absent because it goes to the default and not to a bound.
void checkRange(const char* key, float Settings::*field, const rule::Clamp<float>& r) {
  for (auto [in, out] : {std::pair{-kInf, r.lo}, {r.lo - 1, r.lo}, {r.lo, r.lo}, {r.hi, r.hi}, {r.hi + 1, r.hi},
                         {kInf, r.hi}}) {
    Settings s;
    s.*field = in;
    s.sanitize();
    EXPECT_EQ(s.*field, out) << key << " = " << in;
  }
}
}  // namespace

TEST(Settings, SanitizeClampsEveryRangedField) {
// The last parameter is called rule_ because one named rule would also replace the namespace name
// in front of it. Each field expands to one call, and its rule's type selects the overload.
#define QUOR_CHECK_RANGE(line, type, key, def, rule_) checkRange(#key, &Settings::key, rule::rule_);
  // A field added to this list with a clamp rule is checked without any change here.
  QUOR_SETTINGS_FIELDS(QUOR_CHECK_RANGE)
#undef QUOR_CHECK_RANGE
}
