// [SECTION] names
// [SECTION] writing without replacing
// [SECTION] saving a song
#include "audio/RadioRecorder.h"

#include "app/FileWrite.h"
#include "app/Log.h"
#include "app/Translation.h"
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
std::string_view utf8Prefix(std::string_view s, size_t limit) {
  if (s.size() <= limit) return s;
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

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
                                         const std::vector<uint8_t>& head, const std::vector<uint8_t>& body) {
  const std::filesystem::path tmp = folder / ("." + base + ".mp3.part");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  bool ok = writeAll(fd, head.data(), head.size()) && writeAll(fd, body.data(), body.size()) && ::fsync(fd) == 0;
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

  const std::filesystem::path written = writeUnderFreeName(folder, base, buildId3v24Tag({}, tags, CoverChange{}), song.bytes);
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
