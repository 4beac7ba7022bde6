// The room light driver: packets and bodies on their own, then the driver
// against a fake WLED strip and a fake Hue bridge on 127.0.0.1 inside a
// private network namespace, with the bytes checked as the peers decode them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "app/base/Log.h"
#include "app/base/Settings.h"
#include "audio/AnalysisFrame.h"
#include "http/Json.h"
#include "light/RoomLight.h"
#include "light_peers.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

// Red holds the low byte of the LED's index and green the high byte, so any colour in a packet
// tells which LED it came from: LED 489 is {233, 1, 7}.
LedBytes ramp(size_t n) {
  LedBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7};
  return b;
}

TEST(WledPackets, DrgbUpTo490ThenDnrgbPieces) {
  const auto one = wledRealtimePackets(ramp(490));
  ASSERT_EQ(one.size(), 1u);
  // Two header bytes, then three bytes for each of the 490 LEDs.
  EXPECT_EQ(one[0].size(), 2u + 1470u);
  EXPECT_EQ(one[0][0], 2);
  EXPECT_EQ(one[0][1], 2);
  // The last LED's red sits at offset 2 + 3 * 489 = 1469 and holds 489 & 0xff = 233, so the
  // payload starts right after the header.
  EXPECT_EQ(one[0][2 + 3 * 489], 489 & 0xff);

  // sizes and starts run in parallel, one entry per expected packet: its length in bytes and the
  // index of its first LED.
  struct Case {
    size_t n;
    std::vector<size_t> sizes, starts;
  };
  // A piece holds at most 489 LEDs, 4 + 1467 bytes. 491 LEDs leave 2 for a second packet of 4 + 6
  // bytes, 978 fill two exactly with no empty third, and 4096 make eight full pieces (3912 LEDs)
  // plus one of 184.
  const Case cases[] = {{491, {4 + 1467, 4 + 6}, {0, 489}}, {978, {1471, 1471}, {0, 489}},
                        {4096, {1471, 1471, 1471, 1471, 1471, 1471, 1471, 1471, 4 + 3 * 184}, {0, 489, 978, 1467, 1956, 2445, 2934, 3423, 3912}}};
  for (const Case& c : cases) {
    const auto packets = wledRealtimePackets(ramp(c.n));
    ASSERT_EQ(packets.size(), c.sizes.size()) << c.n;
    for (size_t k = 0; k < packets.size(); ++k) {
      const auto& p = packets[k];
      EXPECT_EQ(p.size(), c.sizes[k]);
      EXPECT_EQ(p[0], 4);
      EXPECT_EQ(p[1], 2);
      // The start index is sent high byte first: 3912 arrives as 15 and 72, since 15 * 256 + 72 =
      // 3912.
      EXPECT_EQ(p[2] * 256 + p[3], static_cast<int>(c.starts[k]));
      EXPECT_EQ(p[4], c.starts[k] & 0xff);  // the first LED of the piece
      EXPECT_EQ(p[5], c.starts[k] >> 8);
    }
  }
}

