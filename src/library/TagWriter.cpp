// The tag writer: ID3v2.4 heads for MP3 files (and their ID3v1 tail), FLAC
// metadata with Vorbis comments and pictures, written in place when the new
// head fits the old space and through a copy otherwise.
//
// [SECTION] Messages and helpers
// [SECTION] ID3 frames and tag
// [SECTION] ID3v1
// [SECTION] Vorbis comments and FLAC pictures
// [SECTION] MP3 and FLAC writers
// [SECTION] Rewriting the file
// [SECTION] Entry point
#include "library/TagWriter.h"

#include "app/base/FileWrite.h"
#include "library/TagFileIo.h"
#include "library/TagMove.h"
#include "library/TagReader.h"
#include "platform/file_attributes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quor {
namespace fs = std::filesystem;
using tagio::preadExact;
using tagio::pwriteAll;
using tagio::kCopyMessage;
using tagio::kFolderMessage;
using tagio::kWriteMessage;

// [SECTION] Messages and helpers

namespace {

constexpr const char* kFormatMessage = "In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).";
constexpr const char* kCoverMessage = "Das Cover ist zu groß (höchstens 8 MB).";
constexpr const char* kId3Message = "Datei ist beschädigt (ID3-Tag unvollständig).";
constexpr const char* kFlacMessage = "Datei ist beschädigt (FLAC-Metadaten unvollständig).";
constexpr const char* kStreamInfoMessage = "Datei ist beschädigt (STREAMINFO fehlt).";
constexpr const char* kUnreadableId3Message = "Das ID3-Tag der Datei ist nicht lesbar – nichts geändert.";
constexpr const char* kBusyMessage =
    "Die Datei ist gerade geöffnet (wird sie abgespielt?). Später noch einmal versuchen.";
constexpr const char* kChangedSinceReadMessage =
    "Die Datei wurde seit dem Lesen geändert – nichts geschrieben. Bitte noch einmal versuchen.";
constexpr const char* kOwnerMessage =
    "Besitzer oder Gruppe der Datei ließen sich nicht erhalten – nichts geändert.";
constexpr const char* kAttributesMessage =
    "Erweiterte Attribute oder Zugriffsrechte (ACL) der Datei ließen sich nicht erhalten – nichts geändert.";
constexpr const char* kPathLengthMessage = "Der Pfad ist zu lang für die Sicherung der Tags – nichts geändert.";
constexpr const char* kConcurrentMessage =
    "Die Datei wurde zur selben Zeit von einem anderen Programm geändert – die Änderung fehlt. Bitte noch einmal "
    "versuchen.";

constexpr size_t kMaxCover = 8 * 1024 * 1024;
constexpr size_t kFlacBlockLimit = 16 * 1024 * 1024;
// The padding a head that grows gets, room for the next edits.
constexpr size_t kGrownPadding = 4096;

void setSyncsafe(std::vector<uint8_t>& tag, uint32_t v) {
  tag[6] = uint8_t((v >> 21) & 0x7F);
  tag[7] = uint8_t((v >> 14) & 0x7F);
  tag[8] = uint8_t((v >> 7) & 0x7F);
  tag[9] = uint8_t(v & 0x7F);
}
void putBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
}
// GCC 12 at -O3 sees the vector's growth path inlined here write past an
// empty buffer (-Wstringop-overflow, -Wstringop-overread): a false alarm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
#pragma GCC diagnostic pop
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::string asciiUpper(std::string_view v) {
  std::string s(v);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool isPng(std::span<const uint8_t> image) {
  return image.size() >= 8 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G';
}

}  // namespace

// [SECTION] ID3 frames and tag

