// The one table of all user settings. Every column that the rest of the code
// needs comes from here: the record's members (in this order), their
// defaults, what Settings::sanitize enforces, the keys of settings.ini and
// the line position of each key in that file. Adding a field here adds it
// everywhere; the build fails when a rule does not fit the field's type.
//
// X(line, type, key, default, rule)
//   line     position of the key among the key lines of settings.ini (1-based,
//            after the header line; a new field takes the number after the
//            highest); it differs from the member order only for show_titles,
//            which the record keeps beside the other title/clock fields while
//            the file has it at line 28, where settings files already written
//            have it
//   type     int, float, double, bool, std::string, Color3 or EqGains
//   key      member name and settings.ini key
//   default  value of a default-constructed record
//   rule     what sanitize enforces, a call into quor::settings_rule
#pragma once

#include <cstddef>

#include "app/base/ModeCount.h"

namespace quor::settings_rule {

// Marks a field for which each value of its type is acceptable. The bool fields other than
// show_titles use it, as do free strings and integers such as window_x and wled_fx, whose default
// of -1 has to survive sanitize. It does not suit a floating-point field: its enforce overload
// does nothing, so a NaN would stay in the record, and such a record no longer compares equal to
// itself.
struct None {};
// Closed range; for floats a value that is not a number takes the default.
template <typename T>
struct Clamp {
  // Both ends are allowed values, and lo must not be greater than hi, because enforce tests lo
  // first and would then return a value above hi. With clamp(0, kModeCount - 1) the range is 0 to
  // 51, so a file line mode=60 ends as 51 and mode=-3 as 0. For floats an infinity compares
  // normally and lands on the nearer end; only NaN falls back to the default, which therefore has
  // to lie inside the range itself.
  T lo, hi;
};
// Each component of a colour, like Clamp<float>.
struct EachClamp {
  // The limits are shared by r, g and b, but each component is corrected on its own and a NaN
  // takes the default of that same component. For custom_color_1 with limits 0 and 1, the input
  // 1.5, NaN, -0.2 becomes 1.0, 0.66, 0.0. The type is separate from Clamp<float> so that overload
  // resolution can pair it with Color3 fields.
  float lo, hi;
};
// Each equaliser gain: not finite becomes 0, else clamped.
struct FiniteClamp {
  // Infinity is treated differently here than in Clamp<float>: it becomes 0 instead of the nearer
  // limit, so a broken gain turns neutral rather than extreme. With limits -12 and 12, the gains
  // 20, infinity and -15 become 12, 0 and -12. The range has to contain 0, since the replacement
  // is not clamped afterwards, and the field's default plays no part.
  float lo, hi;
};
// Only the bits of the mask are kept.
struct KeepBits {
  // Applied as a bitwise AND, so an excess value is not pulled to the nearest limit as with Clamp.
  // For alarm_days the mask 127 covers the lowest seven bits: 200 is 128 + 64 + 8 and becomes 72,
  // 128 becomes 0, and -1 becomes 127. The default may use only bits of the mask (31 does), or
  // sanitize would alter a fresh record.
  int mask;
};
// Video frame rate: below 45 becomes 30, everything else 60.
struct SnapFps {};
// Emptied when longer than the given number of bytes.
struct MaxBytes {
  // Compared with std::string::size, which counts bytes and not characters, so a letter that takes
  // two bytes in UTF-8 counts twice. The limit itself still fits: with 64, a text of 64 bytes
  // stays and one of 65 is emptied as a whole. It is never cut short, so the field holds either
  // the complete text or nothing.
  std::size_t bytes;
};
// Emptied unless it begins with "http://" or "https://" (lower case).
struct HttpUrl {};
// show_titles: false moves the title card to 0 seconds before the clamp of
// title_seconds, then becomes true (see Settings::sanitize).
struct TitleMigration {};
// The larger of the value and 0; a value that is not a number becomes 0.
struct NotNegative {};

// The functions from here on are what the rule column of the table calls. Settings::sanitize
// pastes the column text behind "rule::", so none() becomes rule::none(), and the type of the
// returned object selects the enforce overload in Settings.cpp. A new rule therefore needs three
// parts: a type, a function here and an overload for each field type it serves. If the overload is
// missing or does not match the field, Settings.cpp fails to build.
constexpr None none() { return {}; }
// T comes from the literals in the table, so they have to match the field's type exactly: clamp(0,
// 2) gives Clamp<int> and clamp(0.5f, 1.0f) gives Clamp<float>. A mix such as clamp(0, 1.0f) fails
// deduction, and clamp(0, 1) on a float field finds no enforce overload because an int reference
// cannot bind to a float. Only int and float have overloads, so a double field cannot use this
// rule.
template <typename T>
constexpr Clamp<T> clamp(T lo, T hi) { return {lo, hi}; }
// Not a template, unlike clamp, so integer literals would convert to float here. The defaults in
// the same table rows have to keep each component between lo and hi, because they stand in for NaN
// components without being clamped again.
constexpr EachClamp eachClamp(float lo, float hi) { return {lo, hi}; }
// Serves EqGains fields only, and one pair of limits applies to all ten gains. For eq_gains the
// pair is symmetric around 0, which keeps the replacement value for non-finite gains inside the
// range.
constexpr FiniteClamp finiteClamp(float lo, float hi) { return {lo, hi}; }
// A mask that is not negative also bounds the result, since the AND clears the sign bit:
// keepBits(127) can yield only 0 to 127, whatever integer the file held.
constexpr KeepBits keepBits(int mask) { return {mask}; }
// Takes no arguments because the threshold and both results are fixed in the enforce overload. The
// field can end only as 30 or 60: 44, 0 and negative numbers give 30, while 45 and 120 give 60. A
// default other than these two would be changed by the first sanitize.
constexpr SnapFps snapFps() { return {}; }
// The count is unsigned, so a negative literal in the table would turn into a huge limit that no
// string reaches, and the rule would have no effect.
constexpr MaxBytes maxBytes(std::size_t bytes) { return {bytes}; }
constexpr HttpUrl httpUrl() { return {}; }
// The matching enforce overload does nothing, because it receives only its own field and could not
// reach title_seconds. Settings::sanitize does the work ahead of the field pass, and parse and
// load call that after the last line, so the order of the two keys in the file does not matter:
// show_titles=false with title_seconds=6 ends as true and 0. A second sanitize finds show_titles
// true and changes nothing.
constexpr TitleMigration titleMigration() { return {}; }
// There are overloads for int and double but not for float, so a float field with this rule would
// not compile. The double version asks whether the value is not >= 0 instead of whether it is < 0,
// since every comparison with NaN is false and only the negated form catches it. Thus -5 and NaN
// both become 0 for usage_seconds, and there is no upper limit.
constexpr NotNegative notNegative() { return {}; }

}  // namespace quor::settings_rule