TEST(RoomLightPieces, ListsBodiesAndPalettes) {
  // Empty fields are dropped wherever they stand, but blanks are part of an entry and are not
  // trimmed.
  EXPECT_EQ(splitList("1,,3,"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(splitList(" a ,b"), (std::vector<std::string>{" a ", "b"}));
  EXPECT_TRUE(splitList("").empty());
  EXPECT_TRUE(splitList(",,").empty());

  const Palette3 rgb = {Color3{1, 0, 0}, Color3{0, 1, 0}, Color3{0, 0, 1}};
  // An effect of -1 leaves out "fx" and a null palette leaves out both "pal" and "col", so the
  // strip gets no value for what the caller did not choose. The bodies are compared as text, which
  // also fixes the order of the keys.
  EXPECT_EQ(wledStateBody(204, 57, &rgb),
            R"({"on":true,"bri":204,"seg":{"fx":57,"pal":4,"col":[[255,0,0],[0,255,0],[0,0,255]]}})");
  EXPECT_EQ(wledStateBody(255, -1, nullptr), R"({"on":true,"bri":255,"seg":{}})");
  EXPECT_EQ(wledStateBody(1, -1, &rgb), R"({"on":true,"bri":1,"seg":{"pal":4,"col":[[255,0,0],[0,255,0],[0,0,255]]}})");
  EXPECT_EQ(wledStateBody(9, 3, nullptr), R"({"on":true,"bri":9,"seg":{"fx":3}})");

  // Mode 2 builds the palette from the one given colour: 0.55 times the colour, the colour itself,
  // and the colour moved a fifth of the way to white. For green that is 0.45 * 0.55 = 0.2475, then
  // 0.45, then 0.45 + 0.55 * 0.2 = 0.56.
  const Palette3 fixed = roomLightPalette(2, rgb, nullptr, Color3{1.0f, 0.45f, 0.1f});
  const float want[3][3] = {{0.55f, 0.2475f, 0.055f}, {1, 0.45f, 0.1f}, {1, 0.56f, 0.28f}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(fixed[c].r, want[c][0], 1e-6f);
    EXPECT_NEAR(fixed[c].g, want[c][1], 1e-6f);
    EXPECT_NEAR(fixed[c].b, want[c][2], 1e-6f);
  }
  const Palette3 cover = {Color3{0.1f, 0.2f, 0.3f}, Color3{}, Color3{}};
  EXPECT_EQ(roomLightPalette(1, rgb, nullptr, {}), rgb);  // no cover shown
  EXPECT_EQ(roomLightPalette(1, rgb, &cover, {}), cover);
  // A mode that is not known falls back to the first palette, even when a cover is there.
  EXPECT_EQ(roomLightPalette(7, rgb, &cover, {}), rgb);

  AnalysisFrame a;
  // Black has no chromaticity of its own, so the lamp gets the white point instead of a division
  // by zero.
  const HueLampState black = hueLampState(Palette3{}, a, 0.8f, 12.0f, 1, 3);
  EXPECT_FLOAT_EQ(black.x, 0.3127f);
  EXPECT_FLOAT_EQ(black.y, 0.329f);
  // A frame without level or beat still keeps a quarter of the brightness: 0.25 * 0.8 * 253 =
  // 50.6, cut to 50, plus 1 gives 51.
  EXPECT_EQ(black.bri, 1 + static_cast<int>(0.25f * 0.8f * 253.0f));
  EXPECT_EQ(hueStateBody(black), R"({"on":true,"xy":[0.3127,0.3290],"bri":51,"transitiontime":1})");
  a.level = 1;
  a.beatPulse = 1;
  // Full level, full beat pulse and full brightness reach the top of the range, 1 + 253 = 254.
  EXPECT_EQ(hueLampState(rgb, a, 1.0f, 0, 0, 1).bri, 254);
  const HueLampState red = hueLampState(rgb, a, 1.0f, 0, 0, 1);  // g 0: palette colour 0, pure red
  // These are the chromaticity coordinates of the sRGB red primary. The tolerance allows for
  // rounding in the colour matrix.
  EXPECT_NEAR(red.x, 0.64f, 1e-3f);
  EXPECT_NEAR(red.y, 0.33f, 1e-3f);
}

TEST(WledAudioSync, PacketLayoutAndBandMapping) {
  std::vector<float> bands(96);
  // The values rise with the index, so the largest band of a range is its last one, and a range
  // that is off by one band shows up in the byte.
  for (size_t j = 0; j < bands.size(); ++j) bands[j] = static_cast<float>(j) / 100.0f;
  AnalysisFrame a;
  a.bands = bands;
  a.level = 0.5f;
  const auto p = wledAudioSyncPacket(a, 2.0f, true, 255);
  // memcmp is needed because the header contains zero bytes: five characters, their terminator and
  // two bytes of padding before the first float.
  EXPECT_EQ(std::memcmp(p.data(), "00002\0\0\0", 8), 0);
  // Copies the four bytes out, since the packet is a plain byte buffer and reading it through a
  // float pointer would be undefined.
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, p.data() + at, 4);
    return v;
  };
  // The level 0.5 on a scale of 255 is 127.5 here. The next float also carries the factor 2.0
  // passed in the call: 0.5 * 2 * 255 = 255.
  EXPECT_FLOAT_EQ(f32(8), 127.5f);
  EXPECT_FLOAT_EQ(f32(12), 255.0f);
  EXPECT_EQ(p[16], 1);
  EXPECT_EQ(p[17], 255);
  // Value 0 takes the largest of bands 5..16, value 1 of 16..22, value 15 of 83..87.
  auto byteOf = [](int band) { return static_cast<int>(std::trunc(static_cast<float>(band) / 100.0f * 255.0f + 0.5f)); };
  EXPECT_EQ(p[18], byteOf(16));
  EXPECT_EQ(p[19], byteOf(22));
  EXPECT_EQ(p[18 + 15], byteOf(87));
  EXPECT_EQ(p[34], 0);
  // The magnitude comes from the largest of all 96 bands, here the last one at 0.95, although the
  // sixteen values above stop at band 87.
  EXPECT_FLOAT_EQ(f32(36), 0.95f * 1024.0f);
  EXPECT_FLOAT_EQ(f32(40), 11025.0f);  // 16 kHz, clamped

  // Band 6 loudest alone: the major peak is its frequency; earlier bands win ties.
  std::fill(bands.begin(), bands.end(), 0.0f);
  // a.bands is not assigned again, so the expectations rely on the frame still referring to this
  // vector's storage. Bands 6 and 40 are equally loud, and only a strict comparison keeps the
  // earlier one.
  bands[6] = 0.5f;
  bands[40] = 0.5f;
  const auto q = wledAudioSyncPacket(a, 0, false, 0);
  float major;
  std::memcpy(&major, q.data() + 40, 4);
  // The bands are spaced evenly in pitch from 30 Hz to 16 kHz, a ratio of 533.333 over 95 steps.
  // Band 6 lies near 44.6 Hz, while band 40 would give about 422 Hz.
  EXPECT_NEAR(major, 30.0 * std::pow(533.333, 6.0 / 95.0), 0.01);
  // No bands at all and silent bands must give the same packet values: sixteen zeros, no
  // magnitude, and a major peak of 1 Hz, not 0.
  for (const std::vector<float>& none : {std::vector<float>{}, std::vector<float>(96, 0.0f)}) {
    a.bands = none;
    const auto z = wledAudioSyncPacket(a, 0, false, 3);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(z[18 + k], 0);
    float mag, major;
    std::memcpy(&mag, z.data() + 36, 4);
    std::memcpy(&major, z.data() + 40, 4);
    EXPECT_EQ(mag, 0.0f);
    EXPECT_EQ(major, 1.0f);
  }
}

