// The pieces of the radio stream that need no network: playlist reading,
// ICY demultiplexing and stream titles, the time-shift buffer and the title
// time line.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <vector>

#include "radio/RadioStream.h"

using namespace quor;

TEST(RadioPlaylist, AddressesAndContents) {
  const struct {
    std::string url;
    bool playlist;
  } urls[] = {{"http://x/a.pls?sid=1", true}, {"http://x/A.M3U8", true}, {"http://x/list.m3u", true},
              {"http://x/live.mp3", false},   {"http://x/m3u?x=.pls", false}, {"http://x/pls", false}};
  for (const auto& c : urls) EXPECT_EQ(isPlaylistUrl(c.url), c.playlist) << c.url;

  const struct {
    std::string text, stream;
  } lists[] = {
      {"#EXTM3U\n#EXTINF:-1,X\n  http://s.example/live  \r\nhttp://second/\n", "http://s.example/live"},
      {"[playlist]\nNumberOfEntries=2\nFile2=http://two/\nFile1=http://one/\n", "http://two/"},
      {"file1 = https://spaced/\n", "https://spaced/"},
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://hls.example/a.m3u8\n", ""},
      {"file:///etc/hostname\nhttp://after/\n", "http://after/"},
      {"file:///etc/hostname\n", ""},
      {"http:/\nftp://x/\n", ""},
      {"", ""},
  };
  for (const auto& c : lists) EXPECT_EQ(parsePlaylist(c.text), c.stream) << c.text;
}