std::vector<uint8_t> id3TextFrame(std::string_view id, std::string_view text) {
  std::vector<uint8_t> f;
  if (text.empty()) return f;
  f.insert(f.end(), id.begin(), id.end());
  putSyncsafe(f, uint32_t(text.size() + 1));
  f.push_back(0);
  f.push_back(0);
  f.push_back(3);  // UTF-8
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

std::vector<uint8_t> id3PictureFrame(std::span<const uint8_t> image) {
  const std::string_view mime = isPng(image) ? "image/png" : "image/jpeg";
  std::vector<uint8_t> body;
  body.push_back(0);
  body.insert(body.end(), mime.begin(), mime.end());
  body.push_back(0);
  body.push_back(3);  // front cover
  body.push_back(0);  // empty description
  body.insert(body.end(), image.begin(), image.end());
  std::vector<uint8_t> f = {'A', 'P', 'I', 'C'};
  putSyncsafe(f, uint32_t(body.size()));
  f.push_back(0);
  f.push_back(0);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

std::string formatNumberPair(int32_t number, int32_t total) {
  if (number <= 0) return {};
  if (total <= 0) return std::to_string(number);
  return std::to_string(number) + "/" + std::to_string(total);
}

namespace {

// The fields the writer manages, each with the frames or comments that hold
// it. A field equal in the old and the new record keeps its frames byte for
// byte; only a changed one is written anew.
enum FieldGroup { kTitle, kArtist, kAlbum, kAlbumArtist, kYear, kGenre, kTrack, kDisc, kGroupCount };

int id3Group(std::string_view id) {
  if (id == "TIT2") return kTitle;
  if (id == "TPE1") return kArtist;
  if (id == "TALB") return kAlbum;
  if (id == "TPE2") return kAlbumArtist;
  if (id == "TDRC" || id == "TYER" || id == "TDAT" || id == "TIME" || id == "TRDA") return kYear;
  if (id == "TCON") return kGenre;
  if (id == "TRCK") return kTrack;
  if (id == "TPOS") return kDisc;
  return -1;
}

std::array<bool, kGroupCount> changedGroups(const TrackTags& before, const TrackTags& after) {
  auto n = [](int32_t v) { return v > 0 ? v : 0; };
  return {before.title != after.title,
          before.artist != after.artist,
          before.album != after.album,
          before.albumArtist != after.albumArtist,
          before.year != after.year,
          before.genre != after.genre,
          n(before.track) != n(after.track) || n(before.trackTotal) != n(after.trackTotal),
          n(before.disc) != n(after.disc) || n(before.discTotal) != n(after.discTotal)};
}

std::vector<uint8_t> id3GroupFrame(int group, const TrackTags& t) {
  switch (group) {
    case kTitle: return id3TextFrame("TIT2", t.title);
    case kArtist: return id3TextFrame("TPE1", t.artist);
    case kAlbum: return id3TextFrame("TALB", t.album);
    case kAlbumArtist: return id3TextFrame("TPE2", t.albumArtist);
    case kYear: return id3TextFrame("TDRC", t.year);
    case kGenre: return id3TextFrame("TCON", t.genre);
    case kTrack: return id3TextFrame("TRCK", formatNumberPair(t.track, t.trackTotal));
    default: return id3TextFrame("TPOS", formatNumberPair(t.disc, t.discTotal));
  }
}

// The text of an ID3 text frame's first value.
std::string frameText(const Id3Frame& f) { return f.readable ? decodeId3Text(f.data) : std::string(); }

// Whether an APIC frame holds a front cover (picture type 3). A picture
// whose type cannot be read (encrypted, say) is not taken for one, so a
// cover change never removes what it cannot tell apart.
bool isFrontCover(const Id3Frame& f) {
  const Bytes data = frameContent(f);
  if (!f.readable || data.size() < 3) return false;
  const auto mimeEnd = std::find(data.begin() + 1, data.end(), uint8_t(0));
  return mimeEnd != data.end() && mimeEnd + 1 != data.end() && *(mimeEnd + 1) == 3;
}

}  // namespace

namespace {

// The pieces as one buffer.
std::vector<uint8_t> joined(std::span<const Bytes> pieces) {
  size_t size = 0;
  for (Bytes p : pieces) size += p.size();
  std::vector<uint8_t> out;
  out.reserve(size);
  for (Bytes p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A new tag as the pieces it is written from, in order: bytes of its own
// (the header, the frames, new pictures, the padding) and, for a large
// picture kept as it was, the old tag's bytes where they were read. A cover
// of several MiB is then written straight from the read tag instead of being
// copied into a new one first.
class HeadPieces {
 public:
  // The tag's own bytes; they begin with its header.
  std::vector<uint8_t> own;

  // Bytes that stay where they are (they must outlive the pieces), placed
  // behind the own bytes so far.
  void keep(Bytes outside) {
    if (outside.empty()) return;
    kept_.push_back({own.size(), outside});
    keptSize_ += outside.size();
  }
  size_t size() const { return own.size() + keptSize_; }
  // The pieces in order, valid until own changes.
  std::vector<Bytes> pieces() const {
    std::vector<Bytes> out;
    out.reserve(2 * kept_.size() + 1);
    size_t from = 0;
    for (const Kept& k : kept_) {
      if (k.at > from) out.push_back(Bytes(own).subspan(from, k.at - from));
      out.push_back(k.bytes);
      from = k.at;
    }
    if (from < own.size()) out.push_back(Bytes(own).subspan(from));
    return out;
  }
  // The tag as one buffer: its own bytes themselves when nothing stays
  // outside them.
  std::vector<uint8_t> take() && { return kept_.empty() ? std::move(own) : joined(pieces()); }

 private:
  struct Kept {
    size_t at;  // where in own they follow
    Bytes bytes;
  };
  std::vector<Kept> kept_;
  size_t keptSize_ = 0;
};

// The frame as an ID3v2.4 frame (header, extra bytes, data) at the end of
// the tag; a shared picture stays where the walk found it.
void appendV24Frame(HeadPieces& tag, const Id3Frame& f) {
  appendId3v24Frame(tag.own, f, f.shared.empty());
  if (!f.shared.empty()) tag.keep(f.shared);
}

// The new tag from the walk of the old one. Kept pictures come straight
// from the walk: one the walk shares is not copied at all, the others once.
// The tag's own bytes get room for the padding of a tag grown by the caller
// or filled up to `fill` bytes (the old tag's size, written in place), so
// that the padding needs no second buffer.
HeadPieces buildFromWalk(std::span<const uint8_t> oldTag, const std::optional<Id3Walk>& walk, const TrackTags& tags,
                         const CoverChange& cover, const TrackTags* before, size_t fill,
                         size_t* keptPicturesAt = nullptr) {
  std::vector<uint8_t> frames, loosePicture;
  std::vector<const Id3Frame*> pictures;
  auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& f) { to.insert(to.end(), f.begin(), f.end()); };
  const bool carry = walk && walk->version >= 2 && walk->version <= 4;
  // What the old tag says; nothing when none of it can be kept, so that
  // every field is written.
  const TrackTags old = !carry ? TrackTags{} : before ? *before : id3WalkTags(*walk);
  const std::array<bool, kGroupCount> changed = changedGroups(old, tags);
  std::array<bool, kGroupCount> placed{};
  if (walk && !carry && !cover.replace) {
    const std::vector<uint8_t> picture = findId3Picture(oldTag);
    if (!picture.empty()) loosePicture = id3PictureFrame(picture);
  }
  if (carry) {
    bool hasRecordingTime = false;
    for (const Id3Frame& f : walk->frames)
      hasRecordingTime = hasRecordingTime || (f.id == "TDRC" && f.carried && !f.data.empty());
    std::string oldYear, oldDate, oldTime;
    size_t yearSlot = std::string::npos;
    for (const Id3Frame& f : walk->frames) {
      if (!f.carried) continue;
      // A frame without a body holds nothing (v2.4 wants at least one
      // byte), and readers such as TagLib stop at it: every frame behind
      // it, the pictures among them, would be lost to them.
      if (frameContent(f).empty() && f.extra.empty()) continue;
      const int g = id3Group(f.id);
      if (g >= 0 && changed[size_t(g)]) {
        // The new value takes the place of the first old frame of its field.
        if (!placed[size_t(g)]) append(frames, id3GroupFrame(g, tags));
        placed[size_t(g)] = true;
        continue;
      }
      if (g == kYear && f.id != "TDRC") {
        // v2.3 date frames have no place in a v2.4 tag: joined into one
        // recording time unless the tag has one already.
        if (!hasRecordingTime && yearSlot == std::string::npos && f.id != "TRDA") yearSlot = frames.size();
        if (f.id == "TYER" && oldYear.empty()) oldYear = frameText(f);
        if (f.id == "TDAT" && oldDate.empty()) oldDate = frameText(f);
        if (f.id == "TIME" && oldTime.empty()) oldTime = frameText(f);
        continue;
      }
      if (f.id == "APIC") {
        // A cover change replaces the front covers only, as in FLAC files:
        // a back cover or an artist photo is no cover of the album.
        if (!cover.replace || !isFrontCover(f)) pictures.push_back(&f);
        continue;
      }
      appendId3v24Frame(frames, f);
    }
    if (yearSlot != std::string::npos) {
      // A year that is no plain number ("ca. 1975") keeps at least its digits.
      std::string time = joinedRecordingTime(oldYear, oldDate, oldTime);
      if (time.empty()) time = extractYear(oldYear);
      const std::vector<uint8_t> tdrc = id3TextFrame("TDRC", time);
      frames.insert(frames.begin() + std::ptrdiff_t(yearSlot), tdrc.begin(), tdrc.end());
    }
  }
  for (int g = 0; g < kGroupCount; ++g)
    if (changed[size_t(g)] && !placed[size_t(g)]) append(frames, id3GroupFrame(g, tags));
  // Pictures last: a reader that looks at the first part of a tag only
  // still finds every text. A new front cover comes first among them, for
  // readers that show the first picture whatever its type.
  const std::vector<uint8_t> front =
      cover.replace && !cover.image.empty() ? id3PictureFrame(cover.image) : std::vector<uint8_t>();
  size_t size = frames.size() + front.size() + loosePicture.size(), ownSize = size;
  for (const Id3Frame* f : pictures) {
    size += 10 + f->extra.size() + frameContent(*f).size();
    ownSize += 10 + f->extra.size() + f->data.size();
  }
  HeadPieces tag;
  tag.own.reserve(10 + ownSize + std::max<size_t>(kGrownPadding, fill > 10 + size ? fill - 10 - size : 0));
  tag.own.insert(tag.own.end(), {'I', 'D', '3', 4, 0, 0});
  putSyncsafe(tag.own, uint32_t(size));
  tag.own.insert(tag.own.end(), frames.begin(), frames.end());
  tag.own.insert(tag.own.end(), front.begin(), front.end());
  tag.own.insert(tag.own.end(), loosePicture.begin(), loosePicture.end());
  if (keptPicturesAt) *keptPicturesAt = tag.own.size();
  for (const Id3Frame* f : pictures) appendV24Frame(tag, *f);
  return tag;
}

}  // namespace

std::vector<uint8_t> buildId3v24Tag(std::span<const uint8_t> oldTag, const TrackTags& tags, const CoverChange& cover,
                                    const TrackTags* before) {
  std::optional<Id3Walk> walk;
  if (oldTag.size() >= 10 && std::memcmp(oldTag.data(), "ID3", 3) == 0) walk = walkId3Frames(oldTag);
  return buildFromWalk(oldTag, walk, tags, cover, before, 0).take();
}

// [SECTION] ID3v1

namespace {

// UTF-8 to ISO-8859-1 character by character, at most max characters.
std::string toLatin1(std::string_view text, size_t max) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < max;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0xC0) {
      out += char(c);
      ++i;
    } else if (c < 0xE0 && i + 1 < text.size()) {
      const uint32_t cp = (uint32_t(c & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F);
      out += cp < 256 ? char(cp) : '?';
      i += 2;
    } else {
      const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      out += '?';
      i += len;
    }
  }
  return out;
}

// The 128 bytes of an ID3v1 tag brought in line with tags.
void changeId3v1(uint8_t* v1, const TrackTags& tags, const TrackTags* before) {
  auto field = [&](size_t at, size_t len, std::string_view text) {
    std::memset(v1 + at, 0, len);
    const std::string l = toLatin1(text, len);
    std::memcpy(v1 + at, l.data(), l.size());
  };
  // A field the user did not change stays as it is: a 30-character comment
  // of an ID3v1.0 tag keeps its last two bytes while the track stays.
  const std::array<bool, kGroupCount> changed =
      before ? changedGroups(*before, tags) : std::array<bool, kGroupCount>{true, true, true, true, true, true, true, true};
  if (changed[kTitle]) field(3, 30, tags.title);
  if (changed[kArtist]) field(33, 30, tags.artist);
  if (changed[kAlbum]) field(63, 30, tags.album);
  if (changed[kYear]) field(93, 4, tags.year);
  if (changed[kTrack] && (before == nullptr || before->track != tags.track)) {
    v1[125] = 0;
    v1[126] = uint8_t(std::clamp(tags.track, 0, 255));
  }
  if (changed[kGenre]) {
    // A genre the list does not hold is "none" there, not the old one.
    v1[127] = 255;
    for (size_t g = 0; g < id3GenreNames.size(); ++g) {
      if (asciiUpper(id3GenreNames[g]) == asciiUpper(tags.genre)) {
        v1[127] = uint8_t(g);
        break;
      }
    }
  }
}

// The file's ID3v1 tag as the write leaves it, or none when it has none.
std::optional<std::array<uint8_t, 128>> changedId3v1(int fd, uint64_t size, const TrackTags& tags,
                                                     const TrackTags* before) {
  std::array<uint8_t, 128> v1{};
  if (size < 128 || !preadExact(fd, v1.data(), 128, size - 128) || std::memcmp(v1.data(), "TAG", 3) != 0)
    return std::nullopt;
  changeId3v1(v1.data(), tags, before);
  return v1;
}

}  // namespace

void updateId3v1(const fs::path& path, const TrackTags& tags, const TrackTags* before) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (const auto v1 = changedId3v1(fd, uint64_t(st.st_size), tags, before))
      if (pwriteAll(fd, v1->data(), 128, uint64_t(st.st_size) - 128)) ::fsync(fd);
  }
  ::close(fd);
}