TEST(WledAudioSync, EffectDescriptors) {
  // The two lists are parallel: the position in them is the effect's id, and a descriptor belongs
  // to the name at the same position.
  const std::string eff = R"(["Solid","Blink","RSVD","Gravimeter","-","Juggles","Midnoise","","Waterfall","Pixels"])";
  const std::string fx =
      R"(["","@Speed;;;01",null,"Rate@;;!;1v;sx=96","@;;;1f","Juggles@!;!;!;1f","Midnoise@;;;2","@;;;1v","Waterfall@;;;1f;m12=2","Pixels@;;"])";
  const auto list = parseWledAudioEffects(eff, fx);
  // Kept: 1 with v or f in the fourth field and a usable name, sorted by
  // name. Dropped: no flags, "01" (neither v nor f), a null descriptor,
  // "RSVD", "-", just "2", an empty name, only three fields.
  ASSERT_EQ(list.size(), 3u);
  // The name comes from the effect list, not from the text before the @, which reads "Rate" for
  // this entry.
  EXPECT_EQ(list[0].name, "Gravimeter");
  EXPECT_EQ(list[0].id, 3);
  EXPECT_EQ(list[1].name, "Juggles");
  EXPECT_EQ(list[1].id, 5);
  EXPECT_EQ(list[2].name, "Waterfall");
  EXPECT_EQ(list[2].id, 8);
  // A descriptor list that is not an array, or a name list that does not parse, gives an empty
  // result and no error.
  EXPECT_TRUE(parseWledAudioEffects("[\"a\"]", "{}").empty());
  EXPECT_TRUE(parseWledAudioEffects("nope", "[]").empty());
}

// [Private network: the driver against fake devices]

TEST(RoomLightNamespace, PeerTestsPassInAPrivateNetwork) {
  // The peer tests skip themselves outside the namespace, so this call is what gets them run for
  // real in an ordinary test run.
  test::expectPassInLanNamespace("RoomLightPeer.*");
}

