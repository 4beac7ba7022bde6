// [SECTION] names
// [SECTION] whole MP3 frames
// [SECTION] writing without replacing
// [SECTION] saving a song
#include "audio/RadioRecorder.h"

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "library/TagWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quor {

namespace {

constexpr size_t kMinSongBytes = 65536;
constexpr size_t kMaxBaseNameBytes = 200;
constexpr size_t kMaxMessageBytes = 255;
constexpr int kMaxNameNumber = 9999;

// The longest prefix of at most `limit` bytes that does not split a UTF-8 character.
std::string_view utf8Prefix(std::string_view s, size_t limit) { return s.substr(0, utf8PrefixLength(s, limit)); }

}  // namespace

// [SECTION] names

std::string recordingBaseName(std::string_view artist, std::string_view title) {
  std::string base = artist.empty() ? std::string(title) : std::string(artist) + " - " + std::string(title);
  for (char& c : base) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
        c == '*')
      c = '_';
  }
  base = std::string(utf8Prefix(base, kMaxBaseNameBytes));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  return base.empty() ? "Radio" : base;
}

// [SECTION] whole MP3 frames

namespace {

// The length of the MPEG audio Layer III frame whose header starts at p, or
// 0 when there is no valid header there.
size_t mp3FrameLength(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const int version = (p[1] >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
  const int layer = (p[1] >> 1) & 3;    // 1 Layer III
  const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
  if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  static constexpr int kBitrates1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr int kBitrates2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const int kbps = version == 3 ? kBitrates1[bitrateIndex] : kBitrates2[bitrateIndex];
  const int factor = version == 3 ? 144 : 72;
  return size_t(factor * kbps * 1000 / rate + padding);
}

}  // namespace

std::pair<size_t, size_t> wholeMp3Frames(const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size();
  // The first header that the next frame's header confirms.
  size_t start = 0;
  for (; start + 4 <= n; ++start) {
    const size_t len = mp3FrameLength(&bytes[start]);
    if (len == 0) continue;
    if (start + len + 4 <= n && mp3FrameLength(&bytes[start + len]) != 0) break;
  }
  if (start + 4 > n) return {0, n};  // no frames found: keep the bytes as they are
  size_t end = start;
  while (end + 4 <= n) {
    const size_t len = mp3FrameLength(&bytes[end]);
    if (len == 0 || end + len > n) break;
    end += len;
  }
  return {start, end};
}

// [SECTION] writing without replacing

namespace {

// Gives `tmp` the name `target` unless that name exists. 0 on success, else
// the errno (EEXIST when the name is taken).
int linkNoReplace(const std::filesystem::path& tmp, const std::filesystem::path& target) {
  if (::link(tmp.c_str(), target.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  const int err = errno;
  if (err == EEXIST) return EEXIST;
  if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK) return err;
  // A file system without hard links: check and rename.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return EEXIST;
  if (::rename(tmp.c_str(), target.c_str()) == 0) return 0;
  return errno;
}

// Writes head + body to a hidden part file in `folder`, then names it
// base.mp3, "base (2).mp3", ... whichever is free first. Empty on failure,
// with nothing left behind.
std::filesystem::path writeUnderFreeName(const std::filesystem::path& folder, const std::string& base,
                                         const std::vector<uint8_t>& head, const uint8_t* body, size_t bodySize) {
  const std::filesystem::path tmp = folder / ("." + base + ".mp3.part");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  bool ok = writeAll(fd, head.data(), head.size()) && writeAll(fd, body, bodySize) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    for (int n = 1; n <= kMaxNameNumber; ++n) {
      const std::string name = n == 1 ? base + ".mp3" : base + " (" + std::to_string(n) + ").mp3";
      const std::filesystem::path target = folder / name;
      const int err = linkNoReplace(tmp, target);
      if (err == 0) return target;
      if (err != EEXIST) break;
    }
  }
  ::unlink(tmp.c_str());
  return {};
}

}  // namespace

// [SECTION] saving a song

SaveSongResult saveRadioSong(const std::filesystem::path& folder, const RadioSongSnapshot& song,
                             std::string_view stationName, std::string_view stationTags) {
  SaveSongResult result;
  if (song.bytes.size() < kMinSongBytes || song.title.empty()) {
    result.message = tr("Noch nichts zum Speichern – der Titel läuft gerade erst.");
    return result;
  }

  TrackTags tags;
  const size_t dash = song.title.size() >= 3 ? song.title.find(" - ") : std::string::npos;
  if (dash != std::string::npos) {
    tags.artist = song.title.substr(0, dash);
    tags.title = song.title.substr(dash + 3);
  } else {
    tags.title = song.title;
  }
  tags.album = std::string(stationName);
  tags.genre = std::string(stationTags.substr(0, stationTags.find(',')));

  const std::string base = recordingBaseName(tags.artist, tags.title);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows when the file cannot be written

  // The window was cut at arbitrary bytes: the file holds whole frames only.
  const auto [from, to] = wholeMp3Frames(song.bytes);
  const std::filesystem::path written =
      writeUnderFreeName(folder, base, buildId3v24Tag({}, tags, CoverChange{}), song.bytes.data() + from, to - from);
  if (written.empty()) {
    result.message = tr("Speichern fehlgeschlagen");
    logWarn("Radio-Mitschnitt fehlgeschlagen: {}", folder / (base + ".mp3"));
    return result;
  }
  result.ok = true;
  result.path = written;
  result.message = std::string(utf8Prefix(std::string(tr("Gespeichert: ")) + base, kMaxMessageBytes));
  if (!song.startComplete) result.message += tr(" (Anfang fehlt – lief schon vor dem Einschalten)");
  else if (song.stillRunning) result.message += tr(" (bis jetzt – der Titel läuft noch)");
  logInfo("Radio-Mitschnitt: {}", written);
  return result;
}

}  // namespace quor