// [SECTION] Vorbis comments and FLAC pictures

void appendVorbisField(std::vector<std::string>& comments, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  comments.push_back(std::string(key) + "=" + std::string(value));
}

namespace {

int vorbisGroup(std::string_view key) {
  if (key == "TITLE") return kTitle;
  if (key == "ARTIST") return kArtist;
  if (key == "ALBUM") return kAlbum;
  if (key == "ALBUMARTIST" || key == "ALBUM ARTIST") return kAlbumArtist;
  if (key == "DATE" || key == "YEAR") return kYear;
  if (key == "GENRE") return kGenre;
  if (key == "TRACKNUMBER" || key == "TRACKTOTAL" || key == "TOTALTRACKS") return kTrack;
  if (key == "DISCNUMBER" || key == "DISCTOTAL" || key == "TOTALDISCS") return kDisc;
  return -1;
}

void appendVorbisGroup(std::vector<std::string>& comments, int group, const TrackTags& tags) {
  auto number = [](int32_t n) { return n > 0 ? std::to_string(n) : std::string(); };
  switch (group) {
    case kTitle: appendVorbisField(comments, "TITLE", tags.title); break;
    case kArtist: appendVorbisField(comments, "ARTIST", tags.artist); break;
    case kAlbum: appendVorbisField(comments, "ALBUM", tags.album); break;
    case kAlbumArtist: appendVorbisField(comments, "ALBUMARTIST", tags.albumArtist); break;
    case kYear: appendVorbisField(comments, "DATE", tags.year); break;
    case kGenre: appendVorbisField(comments, "GENRE", tags.genre); break;
    case kTrack:
      appendVorbisField(comments, "TRACKNUMBER", number(tags.track));
      appendVorbisField(comments, "TRACKTOTAL", number(tags.trackTotal));
      break;
    default:
      appendVorbisField(comments, "DISCNUMBER", number(tags.disc));
      appendVorbisField(comments, "DISCTOTAL", number(tags.discTotal));
      break;
  }
}

}  // namespace