// Each test talks to a Python process that plays both the WLED strip and the Hue bridge. The only
// links to it besides the network are two files: config.json, from which it takes its answers, and
// log, where it records what it received, one JSON object per line. Tests write the first, run the
// driver, then poll the second.
class RoomLightPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping comes before the directory is made. TearDown still runs after a skip, which is why
    // it checks for an empty dir_.
    if (!test::insideLanNamespace()) GTEST_SKIP() << "runs inside RoomLightNamespace";
    dir_ = test::makeScratchDir("room-light");
    ASSERT_FALSE(dir_.empty());
    // The configuration has to be on disk before the peer starts, as its path is handed over on
    // the command line.
    setConfig(defaultConfig());
    peer_ = std::make_unique<test::PyPeer>(
        std::vector<std::string>{"fake_wled.py", (dir_ / "config.json").string(), (dir_ / "log").string()});
    ASSERT_TRUE(peer_->ready());
  }
  void TearDown() override {
    // Ends the peer first, since it works with files in the directory that is removed next.
    peer_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Makes a JSON string literal: {"a":1} becomes "{\"a\":1}". Only quotes and backslashes are
  // escaped, so the text must not contain control characters such as line breaks.
  static std::string quote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }
  // The bodies the peer serves, kept as raw text so that a test can also serve something that is
  // not JSON. By default the strip reports 491 LEDs and the discovery list holds one usable
  // address among three entries.
  struct Config {
    std::string info = R"({"ver":"0.15.0","name":"Regal","leds":{"count":491}})";
    std::string cfg = R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":0}}}})";
    std::string eff = R"(["Solid","Gravimeter","Juggles"])";
    std::string fxdata = R"(["","Rate@;;!;1v","Juggles@!;!;!;1f"])";
    std::string lights = R"({"1":{"name":"Stehlampe"},"3":{"name":"Decke"}})";
    std::string discovery = R"([{"id":"x","internalipaddress":"127.0.0.1"},{"internalipaddress":""},{"id":"y"}])";
    int cfgPostStatus = 200;
  };
  static Config defaultConfig() { return {}; }
  // Writes a second file and renames it over the first. The rename replaces the file in one step,
  // so a peer reading at that moment gets either the old or the new configuration, not half of
  // one.
  void setConfig(const Config& c) {
    std::ofstream out(dir_ / "config.json.tmp");
    out << "{\"info\":" << quote(c.info) << ",\"cfg\":" << quote(c.cfg) << ",\"eff\":" << quote(c.eff)
        << ",\"fxdata\":" << quote(c.fxdata) << ",\"lights\":" << quote(c.lights)
        << ",\"discovery\":" << quote(c.discovery) << ",\"cfgPostStatus\":" << c.cfgPostStatus << "}";
    // Closing flushes the stream. Without it the rename could put an incomplete file in place.
    out.close();
    std::filesystem::rename(dir_ / "config.json.tmp", dir_ / "config.json");
  }

  // Reads the whole log anew on each call and keeps its order. A line that does not parse, such as
  // one still being written, is skipped and can turn up in the next poll.
  std::vector<JsonValue> events(const std::string& kind) const {
    std::vector<JsonValue> out;
    std::ifstream in(dir_ / "log");
    for (std::string line; std::getline(in, line);)
      if (auto v = json::parse(line); v && v->getString("kind") == kind) out.push_back(*v);
    return out;
  }
  std::vector<JsonValue> http(const std::string& method, const std::string& path) const {
    std::vector<JsonValue> out;
    for (JsonValue& v : events("http"))
      if (v.getString("method") == method && v.getString("path") == path) out.push_back(std::move(v));
    return out;
  }
  // Polls until the condition holds, at most 15 s (slow, loaded machines).
  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    // One last look, because the condition may have come true during the final sleep.
    return done();
  }
  // Lets datagrams still on their way land first, so the log starts clean.
  void clearLog() {
    std::this_thread::sleep_for(100ms);
    std::ofstream(dir_ / "log", std::ios::trunc);
  }

  // Mode 0 makes the driver send colour packets, mode 2 audio sync packets with an effect running
  // on the strip. Everything not set here keeps its default.
  static Settings wledSettings(int leds, int mode) {
    Settings s;
    s.light_wled = true;
    s.wled_host = "127.0.0.1";
    s.wled_leds = leds;
    s.wled_mode = mode;
    return s;
  }

  std::filesystem::path dir_;
  std::unique_ptr<test::PyPeer> peer_;
};

TEST_F(RoomLightPeer, LedCountsAreClampedToTheSettingsRange) {
  struct Case {
    std::string count;
    int query;  // queryLedCount and probeWled's ledCount
  };
  // 1e300 does not fit an int, so the number has to be limited before it is converted. A count
  // sent as a string is not taken as a number and gives 0, and a fraction is cut, not rounded.
  const Case cases[] = {{"491", 491}, {"2e9", 4096}, {"-1", 0}, {"1e300", 4096}, {"\"12\"", 0}, {"12.9", 12}};
  for (const Case& c : cases) {
    Config cfg;
    cfg.info = R"({"ver":"0.14.4","name":"Regal","leds":{"count":)" + c.count + "}}";
    setConfig(cfg);
    EXPECT_EQ(queryLedCount("127.0.0.1"), c.query) << c.count;
    const RoomLight::WledInfo info = probeWled("127.0.0.1");
    EXPECT_EQ(info.ledCount, c.query) << c.count;
    // A strip that answers but reports no LEDs is not ok, yet its name and version are still
    // filled in.
    EXPECT_EQ(info.ok, c.query > 0);
    EXPECT_EQ(info.name, "Regal");
    EXPECT_EQ(info.version, "0.14.4");

    // The driver as --wled starts it: one LED until the strip says more.
    RoomLight light;
    light.configure(wledSettings(1, 0));
    // The host is a numeric address, so no look-up is needed and the sender is open right after
    // the first configure.
    EXPECT_TRUE(light.realtimeActive());
    std::optional<int> got;
    if (c.query > 1) {
      // The count arrives from the background, so the test polls. The result is kept in got
      // because taking it hands it over.
      waitFor([&] { return (got = light.takeLedCount()).has_value(); });
      EXPECT_EQ(got, c.query) << c.count;
    } else {
      // That nothing arrives can only be shown by waiting. A count of 0 must not replace the one
      // LED already configured.
      std::this_thread::sleep_for(300ms);
      EXPECT_FALSE(light.takeLedCount()) << c.count;
    }
  }
  EXPECT_FALSE(probeWled("127.0.0.2").ok);  // nothing listens there
}