TEST(RadioPlaylist, StreamTitles) {
  const struct {
    std::string meta, title;
  } cases[] = {
      {"StreamTitle='Artist - Song';StreamUrl='';", "Artist - Song"},
      {"StreamTitle='Guns N' Roses - Don't Cry';", "Guns N' Roses - Don't Cry"},
      {"StreamTitle='  Padded  ';\0\0\0", "Padded"},
      {std::string("StreamTitle='Nul';\0\0\0\0\0", 23), "Nul"},
      {"StreamTitle='No end", ""},
      {"StreamTitle='Quote' only", "Quote"},
      {"StreamTitle='';", ""},
      {"StreamTitle='   ';", ""},
      {"StreamUrl='x';", ""},
      {"short", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseStreamTitle(c.meta), c.title) << c.meta;
}

namespace {

struct Demuxed {
  std::string audio;
  std::vector<std::string> titles;
};

std::string metaBlock(const std::string& text) {
  std::string padded = text;
  padded.resize((text.size() + 15) / 16 * 16, '\0');
  return std::string(1, char(padded.size() / 16)) + padded;
}

}  // namespace

TEST(IcyDemuxer, SplitsAtEveryOffset) {
  // Audio of 8192-byte runs with a title block, an empty block and a
  // 4,080-byte block between them, fed in two pieces split at every offset
  // around the blocks and once byte by byte.
  const int metaInt = 8192;
  std::string audio(3 * metaInt, '\0');
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = char('a' + i % 26);
  std::string big = "StreamTitle='Big';";
  big.resize(4080, ' ');
  const std::string stream = audio.substr(0, metaInt) + metaBlock("StreamTitle='Eins - Zwei';StreamUrl='';") +
                             audio.substr(metaInt, metaInt) + std::string(1, '\0') + audio.substr(2 * metaInt) +
                             metaBlock(big);
  ASSERT_EQ(uint8_t(stream[2 * metaInt + 1 + 48]), 0);

  auto run = [&](const std::vector<size_t>& cuts) {
    Demuxed d;
    IcyDemuxer demuxer(
        metaInt, [&](std::span<const uint8_t> a) { d.audio.append(reinterpret_cast<const char*>(a.data()), a.size()); },
        [&](std::string_view t) { d.titles.emplace_back(t); });
    size_t pos = 0;
    for (size_t cut : cuts) {
      demuxer.feed({reinterpret_cast<const uint8_t*>(stream.data()) + pos, cut - pos});
      pos = cut;
    }
    demuxer.feed({reinterpret_cast<const uint8_t*>(stream.data()) + pos, stream.size() - pos});
    return d;
  };
  for (size_t cut = metaInt - 2; cut < metaInt + 52; ++cut) {
    const Demuxed d = run({cut});
    EXPECT_EQ(d.audio, audio) << cut;
    EXPECT_EQ(d.titles, (std::vector<std::string>{"Eins - Zwei", std::string("Big")})) << cut;
  }
  std::vector<size_t> everyByte(stream.size() - 1);
  std::iota(everyByte.begin(), everyByte.end(), size_t{1});
  const Demuxed bytewise = run(everyByte);
  EXPECT_EQ(bytewise.audio, audio);
  EXPECT_EQ(bytewise.titles.size(), 2u);

  // Without a meta interval (absent, "abc", "-1" all read as 0 or below)
  // every byte is audio.
  for (int none : {0, -1}) {
    Demuxed d;
    IcyDemuxer demuxer(
        none, [&](std::span<const uint8_t> a) { d.audio.append(reinterpret_cast<const char*>(a.data()), a.size()); },
        [&](std::string_view t) { d.titles.emplace_back(t); });
    demuxer.feed({reinterpret_cast<const uint8_t*>(stream.data()), stream.size()});
    EXPECT_EQ(d.audio, stream);
    EXPECT_TRUE(d.titles.empty());
  }
}

TEST(StreamBuffer, WindowMarkersAndReads) {
  const std::atomic<bool> noStop{false};
  StreamBuffer buffer(4 * kRadioChunkBytes);
  std::vector<uint8_t> piece(10000);
  uint64_t written = 0;
  buffer.addTitle("Erster");
  auto appendUpTo = [&](uint64_t end) {
    while (written < end) {
      const size_t n = size_t(std::min<uint64_t>(piece.size(), end - written));
      for (size_t i = 0; i < n; ++i) piece[i] = uint8_t((written + i) % 251);
      buffer.append({piece.data(), n});
      written += n;
    }
  };
  appendUpTo(3 * kRadioChunkBytes);
  buffer.addTitle("Zweiter");
  buffer.addTitle("Zweiter");  // a repeat adds nothing
  EXPECT_EQ(buffer.titleMarkers().size(), 2u);
  EXPECT_FALSE(buffer.titleMarkers()[0].hadPrevious);
  EXPECT_TRUE(buffer.titleMarkers()[1].hadPrevious);
  EXPECT_EQ(buffer.titleMarkers()[1].position, 3 * kRadioChunkBytes);

  appendUpTo(5 * kRadioChunkBytes + 5);
  // Whole chunks are dropped: the window holds at most its size.
  EXPECT_EQ(buffer.firstPosition(), 2 * kRadioChunkBytes);
  EXPECT_EQ(buffer.endPosition(), 5 * kRadioChunkBytes + 5);
  EXPECT_EQ(buffer.titleMarkers().size(), 2u);  // the title running at the window's start stays

  uint64_t pos = 0;  // dropped: reading continues at the oldest byte kept
  std::vector<uint8_t> dst(3 * kRadioChunkBytes + 100);
  const size_t n = buffer.read(pos, dst, noStop);
  EXPECT_EQ(n, 3 * kRadioChunkBytes + 5);
  EXPECT_EQ(pos, buffer.endPosition());
  bool same = true;
  for (size_t i = 0; i < n; ++i) same = same && dst[i] == uint8_t((2 * kRadioChunkBytes + i) % 251);
  EXPECT_TRUE(same);

  const std::vector<uint8_t> part = buffer.copyBytes(kRadioChunkBytes, 2 * kRadioChunkBytes + 10);
  EXPECT_EQ(part.size(), 10u);
  EXPECT_EQ(part[0], uint8_t((2 * kRadioChunkBytes) % 251));

  appendUpTo(7 * kRadioChunkBytes);
  ASSERT_EQ(buffer.titleMarkers().size(), 1u);  // the next title began before the window
  EXPECT_EQ(buffer.titleMarkers()[0].title, "Zweiter");

  buffer.close();
  pos = buffer.endPosition() - 3;
  EXPECT_EQ(buffer.read(pos, dst, noStop), 3u);
  EXPECT_EQ(buffer.read(pos, dst, noStop), 0u);  // closed and read out
}

TEST(StreamBuffer, TitleFloodIsBounded) {
  StreamBuffer buffer;
  TitleTimeline timeline;
  std::vector<uint8_t> byte(1);
  for (int i = 0; i < 3 * int(kMaxRadioTitles); ++i) {
    buffer.append(byte);
    const std::string t = "T" + std::to_string(i);
    buffer.addTitle(t);
    timeline.addPending(i, t);
  }
  const auto markers = buffer.titleMarkers();
  ASSERT_EQ(markers.size(), kMaxRadioTitles);
  EXPECT_EQ(markers.back().title, "T" + std::to_string(3 * kMaxRadioTitles - 1));
  // The oldest pending titles went as if the window had passed them.
  timeline.advance(3 * kMaxRadioTitles, 3 * kMaxRadioTitles);
  EXPECT_EQ(timeline.titleAt(3 * kMaxRadioTitles), "T" + std::to_string(3 * kMaxRadioTitles - 1));
}

TEST(TitleTimeline, BytesBecomeFrames) {
  TitleTimeline t;
  t.addPending(1000, "A");
  t.addPending(3000, "B");
  EXPECT_EQ(t.titleAt(1 << 30), "");  // nothing decoded yet
  t.advance(2000, 4000);  // 2 frames per byte so far
  EXPECT_EQ(t.titleAt(1999), "");
  EXPECT_EQ(t.titleAt(2000), "A");
  t.advance(4000, 8000);
  EXPECT_EQ(t.titleAt(5999), "A");
  EXPECT_EQ(t.titleAt(6000), "B");
  // A jump: the title running at the target at once, the later ones anew.
  t.reset(500, 10000, "Alt", {{1500, "C"}});
  EXPECT_EQ(t.titleAt(10000), "Alt");
  t.advance(1500, 12000);
  EXPECT_EQ(t.titleAt(11999), "Alt");
  EXPECT_EQ(t.titleAt(12000), "C");
  // Nothing moves before the anchor has been passed.
  t.reset(5000, 20000, "X", {{6000, "Y"}});
  t.advance(5000, 30000);
  EXPECT_EQ(t.titleAt(1 << 30), "X");
}