std::vector<uint8_t> buildVorbisComment(std::span<const uint8_t> old, const TrackTags& tags, const TrackTags* before) {
  std::string vendor = "Quorvant";
  std::vector<std::string> oldComments;
  if (old.size() >= 8) {
    const uint64_t vlen = le32(old.data());
    if (vlen <= old.size() - 4) {
      vendor.assign(reinterpret_cast<const char*>(old.data() + 4), size_t(vlen));
      size_t pos = 4 + size_t(vlen);
      if (old.size() - pos >= 4) {
        uint32_t count = le32(old.data() + pos);
        pos += 4;
        for (; count > 0 && old.size() - pos >= 4; --count) {
          const uint64_t len = le32(old.data() + pos);
          pos += 4;
          if (len > old.size() - pos) break;
          oldComments.emplace_back(reinterpret_cast<const char*>(old.data() + pos), size_t(len));
          pos += size_t(len);
        }
      }
    }
  }
  TrackTags own;
  if (!before) parseVorbisComment(old, own);
  const std::array<bool, kGroupCount> changed = changedGroups(before ? *before : own, tags);
  std::array<bool, kGroupCount> placed{};
  std::vector<std::string> comments;
  for (const std::string& c : oldComments) {
    // A comment without "=" names no field; another program wrote it, so it
    // stays as it was.
    const size_t eq = c.find('=');
    const int g = eq == std::string::npos ? -1 : vorbisGroup(asciiUpper(std::string_view(c).substr(0, eq)));
    if (g >= 0 && changed[size_t(g)]) {
      // The new value takes the place of the first old comment of its field.
      if (!placed[size_t(g)]) appendVorbisGroup(comments, g, tags);
      placed[size_t(g)] = true;
      continue;
    }
    comments.push_back(c);
  }
  for (int g = 0; g < kGroupCount; ++g)
    if (changed[size_t(g)] && !placed[size_t(g)]) appendVorbisGroup(comments, g, tags);
  std::vector<uint8_t> out;
  putLe32(out, uint32_t(vendor.size()));
  // The same false alarm of GCC 12 at -O3 as in putLe32.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
  out.insert(out.end(), vendor.begin(), vendor.end());
#pragma GCC diagnostic pop
  putLe32(out, uint32_t(comments.size()));
  for (const std::string& c : comments) {
    putLe32(out, uint32_t(c.size()));
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

std::vector<uint8_t> flacPictureBlock(std::span<const uint8_t> image) {
  const std::string_view mime = isPng(image) ? "image/png" : "image/jpeg";
  std::vector<uint8_t> p;
  putBe32(p, 3);
  putBe32(p, uint32_t(mime.size()));
  p.insert(p.end(), mime.begin(), mime.end());
  putBe32(p, 0);
  for (int i = 0; i < 4; ++i) putBe32(p, 0);
  putBe32(p, uint32_t(image.size()));
  p.insert(p.end(), image.begin(), image.end());
  return p;
}

// [SECTION] MP3 and FLAC writers

namespace {

// The managed fields of a head as written (an ID3v2 tag, FLAC metadata, or
// FLAC metadata behind an ID3v2 tag) and its front cover.
struct HeadReading {
  TrackTags tags;
  std::vector<uint8_t> cover;
};
HeadReading readHead(std::span<const uint8_t> head) {
  HeadReading r;
  size_t flacAt = head.size() >= 4 && std::memcmp(head.data(), "fLaC", 4) == 0 ? 0 : std::string::npos;
  if (flacAt != 0 && head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
    const uint64_t end = 10 + uint64_t(syncsafe(&head[6])) + ((head[5] & 0x10) ? 10 : 0);
    if (end + 4 <= head.size() && std::memcmp(head.data() + end, "fLaC", 4) == 0) flacAt = size_t(end);
  }
  if (flacAt != std::string::npos) {
    r.tags = parseFlacHead(head.subspan(flacAt));
    r.cover = findFlacPicture(head.subspan(flacAt));
  } else {
    r.tags = parseId3v2(head);
    r.cover = findId3Picture(head);
  }
  return r;
}

// Whether the file begins with exactly the first `count` bytes of the
// pieces, compared a buffer at a time so that a tag with a large picture
// costs no second copy of itself.
bool fileStartsWith(const fs::path& path, std::span<const Bytes> pieces, size_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> buf(std::min<size_t>(count, 256 * 1024));
  bool same = true;
  uint64_t at = 0;
  for (Bytes piece : pieces) {
    piece = piece.first(std::min<size_t>(piece.size(), count - at));
    for (size_t done = 0; same && done < piece.size();) {
      const size_t n = std::min(buf.size(), piece.size() - done);
      same = tagio::preadExact(fd, buf.data(), n, at + done) && std::memcmp(buf.data(), piece.data() + done, n) == 0;
      done += n;
    }
    at += piece.size();
    if (!same || at == count) break;
  }
  ::close(fd);
  return same && at == count;
}

// After a write: whether the file at the path holds what the write put into
// the fields it changed. The head read back byte for byte says so at once;
// when another program wrote since, the fields as they read now must still
// be those written, or the change is reported as missing.
// changedPart: the first bytes of the head, where everything the edit
// changed lies (behind them only what was carried over unchanged, such as
// kept pictures); the whole head when not given or when the cover changed.
std::string confirmWritten(const fs::path& path, std::span<const Bytes> head, const std::array<bool, kGroupCount>& changed,
                           bool coverChanged, size_t changedPart = SIZE_MAX) {
  size_t size = 0;
  for (Bytes piece : head) size += piece.size();
  tagWriteStep("confirm", path, 0, size);
  if (fileStartsWith(path, head, coverChanged ? size : std::min(changedPart, size))) return {};
  const TagRegion region = tagRegion(path);
  if (!region.valid || region.headEnd > (64u << 20)) return kConcurrentMessage;
  const HeadReading written = readHead(joined(head));
  const HeadReading found = readHead(readFileRange(path, 0, size_t(region.headEnd)));
  const std::array<bool, kGroupCount> differ = changedGroups(written.tags, found.tags);
  for (int g = 0; g < kGroupCount; ++g)
    if (changed[size_t(g)] && differ[size_t(g)]) return kConcurrentMessage;
  if (coverChanged && written.cover != found.cover) return kConcurrentMessage;
  return {};
}
std::string confirmWritten(const fs::path& path, Bytes head, const std::array<bool, kGroupCount>& changed,
                           bool coverChanged) {
  return confirmWritten(path, std::span<const Bytes>(&head, 1), changed, coverChanged);
}

// The writes below, over a head in pieces.
std::string rewriteHeadInPlace(const fs::path& path, std::span<const Bytes> head, const TagFileState* asRead);
std::string rewriteWithCopy(const fs::path& path, std::span<const Bytes> head, uint64_t audioStart,
                            const TagFileState* asRead, const TrackTags* id3v1Tags, const TrackTags* id3v1Before);

// The bytes an extended header takes by its own fields: its size field may
// be the damaged part, and a frame behind it must not count as part of it.
size_t extendedHeaderLength(std::span<const uint8_t> tag) {
  const std::span<const uint8_t> e = tag.subspan(10);
  if (e.size() < 6) return e.size();
  if (tag[3] == 4) {
    // Size, number of flag bytes, the flags, then per set flag (update,
    // CRC, restrictions) a length byte and its data.
    uint64_t own = 5 + uint64_t(e[4]);
    for (const uint8_t bit : {0x40, 0x20, 0x10}) {
      if (!(e[5] & bit)) continue;
      if (own >= e.size()) break;
      own += 1 + uint64_t(e[size_t(own)]);
    }
    return size_t(std::min<uint64_t>({own, syncsafe(e.data()), e.size()}));
  }
  // Size, two flag bytes, the padding size, then a CRC when flagged.
  const uint64_t own = 10 + ((e[4] & 0x80) ? 4 : 0);
  return size_t(std::min<uint64_t>({own, uint64_t(be32(e.data())) + 4, e.size()}));
}

// Whether an ID3v2 tag holds bytes from which no frame can be read: an
// extended header of the wrong size, for instance, hides every frame from
// this reader and from the others alike, and a rewrite would keep nothing
// of them. A tag of padding alone has nothing to lose.
// walk: the walk of the tag.
bool id3TagUnreadable(std::span<const uint8_t> tag, const std::optional<Id3Walk>& walk) {
  if (tag.size() <= 10 || std::memcmp(tag.data(), "ID3", 3) != 0) return false;
  if (!walk) return false;
  const size_t idLength = walk->version == 2 ? 3 : 4;
  for (const Id3Frame& f : walk->frames) {
    // A frame with a name counts, whether the new tag keeps it or not.
    if (f.id.size() >= idLength && std::all_of(f.id.begin(), f.id.begin() + std::ptrdiff_t(idLength), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
      return false;
  }
  size_t from = 10;
  if ((tag[5] & 0x40) && walk->version > 2) from += extendedHeaderLength(tag);
  // A v2.4 footer repeats the header; it is no content.
  const size_t end = 10 + std::min<size_t>(syncsafe(&tag[6]), tag.size() - 10);
  return from < end && std::any_of(tag.begin() + std::ptrdiff_t(from), tag.begin() + std::ptrdiff_t(end),
                                   [](uint8_t b) { return b != 0; });
}

// The comment of an ID3v1 tag (28 characters beside a v1.1 track number,
// else 30) as the COMM frame other readers make of it: no language known
// to v1, so English, and the description mutagen gives it.
std::vector<uint8_t> id3v1CommentFrame(std::span<const uint8_t> v1) {
  if (v1.size() != 128 || std::memcmp(v1.data(), "TAG", 3) != 0) return {};
  std::span<const uint8_t> field = v1.subspan(97, v1[125] == 0 && v1[126] != 0 ? 28 : 30);
  field = field.first(size_t(std::find(field.begin(), field.end(), uint8_t(0)) - field.begin()));
  const std::string text = trimBlanks(latin1ToUtf8(field));
  if (text.empty()) return {};
  const std::string_view head("\3engID3v1 Comment\0", 18);
  std::vector<uint8_t> f = {'C', 'O', 'M', 'M'};
  putSyncsafe(f, uint32_t(head.size() + text.size()));
  f.push_back(0);
  f.push_back(0);
  f.insert(f.end(), head.begin(), head.end());
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

}  // namespace

std::string writeMp3Tags(const fs::path& path, const TrackTags& tags, const CoverChange& cover,
                         const TagFileState* asRead) {
  const std::optional<TagFileState> seen = asRead ? std::nullopt : tagFileState(path, true);
  if (seen) asRead = &*seen;
  const TagRegion region = tagRegion(path);
  if (!region.valid) return kId3Message;
  // The tag as the caller read it, when it kept it: a file changed since is
  // not written at all (the write compares it with these bytes first).
  std::vector<uint8_t> read;
  Bytes old;
  if (asRead && asRead->head && region.headEnd <= asRead->checkedBytes) {
    old = Bytes(asRead->head.get(), size_t(region.headEnd));
  } else {
    read = readFileRange(path, 0, size_t(region.headEnd));
    if (read.size() != region.headEnd) return kId3Message;
    old = read;
  }
  // The walk shares the pictures of old, which outlives it.
  const std::optional<Id3Walk> walk = walkId3Frames(old, true);
  if (id3TagUnreadable(old, walk)) return kUnreadableId3Message;
  // What the file says now, read whole from the file: the fields equal in
  // it and in tags are the ones the user left alone.
  TrackTags before;
  if (walk) before = id3WalkTags(*walk);
  std::vector<uint8_t> v1;
  if (region.hasId3v1) v1 = readFileRange(path, region.fileSize - 128, 128);
  fillFromId3v1(before, v1);
  // Room for the old tag's size or a grown one with its padding.
  size_t keptPicturesAt = SIZE_MAX;
  HeadPieces tag;
  const std::vector<uint8_t> comment = old.empty() ? id3v1CommentFrame(v1) : std::vector<uint8_t>();
  if (!comment.empty()) {
    // The first ID3v2 tag of a file with ID3v1 alone: readers then look at
    // the new tag only, so the v1 comment, which TrackTags does not hold,
    // goes into it, and every field is written into it.
    std::vector<uint8_t> fromV1 = {'I', 'D', '3', 4, 0, 0};
    putSyncsafe(fromV1, uint32_t(comment.size()));
    fromV1.insert(fromV1.end(), comment.begin(), comment.end());
    const TrackTags none;
    tag.own = buildId3v24Tag(fromV1, tags, cover, &none);
  } else {
    tag = buildFromWalk(old, walk, tags, cover, &before, old.size(), &keptPicturesAt);
  }
  const bool grows = tag.size() > old.size();
  // A tag that grows gets room for the next edits; one that fits is filled
  // up to the old one's size.
  tag.own.resize(tag.own.size() + (grows ? kGrownPadding : old.size() - tag.size()), 0);
  setSyncsafe(tag.own, uint32_t(tag.size() - 10));
  const std::vector<Bytes> pieces = tag.pieces();
  if (grows) {
    // The copy gets its ID3v1 tail before it replaces the file, so that an
    // interruption never leaves the new head with the old tail.
    const std::string error = rewriteWithCopy(path, pieces, region.headEnd, asRead, &tags, &before);
    return error.empty() ? confirmWritten(path, pieces, changedGroups(before, tags), cover.replace, keptPicturesAt)
                         : error;
  }
  const std::string error = rewriteHeadInPlace(path, pieces, asRead);
  if (!error.empty()) return error;
  updateId3v1(path, tags, &before);
  return confirmWritten(path, pieces, changedGroups(before, tags), cover.replace, keptPicturesAt);
}

std::string writeFlacTags(const fs::path& path, const TrackTags& tags, const CoverChange& cover,
                          const TagFileState* asRead) {
  const std::optional<TagFileState> seen = asRead ? std::nullopt : tagFileState(path);
  if (seen) asRead = &*seen;
  struct Block {
    int type;
    std::vector<uint8_t> body;
  };
  std::vector<Block> blocks;
  // The metadata starts after an ID3v2 tag that some taggers put in front;
  // that tag stays as it is.
  const uint64_t base = flacBehindId3(TagFile(path));
  uint64_t audioStart = base + 4;
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kWriteMessage;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return kWriteMessage;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    for (int n = 0;; ++n) {
      uint8_t h[4];
      if (n > 1000 || !preadExact(fd, h, 4, audioStart)) {
        ::close(fd);
        return kFlacMessage;
      }
      const size_t len = size_t(h[1]) << 16 | size_t(h[2]) << 8 | h[3];
      // The length is checked against the file before anything is allocated.
      if (audioStart + 4 + len > fileSize) {
        ::close(fd);
        return kFlacMessage;
      }
      Block b{h[0] & 0x7F, std::vector<uint8_t>(len)};
      if (!preadExact(fd, b.body.data(), len, audioStart + 4)) {
        ::close(fd);
        return kFlacMessage;
      }
      blocks.push_back(std::move(b));
      audioStart += 4 + len;
      if (h[0] & 0x80) break;
    }
    ::close(fd);
  }
  if (blocks.empty() || blocks[0].type != 0) return kStreamInfoMessage;
  const uint64_t oldLength = audioStart - base - 4;

  // The comments of every comment block, in order, as one: the reader takes
  // them all, so a second block's comments are kept in the first.
  std::vector<uint8_t> comments;
  uint32_t commentCount = 0;
  for (const Block& b : blocks) {
    if (b.type != 4) continue;
    const std::span<const uint8_t> p = b.body;
    if (p.size() < 8 || le32(p.data()) > p.size() - 8) continue;
    const size_t listAt = 4 + size_t(le32(p.data()));
    if (comments.empty()) comments.assign(p.begin(), p.begin() + std::ptrdiff_t(listAt + 4));
    uint32_t count = le32(p.data() + listAt);
    size_t pos = listAt + 4;
    for (; count > 0 && p.size() - pos >= 4 && le32(p.data() + pos) <= p.size() - pos - 4; --count, ++commentCount) {
      const size_t end = pos + 4 + le32(p.data() + pos);
      comments.insert(comments.end(), p.begin() + std::ptrdiff_t(pos), p.begin() + std::ptrdiff_t(end));
      pos = end;
    }
  }
  if (!comments.empty()) {
    const size_t countAt = 4 + size_t(le32(comments.data()));
    for (int k = 0; k < 4; ++k) comments[countAt + size_t(k)] = uint8_t(commentCount >> (8 * k));
  }
  TrackTags before;
  parseVorbisComment(comments, before);

  std::vector<Block> next;
  bool haveComment = false;
  std::optional<size_t> firstPicture;
  for (Block& b : blocks) {
    if (b.type == 1) continue;
    if (b.type == 4) {
      if (haveComment) continue;
      haveComment = true;
      Block c{4, buildVorbisComment(comments, tags, &before)};
      // Comments go before the pictures, where a reader of the first part
      // of the file finds them.
      if (firstPicture) next.insert(next.begin() + std::ptrdiff_t(*firstPicture), std::move(c));
      else next.push_back(std::move(c));
      continue;
    }
    if (b.type == 6 && cover.replace && b.body.size() >= 4 && be32(b.body.data()) == 3) continue;
    if (b.type == 6 && !firstPicture) firstPicture = next.size();
    next.push_back(std::move(b));
  }
  if (!haveComment) next.insert(next.begin() + 1, Block{4, buildVorbisComment({}, tags)});
  if (cover.replace && !cover.image.empty()) next.push_back({6, flacPictureBlock(cover.image)});

  uint64_t newLength = 0;
  for (const Block& b : next) {
    if (b.body.size() >= kFlacBlockLimit) return kCoverMessage;
    newLength += 4 + b.body.size();
  }
  // Fit: exactly the old space, or the old space with a padding block that
  // fills the rest (its length must still fit the 24-bit field); else a
  // copy with 4096 bytes of padding for the next edit.
  std::optional<uint64_t> padding;
  bool inPlace = true;
  if (newLength == oldLength) {
  } else if (oldLength >= newLength + 4 && oldLength - newLength - 4 < kFlacBlockLimit) {
    padding = oldLength - newLength - 4;
  } else {
    padding = kGrownPadding;
    inPlace = false;
  }
  std::vector<uint8_t> head;
  if (base > 0) {
    head = readFileRange(path, 0, size_t(base));
    if (head.size() != base) return kFlacMessage;
  }
  head.insert(head.end(), {'f', 'L', 'a', 'C'});
  for (size_t i = 0; i < next.size(); ++i) {
    const bool last = i + 1 == next.size() && !padding;
    head.push_back(uint8_t(next[i].type | (last ? 0x80 : 0)));
    const size_t len = next[i].body.size();
    head.insert(head.end(), {uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    head.insert(head.end(), next[i].body.begin(), next[i].body.end());
  }
  if (padding) {
    head.insert(head.end(), {0x81, uint8_t(*padding >> 16), uint8_t(*padding >> 8), uint8_t(*padding)});
    head.resize(head.size() + size_t(*padding), 0);
  }
  const std::string error =
      inPlace ? rewriteInPlace(path, head, asRead) : rewriteWithTempFile(path, head, audioStart, asRead);
  return error.empty() ? confirmWritten(path, head, changedGroups(before, tags), cover.replace) : error;
}

// [SECTION] Rewriting the file

namespace {

// A digest of the bytes a tag write depends on: the first `prefix` bytes and
// the last 128 (or fewer) of a file of `size` bytes. It only has to notice
// another program's change between our read and our write, and it runs over
// the whole tag (a large cover among it) twice a save: eight lanes of eight
// bytes at a time, each mixed by a multiply, so that the multiplies of one
// step overlap those of the next and it runs at memory speed rather than a
// byte a step.
class StateHash {
 public:
  void mix(const uint8_t* p, size_t n) {
    total_ += n;
    // The lanes in locals: stored through the byte pointer's alias they
    // would go to memory at every step.
    // Written out lane by lane: as a loop over an array the compiler turns
    // them into vector code that has no 64-bit multiply and is slower.
    uint64_t a = lane_[0], b = lane_[1], c = lane_[2], d = lane_[3];
    uint64_t e = lane_[4], f = lane_[5], g = lane_[6], h = lane_[7];
    for (; n >= 64; p += 64, n -= 64) {
      a = step(a, load(p));
      b = step(b, load(p + 8));
      c = step(c, load(p + 16));
      d = step(d, load(p + 24));
      e = step(e, load(p + 32));
      f = step(f, load(p + 40));
      g = step(g, load(p + 48));
      h = step(h, load(p + 56));
    }
    for (; n >= 8; p += 8, n -= 8) a = step(a, load(p));
    uint64_t last = 0;
    std::memcpy(&last, p, n);
    b = step(b, last ^ (uint64_t(n) << 56));
    lane_ = {a, b, c, d, e, f, g, h};
  }
  uint64_t value() const {
    uint64_t h = total_;
    for (uint64_t l : lane_) h = step(h, l);
    return h ^ (h >> 29);
  }

 private:
  static uint64_t load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static uint64_t step(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 32);
  }
  std::array<uint64_t, 8> lane_ = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                                        0x082EFA98EC4E6C89ULL, 0x452821E638D01377ULL, 0xBE5466CF34E90C6CULL,
                                        0xC0AC29B7C97C50DDULL, 0x3F84D5B5B5470917ULL};
  uint64_t total_ = 0;
};

// keep: room for the prefix, which is then read into it (in the same
// pieces, so that the digest is the same).
std::optional<uint64_t> stateDigest(int fd, uint64_t size, uint64_t prefix, uint8_t* keep = nullptr) {
  StateHash h;
  std::vector<uint8_t> buf(keep ? 128 : 256 * 1024);
  for (uint64_t at = 0; at < prefix;) {
    const size_t n = size_t(std::min<uint64_t>(256 * 1024, prefix - at));
    uint8_t* to = keep ? keep + at : buf.data();
    if (!preadExact(fd, to, n, at)) return std::nullopt;
    h.mix(to, n);
    at += n;
  }
  const size_t tail = size_t(std::min<uint64_t>(size, 128));
  if (!preadExact(fd, buf.data(), tail, size - tail)) return std::nullopt;
  h.mix(buf.data(), tail);
  return h.value();
}

int64_t nanos(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Whether the open file is still the one the writer read: same file, size,
// times and (unless only the cheap part is asked for) bytes.
bool stillAsRead(int fd, const TagFileState& seen, bool bytesToo = true) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (uint64_t(st.st_dev) != seen.device || uint64_t(st.st_ino) != seen.inode || uint64_t(st.st_size) != seen.size ||
      nanos(st.st_mtim) != seen.modifiedNs || nanos(st.st_ctim) != seen.changedNs)
    return false;
  if (!bytesToo) return true;
  const std::optional<uint64_t> digest = stateDigest(fd, seen.size, seen.checkedBytes);
  return digest && *digest == seen.digest;
}

// The file a write changes: a link's target, so that the link stays a link.
fs::path writeTarget(const fs::path& path) {
  std::error_code ec;
  fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  return ec ? path : target;
}

fs::path copyPathFor(const fs::path& target) { return tagio::besideFile(target, ".quorvant-tmp"); }

// Whether the path still names the file open as fd: another program may
// have put a new file in its place since it was opened.
bool pathNamesFile(const fs::path& path, int fd) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

std::optional<TagFileState> tagFileState(const fs::path& path, bool keepHead) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  TagFileState s;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  s.size = uint64_t(st.st_size);
  s.modifiedNs = nanos(st.st_mtim);
  s.changedNs = nanos(st.st_ctim);
  // The head as its header gives it, and the audio start the backup hashes.
  const TagRegion region = tagRegion(path);
  s.checkedBytes = std::min<uint64_t>(s.size, (region.valid ? region.headEnd : 0) + 65536);
  // Not for FLAC, whose writer reads its blocks one by one.
  std::shared_ptr<uint8_t[]> head;
  if (keepHead && region.valid && region.kind == 0) head = std::make_shared_for_overwrite<uint8_t[]>(size_t(s.checkedBytes));
  const std::optional<uint64_t> digest = stateDigest(fd, s.size, s.checkedBytes, head.get());
  ::close(fd);
  if (!digest) return std::nullopt;
  s.digest = *digest;
  s.head = std::move(head);
  return s;
}

void removeStaleCopy(const fs::path& path) {
  const fs::path tmp = copyPathFor(writeTarget(path));
  struct stat st {};
  if (::lstat(tmp.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(tmp.c_str());
}

namespace {

// The pieces one after the other from offset at (-1: where the file
// offset stands).
bool writePieces(int fd, std::span<const Bytes> pieces, int64_t at = -1) {
  for (Bytes p : pieces) {
    if (at < 0 ? !writeAll(fd, p.data(), p.size()) : !pwriteAll(fd, p.data(), p.size(), uint64_t(at))) return false;
    if (at >= 0) at += int64_t(p.size());
  }
  return true;
}

std::string rewriteHeadInPlace(const fs::path& path, std::span<const Bytes> head, const TagFileState* asRead) {
  const TagFileLock lock(path);
  if (!lock.held()) return kBusyMessage;
  removeStaleCopy(path);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return kWriteMessage;
  if ((asRead && !stillAsRead(fd, *asRead)) || !pathNamesFile(path, fd)) {
    ::close(fd);
    return kChangedSinceReadMessage;
  }
  const bool ok = writePieces(fd, head, 0) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok ? std::string() : std::string(kWriteMessage);
}

std::string rewriteWithCopy(const fs::path& path, std::span<const Bytes> head, uint64_t audioStart,
                            const TagFileState* asRead, const TrackTags* id3v1Tags, const TrackTags* id3v1Before) {
  const TagFileLock lock(path);
  if (!lock.held()) return kBusyMessage;
  const fs::path target = writeTarget(path);
  const fs::path tmp = copyPathFor(target);
  removeStaleCopy(target);
  // Opened for writing too: a file that may not be written is refused here,
  // as the in-place write refuses it, although the copy could be made.
  const int in = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (in < 0) return kWriteMessage;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    ::close(in);
    return kWriteMessage;
  }
  // A change seen now spares the copy; the bytes are compared once, right
  // before the copy replaces the file (the move of a linked file starts at
  // once, so it compares them here).
  if (asRead && !stillAsRead(in, *asRead, st.st_nlink > 1)) {
    ::close(in);
    return kChangedSinceReadMessage;
  }
  if (st.st_nlink > 1) {
    // Further hard links: the file itself gets the new head, its audio
    // moved behind it (see TagMove.cpp), and its new ID3v1 tail in the same
    // journaled step.
    const std::optional<std::array<uint8_t, 128>> tail =
        id3v1Tags ? changedId3v1(in, uint64_t(st.st_size), *id3v1Tags, id3v1Before) : std::nullopt;
    std::string error = pathNamesFile(target, in) ? std::string()
                                                  : std::string(kChangedSinceReadMessage);
    if (error.empty()) {
      error = moveAudioInPlace(in, target, uint64_t(st.st_size), head.size() == 1 ? head[0] : joined(head), audioStart,
                               tail ? &*tail : nullptr);
    }
    if (::close(in) != 0 && error.empty()) error = kWriteMessage;
    return error;
  }
  std::error_code ec;
  const int out = createFreshFile(tmp, 0600);
  struct stat copyId {};
  if (out < 0 || ::fstat(out, &copyId) != 0) {
    // A folder that may not be written takes no copy, though the file
    // itself may be writable: only a tag that fits its old place could be
    // written there.
    const bool folderLocked = out < 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
    if (out >= 0) ::close(out);
    ::close(in);
    return folderLocked ? kFolderMessage : kWriteMessage;
  }
  // The copy keeps the original's owner and group (before the mode, which a
  // change of owner would clear of its set-id bits), its extended attributes
  // and ACL entries (set before the mode too, which they would otherwise
  // change); where that is not allowed, the file is not replaced at all.
  const bool ownerKept = ::fchown(out, st.st_uid, st.st_gid) == 0;
  const bool attributesKept = ownerKept && copyExtendedAttributes(in, out);
  if (!ownerKept || !attributesKept || ::fchmod(out, st.st_mode & 07777) != 0) {
    ::close(out);
    ::close(in);
    fs::remove(tmp, ec);
    return ownerKept && !attributesKept ? kAttributesMessage : kOwnerMessage;
  }
  bool ok = writePieces(out, head);
  // The audio in 4 MiB steps, by the kernel where it can (no copy through
  // user space), else through a buffer.
  uint64_t pos = audioStart;
  for (loff_t inPos = loff_t(audioStart); ok;) {
    const ssize_t n = ::copy_file_range(in, &inPos, out, nullptr, 4u << 20, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pos = uint64_t(inPos);
  }
  std::vector<uint8_t> buf(65536);
  for (; ok;) {
    const ssize_t n = ::pread(in, buf.data(), buf.size(), off_t(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = writeAll(out, buf.data(), size_t(n));
    pos += uint64_t(n);
  }
  // All of the audio, as measured when the file was opened.
  ok = ok && pos == uint64_t(st.st_size);
  if (ok && id3v1Tags) updateId3v1(tmp, *id3v1Tags, id3v1Before);
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  // The copy took its time: the file, and that the path still names it, is
  // checked once more right before the copy replaces it.
  tagWriteStep("copied", tmp, 0, 0);
  const bool changed = ok && ((asRead && !stillAsRead(in, *asRead)) || !pathNamesFile(target, in));
  ::close(in);
  if (!ok || changed) {
    fs::remove(tmp, ec);
    return changed ? kChangedSinceReadMessage : kCopyMessage;
  }
  // Only our own copy replaces the file: another write of the same file
  // may have taken the copy's name meanwhile.
  struct stat named {};
  if (::stat(tmp.c_str(), &named) != 0 || named.st_ino != copyId.st_ino || named.st_dev != copyId.st_dev) {
    return kBusyMessage;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    fs::remove(tmp, ec);
    return kBusyMessage;
  }
  tagio::syncFolder(target.parent_path());
  return {};
}

}  // namespace

std::string rewriteInPlace(const fs::path& path, std::span<const uint8_t> head, const TagFileState* asRead) {
  return rewriteHeadInPlace(path, std::span<const Bytes>(&head, 1), asRead);
}

std::string rewriteWithTempFile(const fs::path& path, std::span<const uint8_t> head, uint64_t audioStart,
                                const TagFileState* asRead, const TrackTags* id3v1Tags,
                                const TrackTags* id3v1Before) {
  return rewriteWithCopy(path, std::span<const Bytes>(&head, 1), audioStart, asRead, id3v1Tags, id3v1Before);
}

// [SECTION] One writer at a time

namespace {

// The files held by this program's saves and restores: who holds each and
// how often (the holder may take it again inside).
struct Holder {
  std::thread::id thread;
  int depth = 0;
};
std::mutex holdersMutex;
std::condition_variable holdersChanged;
std::map<std::string, Holder> holders;

}  // namespace

TagFileLock::TagFileLock(const fs::path& path, bool wait) {
  const fs::path target = writeTarget(path);
  key_ = backupKey(target);
  const std::thread::id me = std::this_thread::get_id();
  {
    std::unique_lock lock(holdersMutex);
    for (;;) {
      const auto it = holders.find(key_);
      if (it == holders.end()) break;
      if (it->second.thread == me) {
        // Taken again inside: the outer hold keeps the file's lock.
        ++it->second.depth;
        held_ = true;
        return;
      }
      if (!wait) return;
      holdersChanged.wait(lock);
    }
    holders.emplace(key_, Holder{me, 1});
  }
  // Against other programs: an advisory lock on the file the path names
  // now. When the file was replaced while this waited, the new one is
  // locked instead.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool free = true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) break;  // nothing to lock: the write fails on its own
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      break;
    }
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EINTR || errno == EWOULDBLOCK) && wait &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (r != 0) {
      // Held by another: given up. A file system without advisory locks
      // (some network and FUSE mounts) keeps only the other checks.
      free = errno != EWOULDBLOCK && errno != EINTR;
      ::close(fd);
      break;
    }
    struct stat named {};
    if (::stat(target.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  if (free) {
    held_ = true;
    return;
  }
  std::lock_guard lock(holdersMutex);
  holders.erase(key_);
  holdersChanged.notify_all();
}

TagFileLock::~TagFileLock() {
  if (!held_) return;
  std::lock_guard lock(holdersMutex);
  const auto it = holders.find(key_);
  if (it == holders.end() || --it->second.depth > 0) return;
  if (fd_ >= 0) ::close(fd_);
  holders.erase(it);
  holdersChanged.notify_all();
}

// [SECTION] Interrupted writes

bool finishInterruptedMove(const fs::path& path) { return finishMoveOf(writeTarget(path)); }

bool tidyTagLeftover(const fs::path& name) {
  const std::string& text = name.native();
  auto endsWith = [&](std::string_view suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  const bool copy = endsWith(".quorvant-tmp"), move = endsWith(".quorvant-move");
  if (!copy && !move) return false;
  // Only beside the music file it was made for (itself, not a link to
  // another place), and never while a save or restore of that file runs.
  const std::string suffix = copy ? ".quorvant-tmp" : ".quorvant-move";
  fs::path music = text.substr(0, text.size() - suffix.size());
  struct stat st {};
  if (::lstat(music.c_str(), &st) != 0) {
    // The name of a long music file is shortened in that of its copy or
    // journal: the file is the one beside whose name gives this one.
    std::error_code ec;
    for (fs::directory_iterator it(name.parent_path().empty() ? fs::path(".") : name.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->path().filename() != name.filename() &&
          tagio::besideFile(it->path(), suffix).filename() == name.filename()) {
        music = it->path();
        break;
      }
    }
  }
  if (::lstat(music.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const TagFileLock lock(music, false);
  if (!lock.held()) return true;
  if (copy) removeStaleCopy(music);
  else finishInterruptedMove(music);
  return true;
}

// [SECTION] Entry point

bool isTagWritable(const fs::path& path) {
  const std::vector<uint8_t> start = readFileRange(path, 0, 8);
  auto startsWith = [&](size_t at, const char* sig) {
    const size_t n = std::strlen(sig);
    return start.size() >= at + n && std::memcmp(start.data() + at, sig, n) == 0;
  };
  if (startsWith(0, "fLaC")) return true;
  const TagFile file(path);
  // FLAC behind an ID3 tag is written as FLAC.
  if (startsWith(0, "ID3") && flacBehindId3(file) > 0) return true;
  // What the reader takes for Ogg, MP4 or WAV by its first bytes is no MP3,
  // whatever its name: an ID3 tag in front would spoil it.
  if (startsWith(0, "OggS") || startsWith(4, "ftyp") || startsWith(0, "RIFF")) return false;
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (!startsWith(0, "ID3") && ext != ".mp3") return false;
  // Only MPEG audio takes an ID3 tag: other content named .mp3 (AIFF,
  // Matroska, AAC, AC3, a text behind a link) would no longer be what it
  // was.
  return mpegAudioFollows(file, 0);
}

std::string checkBackupPaths(const fs::path& path, const fs::path& backupFolder) {
  if (backupFolder.empty()) return {};
  // The longest names a backup and its restore make: the backup with a
  // counter and a restore's marks, and the copy and move journal beside the
  // file that a restore to a head of another length writes through.
  const fs::path target = writeTarget(path);
  for (const fs::path& p : {longestBackupFileName(path, backupFolder), copyPathFor(target), moveJournalPath(target)})
    if (p.native().size() >= PATH_MAX) return kPathLengthMessage;
  return {};
}

std::string checkCoverSize(const CoverChange& cover) {
  return cover.replace && cover.image.size() > kMaxCover ? std::string(kCoverMessage) : std::string();
}

std::string writeTags(const fs::path& path, const TrackTags& tags, const CoverChange& cover, const fs::path& backupFolder,
                      const TagFileState* asRead) {
  const TagFileLock lock(path);
  if (!lock.held()) return kBusyMessage;
  // An interrupted move of this file's audio is finished before anything
  // reads it.
  if (!finishInterruptedMove(path)) return kWriteMessage;
  if (!isTagWritable(path)) return kFormatMessage;
  if (std::string e = checkCoverSize(cover); !e.empty()) return e;
  // No edit whose restore could not run.
  if (std::string e = checkBackupPaths(path, backupFolder); !e.empty()) return e;
  // The file as it is before the backup (or as the caller read it): the
  // write checks against it, so a change by another program after this
  // point refuses the write.
  const std::optional<TagFileState> own = asRead ? std::nullopt : tagFileState(path, true);
  const TagFileState* seen = asRead ? asRead : own ? &*own : nullptr;
  fs::path backup;
  if (std::string e = backupTagsBeforeWrite(path, backupFolder, backup); !e.empty()) return e;
  const std::vector<uint8_t> start = readFileRange(path, 0, 4);
  std::string error;
  if (start.size() >= 4 && std::memcmp(start.data(), "fLaC", 4) == 0) error = writeFlacTags(path, tags, cover, seen);
  // Behind an ID3v2 tag: the FLAC comments are what players read.
  else if (flacBehindId3(TagFile(path)) > 0) error = writeFlacTags(path, tags, cover, seen);
  else error = writeMp3Tags(path, tags, cover, seen);
  // A write that was refused, or changed nothing, leaves no backup that a
  // restore would take for the state before it.
  settleWriteBackup(path, backup, backupFolder);
  return error;
}

}  // namespace quor