TEST_F(RoomLightPeer, RealtimePacketsAtMostFortyASecond) {
  RoomLight light;
  Settings s = wledSettings(491, 0);
  light.configure(s);
  ASSERT_TRUE(light.realtimeActive());
  AnalysisFrame a;
  std::vector<float> bands(96, 0.5f);
  a.bands = bands;
  a.level = 0.5f;
  RoomLight::Input in;
  in.analysis = &a;
  in.palette = {Color3{1, 0, 0}, Color3{0, 1, 0}, Color3{0, 0, 1}};
  // One second at 144 frames a second: a send every fourth frame (27.8 ms).
  for (int f = 0; f < 144; ++f) {
    in.dt = 1.0f / 144.0f;
    in.time = static_cast<float>(f) / 144.0f;
    // Called before each frame with unchanged settings. This must not restart the sender or its
    // timing, or the count below would be off.
    light.configure(s);
    light.update(in);
  }
  ASSERT_TRUE(waitFor([&] { return events("dnrgb").size() >= 72; }));
  std::this_thread::sleep_for(50ms);
  const auto packets = events("dnrgb");
  // At most forty a second means 25 ms between sends. Three frames are 20.8 ms, too short, so each
  // send waits for the fourth: 144 / 4 = 36 sends. The sleep above gives surplus packets time to
  // show, as the wait ends at 72.
  EXPECT_EQ(packets.size(), 72u);  // 36 sends of two pieces
  for (size_t k = 0; k < packets.size(); ++k) {
    const bool first = packets[k].getInt("start") == 0;
    EXPECT_EQ(packets[k].getInt("size"), first ? 4 + 1467 : 4 + 6);
    EXPECT_EQ(packets[k].getInt("start"), first ? 0 : 489);
    EXPECT_EQ(packets[k].getInt("timeout"), 2);
  }
  EXPECT_TRUE(events("drgb").empty());

  // 490 LEDs: one DRGB packet; WLED switched off: nothing more.
  clearLog();
  s.wled_leds = 490;
  for (int f = 0; f < 8; ++f) {
    // A frame of 33.3 ms is longer than the 25 ms between sends, so each of the eight frames sends
    // one packet.
    in.dt = 1.0f / 30.0f;
    light.configure(s);
    light.update(in);
  }
  ASSERT_TRUE(waitFor([&] { return events("drgb").size() >= 8; }));
  EXPECT_EQ(events("drgb").front().getInt("size"), 2 + 1470);
  s.light_wled = false;
  light.configure(s);
  EXPECT_FALSE(light.realtimeActive());
  // Clearing comes after the sender is closed, so packets from the loop above land in the old log
  // and are not counted below.
  clearLog();
  for (int f = 0; f < 8; ++f) light.update(in);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(events("drgb").empty());
  // WLED on with no LED count: no sender.
  s = wledSettings(0, 0);
  light.configure(s);
  EXPECT_FALSE(light.realtimeActive());
}