// clang-format off
#define QUOR_SETTINGS_FIELDS(X) \
  X(1,   int,         language,               0,                            clamp(0, 2))                \
  X(2,   int,         fps_mode,               0,                            clamp(0, 3))                \
  X(3,   bool,        background_saver,       true,                         none())                     \
  X(4,   float,       render_scale,           1.0f,                         clamp(0.5f, 1.0f))          \
  X(5,   bool,        auto_resolution,        true,                         none())                     \
  X(6,   bool,        always_on_top,          false,                        none())                     \
  X(7,   bool,        borderless,             false,                        none())                     \
  X(8,   bool,        show_hud,               false,                        none())                     \
  X(9,   bool,        show_splash,            true,                         none())                     \
  X(10,  int,         audio_source,           0,                            clamp(0, 1))                \
  X(11,  int,         band_count,             96,                           clamp(16, 256))             \
  X(12,  float,       sensitivity_db,         0.0f,                         clamp(-12.0f, 12.0f))       \
  X(13,  float,       smoothing,              0.55f,                        clamp(0.0f, 1.0f))          \
  X(14,  bool,        auto_gain,              true,                         none())                     \
  X(15,  bool,        stereo,                 true,                         none())                     \
  X(16,  bool,        listen_mic,             false,                        none())                     \
  X(17,  int,         mic_style,              0,                            clamp(0, 1))                \
  X(18,  int,         mode,                   1,                            clamp(0, kModeCount - 1))   \
  X(19,  int,         palette,                0,                            clamp(0, 63))               \
  X(20,  Color3,      custom_color_1,         (Color3{0.42f, 0.66f, 1.0f}), eachClamp(0.0f, 1.0f))      \
  X(21,  Color3,      custom_color_2,         (Color3{0.65f, 0.48f, 1.0f}), eachClamp(0.0f, 1.0f))      \
  X(22,  Color3,      custom_color_3,         (Color3{1.0f, 0.56f, 0.64f}), eachClamp(0.0f, 1.0f))      \
  X(23,  float,       glow,                   1.0f,                         clamp(0.0f, 2.0f))          \
  X(24,  bool,        particles,              true,                         none())                     \
  X(25,  float,       particle_density,       0.6f,                         clamp(0.0f, 1.0f))          \
  X(26,  bool,        mirror_bars,            true,                         none())                     \
  X(27,  bool,        color_cycle,            false,                        none())                     \
  X(29,  int,         title_seconds,          6,                            clamp(0, 30))               \
  X(30,  int,         clock_mode,             0,                            clamp(0, 2))                \
  X(31,  int,         clock_style,            0,                            clamp(0, 1))                \
  X(32,  int,         clock_position,         1,                            clamp(0, 5))                \
  X(33,  int,         clock_size,             1,                            clamp(0, 2))                \
  X(34,  bool,        clock_seconds,          false,                        none())                     \
  X(28,  bool,        show_titles,            true,                         titleMigration())           \
  X(35,  bool,        cover_transition,       true,                         none())                     \
  X(36,  bool,        cover_colors,           true,                         none())                     \
  X(37,  bool,        cover_backdrop,         true,                         none())                     \
  X(38,  bool,        online_covers,          true,                         none())                     \
  X(39,  bool,        beat_effects,           true,                         none())                     \
  X(40,  bool,        bloom,                  true,                         none())                     \
  X(41,  float,       bloom_strength,         0.9f,                         clamp(0.0f, 2.0f))          \
  X(42,  float,       trails,                 0.3f,                         clamp(0.0f, 1.0f))          \
  X(43,  float,       volume,                 0.8f,                         clamp(0.0f, 1.0f))          \
  X(44,  bool,        muted,                  false,                        none())                     \
  X(45,  bool,        radio_favorites_open,   true,                         none())                     \
  X(46,  bool,        eq_enabled,             false,                        none())                     \
  X(47,  EqGains,     eq_gains,               EqGains{},                    finiteClamp(-12.0f, 12.0f)) \
  X(48,  int,         eq_preset,              0,                            clamp(-1, 9))               \
  X(49,  int,         normalize,              1,                            clamp(0, 2))                \
  X(50,  float,       normalize_preamp_db,    0.0f,                         clamp(-6.0f, 6.0f))         \
  X(51,  bool,        measure_loudness,       true,                         none())                     \
  X(52,  int,         transition,             0,                            clamp(0, 2))                \
  X(53,  float,       crossfade_seconds,      6.0f,                         clamp(1.0f, 15.0f))         \
  X(54,  bool,        transition_visual,      true,                         none())                     \
  X(55,  int,         lyrics_mode,            1,                            clamp(0, 2))                \
  X(56,  bool,        lyrics_online,          true,                         none())                     \
  X(57,  bool,        karaoke,                false,                        none())                     \
  X(58,  bool,        alarm_enabled,          false,                        none())                     \
  X(59,  int,         alarm_minutes,          420,                          clamp(0, 1439))             \
  X(60,  int,         alarm_days,             31,                           keepBits(127))              \
  X(61,  std::string, alarm_station_url,      "",                           httpUrl())                  \
  X(62,  std::string, alarm_station_name,     "",                           none())                     \
  X(63,  float,       alarm_volume,           0.6f,                         clamp(0.05f, 1.0f))         \
  X(64,  int,         alarm_ramp_minutes,     3,                            clamp(0, 30))               \
  X(65,  bool,        alarm_sunrise,          true,                         none())                     \
  X(66,  bool,        remote_enabled,         false,                        none())                     \
  X(67,  bool,        remote_party,           false,                        none())                     \
  X(68,  bool,        remote_karaoke_only,    false,                        none())                     \
  X(69,  bool,        remote_guest_skip,      true,                         none())                     \
  X(70,  bool,        remote_guest_volume,    true,                         none())                     \
  X(71,  bool,        remote_guest_mode,      true,                         none())                     \
  X(72,  int,         remote_wish_limit,      3,                            clamp(0, 99))               \
  X(73,  bool,        remote_internet,        false,                        none())                     \
  X(74,  std::string, remote_room,            "",                           none())                     \
  X(75,  std::string, remote_app_token,       "",                           none())                     \
  X(76,  std::string, remote_phone_token,     "",                           none())                     \
  X(77,  std::string, remote_key,             "",                           none())                     \
  X(78,  bool,        remote_qr_overlay,      false,                        none())                     \
  X(79,  bool,        remote_party_card,      true,                         none())                     \
  X(80,  int,         remote_qr_corner,       3,                            clamp(0, 3))                \
  X(81,  int,         remote_qr_size,         1,                            clamp(0, 2))                \
  X(82,  int,         remote_port,            8765,                         clamp(1024, 65000))         \
  X(83,  std::string, remote_token,           "",                           maxBytes(64))               \
  X(84,  float,       light_brightness,       0.8f,                         clamp(0.05f, 1.0f))         \
  X(85,  bool,        light_wled,             false,                        none())                     \
  X(86,  std::string, wled_host,              "",                           none())                     \
  X(87,  int,         wled_leds,              0,                            clamp(0, 4096))             \
  X(88,  int,         wled_mode,              0,                            clamp(0, 2))                \
  X(89,  int,         wled_effect,            8,                            clamp(0, 8))                \
  X(90,  int,         wled_direction,         2,                            clamp(0, 3))                \
  X(91,  float,       wled_speed,             1.0f,                         clamp(0.25f, 3.0f))         \
  X(92,  float,       wled_trail,             0.5f,                         clamp(0.0f, 1.0f))          \
  X(93,  bool,        wled_drop_flash,        false,                        none())                     \
  X(94,  int,         light_colors,           0,                            clamp(0, 2))                \
  X(95,  Color3,      light_color,            (Color3{1.0f, 0.45f, 0.1f}),  eachClamp(0.0f, 1.0f))      \
  X(96,  int,         wled_shape,             0,                            clamp(0, 2))                \
  X(97,  int,         wled_side_left,         0,                            clamp(0, 2000))             \
  X(98,  int,         wled_side_top,          0,                            clamp(0, 2000))             \
  X(99,  int,         wled_side_right,        0,                            clamp(0, 2000))             \
  X(100, int,         wled_side_bottom,       0,                            clamp(0, 2000))             \
  X(101, int,         wled_start,             0,                            clamp(0, 3))                \
  X(102, bool,        wled_clockwise,         true,                         none())                     \
  X(103, bool,        wled_reverse,           false,                        none())                     \
  X(104, bool,        wled_ambient_beat,      true,                         none())                     \
  X(105, int,         wled_fx,                -1,                           none())                     \
  X(106, bool,        wled_fx_auto,           true,                         none())                     \
  X(107, bool,        wled_fx_colors,         true,                         none())                     \
  X(108, bool,        light_hue,              false,                        none())                     \
  X(109, std::string, hue_bridge,             "",                           none())                     \
  X(110, std::string, hue_user,               "",                           none())                     \
  X(111, std::string, hue_lights,             "",                           none())                     \
  X(112, int,         video_format,           0,                            clamp(0, 2))                \
  X(113, int,         video_fps,              30,                           snapFps())                  \
  X(114, bool,        auto_cycle,             false,                        none())                     \
  X(115, int,         cycle_seconds,          45,                           clamp(5, 600))              \
  X(116, bool,        cycle_on_beat,          true,                         none())                     \
  X(117, bool,        director,               true,                         none())                     \
  X(118, int,         window_x,               -1,                           none())                     \
  X(119, int,         window_y,               -1,                           none())                     \
  X(120, int,         window_width,           1280,                         clamp(320, 16384))          \
  X(121, int,         window_height,          720,                          clamp(200, 16384))          \
  X(122, bool,        fullscreen,             false,                        none())                     \
  X(123, bool,        update_check,           true,                         none())                     \
  X(124, double,      update_last_check,      0.0,                          notNegative())              \
  X(125, int,         update_skipped,         0,                            notNegative())              \
  X(126, double,      usage_seconds,          0.0,                          notNegative())              \
  X(127, int,         donation_hint_stage,    0,                            clamp(0, 2))                \
  X(128, bool,        donation_hint_disabled, false,                        none())
// clang-format on