TEST_F(RoomLightPeer, HostNamesResolveOffTheFrame) {
  RoomLight light;
  Settings s = wledSettings(20, 0);
  s.wled_host = "localhost";
  // The first call only starts the look-up; the sender opens when it ends.
  light.configure(s);
  EXPECT_FALSE(light.realtimeActive());
  // configure also picks up the finished look-up, so it has to be called again while waiting. The
  // driver's frame loop does the same.
  ASSERT_TRUE(waitFor([&] {
    light.configure(s);
    return light.realtimeActive();
  }));
  AnalysisFrame a;
  RoomLight::Input in;
  in.analysis = &a;
  // 30 ms is more than one send interval, so a single update is enough for a packet.
  in.dt = 0.03f;
  light.update(in);
  ASSERT_TRUE(waitFor([&] { return !events("drgb").empty(); }));
  EXPECT_EQ(events("drgb")[0].getInt("size"), 2 + 60);

  // A name that does not resolve leaves the sender closed and is asked
  // again only after a pause, not every frame.
  openLogFile(dir_ / "quorvant.log");
  // The .invalid domain is reserved and does not resolve anywhere, so the look-up fails whatever
  // the machine's name server is.
  s.wled_host = "no-such-strip.invalid";
  light.configure(s);
  EXPECT_FALSE(light.realtimeActive());
  // At 2 ms or more a round this calls configure for at least 0.4 s, long enough for repeated
  // look-ups to leave more than one warning.
  for (int f = 0; f < 200; ++f) {
    light.configure(s);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(light.realtimeActive());
  closeLogFile();
  std::ifstream logged(dir_ / "quorvant.log");
  int warnings = 0;
  for (std::string line; std::getline(logged, line);)
    warnings += line == "[warn] WLED: no-such-strip.invalid nicht erreichbar";
  EXPECT_EQ(warnings, 1);
}

TEST_F(RoomLightPeer, SetupSwitchesAudioSyncOnlyWhenNeeded) {
  struct Case {
    std::string cfg, version;
    int cfgPostStatus;
    std::string status, post;  // post: the expected body, empty = none
  };
  const std::string mode2 = R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":2}}}})";
  // The mode to switch to depends on the version: 6 from 0.15 on, 2 before that and for a version
  // that cannot be read. A post is needed if the mode differs or "enabled" is not a true boolean,
  // so a 1 there counts as off. A missing AudioReactive section is "noaudio", while an answer that
  // is no JSON is "unreachable".
  const Case cases[] = {
      {R"({"um":{}})", "0.15.0", 200, "noaudio", ""},
      {R"({"id":1})", "0.15.0", 200, "noaudio", ""},
      {R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":0}}}})", "0.14.4", 200, "ready",
       R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":2}}}})"},
      {R"({"um":{"AudioReactive":{"sync":{"mode":0}}}})", "0.15.0", 200, "ready",
       R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})"},
      {R"({"um":{"AudioReactive":{"enabled":false,"sync":{"mode":6}}}})", "1.0", 200, "ready",
       R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})"},
      {R"({"um":{"AudioReactive":{"enabled":1,"sync":{"mode":2}}}})", "abc", 200, "ready",
       R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":2}}}})"},
      {R"({"um":{"AudioReactive":{}}})", "0.15.0", 500, "unreachable",
       R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})"},
      {mode2, "0.14.4", 200, "ready", ""},
      {R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})", "0.15.0", 200, "ready", ""},
      {"not json", "0.15.0", 200, "unreachable", ""},
  };
  for (const Case& c : cases) {
    Config cfg;
    cfg.cfg = c.cfg;
    cfg.info = R"({"ver":")" + c.version + R"(","leds":{"count":30}})";
    cfg.cfgPostStatus = c.cfgPostStatus;
    setConfig(cfg);
    // Drops the requests of the case before, so the posts counted below belong to this one.
    clearLog();
    const RoomLight::SetupResult r = setupWledAudioSync("127.0.0.1");
    EXPECT_EQ(r.status, c.status) << c.cfg;
    const auto posts = http("POST", "/json/cfg");
    if (c.post.empty()) {
      EXPECT_TRUE(posts.empty()) << c.cfg;
    } else {
      // Exactly one, also where the strip answers with 500: a refused change is reported and not
      // tried again.
      ASSERT_EQ(posts.size(), 1u) << c.cfg;
      EXPECT_EQ(posts[0].getString("body"), c.post);
    }
    if (c.status == "ready") {
      ASSERT_EQ(r.effects.size(), 2u);
      EXPECT_EQ(r.effects[0].name, "Gravimeter");
      EXPECT_EQ(r.effects[1].name, "Juggles");
    } else {
      EXPECT_TRUE(r.effects.empty());
    }
  }
  RoomLight::SetupResult none = setupWledAudioSync("127.0.0.2");
  EXPECT_EQ(none.status, "unreachable");
}

TEST_F(RoomLightPeer, NativeModeStreamsAudioSyncAndPostsState) {
  Config cfg;
  cfg.cfg = R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})";
  setConfig(cfg);
  RoomLight light;
  Settings s = wledSettings(30, 2);
  // Sent to the strip as 0.8 * 255 = 204.
  s.light_brightness = 0.8f;
  light.configure(s);
  ASSERT_TRUE(light.realtimeActive());
  AnalysisFrame a;
  std::vector<float> bands(96, 0.25f);
  a.bands = bands;
  a.level = 0.25f;
  RoomLight::Input in;
  in.analysis = &a;
  in.palette = {Color3{1, 0, 0}, Color3{0, 1, 0}, Color3{0, 0, 1}};
  in.title = "Erstes Lied";
  // 144 frames a second: a packet every third frame. A beat between two
  // packets rides on the next one.
  int frame = 0;
  // Runs one frame the way the application does, configure before update. The beat flag is set
  // anew each time, so a beat lasts a single frame.
  auto step = [&](float dt, bool beat = false) {
    a.beat = beat;
    in.dt = dt;
    light.configure(s);
    light.update(in);
    ++frame;
  };
  // A breath now and then so that the peer's receive buffer keeps up.
  for (int f = 0; f < 300 * 3; ++f) {
    // Three frames are 20.8 ms, so packets leave on frames 2, 5, 8 and so on. The beat on frame 4
    // falls between the first two and has to show in the second, k == 1, and in no other.
    step(1.0f / 144.0f, f == 4);
    if (f % 3 == 2) std::this_thread::sleep_for(300us);
  }
  // Setup runs in the background, so after these frames it may or may not be finished. The stream
  // does not wait for it.
  EXPECT_EQ(light.setupStatus() == "setup" || light.setupStatus() == "ready", true);
  ASSERT_TRUE(waitFor([&] { return events("sync").size() >= 300; }));
  std::this_thread::sleep_for(50ms);
  const auto sync = events("sync");
  // 300 packets are enough to take the one-byte counter past its wrap at 256.
  ASSERT_EQ(sync.size(), 300u);
  for (size_t k = 0; k < sync.size(); ++k) {
    EXPECT_EQ(sync[k].getInt("counter"), static_cast<int>(k % 256)) << k;  // wraps from 255 to 0
    // The six header bytes in hex: the characters 00002 and the terminating zero.
    EXPECT_EQ(sync[k].getString("header"), "303030303200");
    EXPECT_EQ(sync[k].getInt("peak"), k == 1 ? 1 : 0) << k;
    EXPECT_FLOAT_EQ(static_cast<float>(sync[k].getNumber("raw")), 0.25f * 255.0f);
  }
  const JsonValue* bandsSeen = sync[0].find("bands");
  ASSERT_TRUE(bandsSeen && bandsSeen->items.size() == 16u);
  // 0.25 * 255 = 63.75, rounded to 64.
  EXPECT_EQ(bandsSeen->items[0].asInt(), 64);

  // Once ready: the effect list, the first effect and one state post.
  ASSERT_TRUE(waitFor([&] {
    // Frames go on while waiting, since configure and update are what move the driver from a
    // finished setup to its first post.
    step(1.0f / 144.0f);
    return !http("POST", "/json/state").empty();
  }));
  EXPECT_EQ(light.setupStatus(), "ready");
  ASSERT_EQ(light.nativeEffects().size(), 2u);
  EXPECT_EQ(light.nativeEffect(), 1);  // Gravimeter, first by name
  EXPECT_EQ(http("POST", "/json/state").front().getString("body"),
            R"({"on":true,"bri":204,"seg":{"fx":1,"pal":4,"col":[[255,0,0],[0,255,0],[0,0,255]]}})");

  // A new title picks the other effect; a brightness change posts at once.
  in.title = "Zweites Lied";
  step(1.0f / 144.0f);
  ASSERT_TRUE(waitFor([&] {
    step(1.0f / 144.0f);
    return http("POST", "/json/state").size() >= 2;
  }));
  EXPECT_EQ(light.nativeEffect(), 2);
  EXPECT_NE(http("POST", "/json/state")[1].getString("body").find("\"fx\":2"), std::string_view::npos);
  s.light_brightness = 0.05f;
  // Both settings change before the next frame, so one post carries them: 0.05 * 255 = 12.75 is
  // rounded to 13, and without colours "pal" and "col" are left out.
  s.wled_fx_colors = false;
  ASSERT_TRUE(waitFor([&] {
    step(1.0f / 144.0f);
    return http("POST", "/json/state").size() >= 3;
  }));
  EXPECT_EQ(http("POST", "/json/state")[2].getString("body"), R"({"on":true,"bri":13,"seg":{"fx":2}})");

  // At 30 frames a second every frame sends.
  clearLog();
  for (int f = 0; f < 10; ++f) step(1.0f / 30.0f);
  ASSERT_TRUE(waitFor([&] { return events("sync").size() >= 10; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(events("sync").size(), 10u);
  // Leaving the mode stops the stream.
  s.wled_mode = 0;
  light.configure(s);
  // Only after the mode has changed, so that sync packets sent earlier are gone from the log
  // before the empty check.
  clearLog();
  for (int f = 0; f < 10; ++f) step(1.0f / 30.0f);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(events("sync").empty());
}

TEST_F(RoomLightPeer, HueDiscoveryPairingLampsAndStateRotation) {
  // The discovery address is replaced by the peer's, so the search stays inside the namespace.
  RoomLight light("http://127.0.0.1/discovery");
  // Waits for the result of the one request under way and checks that nothing is pending
  // afterwards. After a timeout it returns an empty result, so the test fails in its expectations
  // and does not crash.
  auto take = [&]() -> RoomLight::HueResult {
    std::optional<RoomLight::HueResult> r;
    EXPECT_TRUE(waitFor([&] { return (r = light.takeHueResult()).has_value(); }));
    EXPECT_FALSE(light.huePending());
    return r.value_or(RoomLight::HueResult{});
  };
  light.findHueBridges();
  // Of the three entries served, one has an empty address and one has none. Both are left out.
  EXPECT_EQ(take().bridges, (std::vector<std::string>{"127.0.0.1"}));
  light.pairHue("127.0.0.1");
  // The first try stands for a bridge whose link button has not been pressed. The caller has to
  // ask again, as the driver does not repeat the request: two calls make exactly two posts below.
  EXPECT_EQ(take().error, "button");
  light.pairHue("127.0.0.1");
  const RoomLight::HueResult paired = take();
  EXPECT_EQ(paired.username, "quorUser42");
  EXPECT_TRUE(paired.error.empty());
  const auto pairs = http("POST", "/api");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].getString("body"), R"({"devicetype":"quorvant#pc"})");
  light.listHueLights("127.0.0.1", "quorUser42");
  const RoomLight::HueResult lamps = take();
  ASSERT_EQ(lamps.lights.size(), 2u);
  EXPECT_EQ(lamps.lights[0].id, "1");
  EXPECT_EQ(lamps.lights[0].name, "Stehlampe");
  // Lamp ids are the bridge's own keys and may have gaps, so they must not be taken for positions
  // in the list.
  EXPECT_EQ(lamps.lights[1].id, "3");
  light.listHueLights("127.0.0.1", "nobody\r\nX: 1");
  EXPECT_EQ(take().error, "unreachable");
  light.pairHue("127.0.0.2");
  EXPECT_EQ(take().error, "unreachable");

  // Two lamps in turn, at least 110 ms apart, black palette: the white point.
  clearLog();
  Settings s;
  s.light_hue = true;
  s.hue_bridge = "127.0.0.1";
  s.hue_user = "quorUser42";
  s.hue_lights = "1,,3,";
  AnalysisFrame a;
  RoomLight::Input in;
  in.analysis = &a;
  light.configure(s);
  // The sender starts with the configuration; a lamp it reaches before the
  // first update gets the state a new lamp starts with.
  const std::string_view unset = R"({"on":true,"xy":[0.3000,0.3000],"bri":128,"transitiontime":1})";
  // The state puts without the starting ones. At most two are dropped, one for each lamp, and only
  // from the front, so a starting state that comes later stays in and fails the body check.
  const auto lampPuts = [&] {
    std::vector<JsonValue> puts;
    for (JsonValue& e : events("http"))
      if (e.getString("method") == "PUT") puts.push_back(std::move(e));
    size_t first = 0;
    while (first < puts.size() && first < 2 && puts[first].getString("body") == unset) ++first;
    puts.erase(puts.begin(), puts.begin() + static_cast<std::ptrdiff_t>(first));
    return puts;
  };
  ASSERT_TRUE(waitFor([&] {
    light.update(in);
    return lampPuts().size() >= 4;
  }));
  const std::vector<JsonValue> puts = lampPuts();
  ASSERT_GE(puts.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const std::string_view path = puts[k].getString("path");
    EXPECT_TRUE(path == "/api/quorUser42/lights/1/state" || path == "/api/quorUser42/lights/3/state") << path;
    EXPECT_EQ(puts[k].getString("body"), R"({"on":true,"xy":[0.3127,0.3290],"bri":51,"transitiontime":1})");
    if (k > 0) {
      EXPECT_NE(path, puts[k - 1].getString("path"));  // in turn
      // The times come from the peer's log, in seconds, so the gap is measured where the requests
      // arrive and not where they are sent.
      EXPECT_GE(puts[k].getNumber("t") - puts[k - 1].getNumber("t"), 0.110);
    }
  }

  // A lamp id with a line break: nothing reaches the bridge.
  s.hue_lights = "1\r\nX-Evil: 1";
  light.configure(s);
  // Together with the pause in clearLog this lets a request for the earlier lamp list finish
  // before the log is emptied.
  std::this_thread::sleep_for(50ms);
  clearLog();
  // 20 rounds of 15 ms are at least 300 ms, time for two sends at the 110 ms spacing if the lamp
  // were accepted.
  for (int f = 0; f < 20; ++f) {
    light.update(in);
    std::this_thread::sleep_for(15ms);
  }
  EXPECT_TRUE(http("PUT", "/api/quorUser42/lights/1/state").empty());
  EXPECT_TRUE(events("http").empty());
  // Hue without a user name: no sender thread, nothing sent.
  s.hue_lights = "1";
  s.hue_user.clear();
  light.configure(s);
  clearLog();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(events("http").empty());
}

}  // namespace
}  // namespace quor
