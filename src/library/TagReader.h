// The parsers behind readTags and findCover. Each works on a span of bytes
// read from the file and checks every length against that span before it
// uses it; a damaged structure ends the walk that met it and keeps what was
// read before. No state: any thread, any number at once.
#pragma once

#include "library/TrackTags.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

using Bytes = std::span<const uint8_t>;

// The ID3v1 genre list with the Winamp extensions, codes 0 to 147. The tag
// writer shares it.
extern const std::array<std::string_view, 148> id3GenreNames;

// A music file opened for reading only, without blocking and only when it is
// a regular file (a FIFO or device named like a song must not hang a scan).
class TagFile {
 public:
  explicit TagFile(const std::filesystem::path& path);
  ~TagFile();
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The size at open time, or -1 when unknown.
  int64_t size() const { return size_; }
  int fd() const { return fd_; }

  // The first bytes of the file, read once on first use: most reads of a
  // scan (signature, small tags, the MPEG window, a small file's tail) lie
  // inside them, so a file costs one read instead of four.
  static constexpr size_t kPrefixSize = 32 * 1024;
  const std::vector<uint8_t>& prefix() const;

 private:
  int fd_ = -1;
  int64_t size_ = -1;
  mutable bool prefixRead_ = false;
  mutable std::vector<uint8_t> prefix_;
};

// Up to count bytes at offset; a negative offset counts from the end of the
// file. Cut to the bytes actually read; empty when the position is outside
// the file.
std::vector<uint8_t> readStreamRange(const TagFile& file, int64_t offset, size_t count);

// [SECTION] Shared text, number, genre, year and gain rules
std::string latin1ToUtf8(Bytes bytes);
// UTF-16 up to the first zero unit; a byte-order mark overrides the default.
std::string decodeUtf16Text(Bytes bytes, bool bigEndian = true);
// An ID3 text: encoding byte first, up to the first zero, trimmed of blanks.
std::string decodeId3Text(Bytes bytes);
std::string trimBlanks(std::string_view text);
std::string extractYear(std::string_view text);
// The v2.4 recording time of the v2.3 year, date (DDMM) and time (HHMM)
// frames, the way other readers join them; empty unless the year is a number.
std::string joinedRecordingTime(std::string_view year, std::string_view date, std::string_view time);
std::string decodeGenre(std::string_view text);
void parseNumberPair(std::string_view text, int32_t& first, int32_t& second);
std::optional<float> parseGainValue(std::string_view text);
// name is compared in upper case: REPLAYGAIN_* and R128_* gains.
void applyGainTag(std::string_view name, std::string_view value, TrackTags& tags);
// The texts of the record, each shown as one line (title, artists, album,
// genre), made fit for that as every text from outside is
// (withoutControlChars); trimmed of blanks again where the format's texts
// are. Each reader's record passes here, the one the tag writer compares
// with included, so an edit of one field never rewrites another that was
// only shown cleaned.
void cleanTagTexts(TrackTags& tags, bool trim);

// [SECTION] ID3 and MPEG
TrackTags parseId3v2(Bytes bytes);
TrackTags parseId3v1(Bytes bytes);
double mp3Duration(Bytes window, uint64_t windowOffset, uint64_t fileSize, bool hasId3v1);
// Whether MPEG audio (MPEG-1, 2 or 2.5, Layer I to III) follows at offset
// `at` of the file: past any ID3v2 tags there and the padding or junk
// players skip, a frame header whose next frame header lies at the length
// it gives (a free-format frame's length is the distance to the next sync
// word), three frames in a row or fewer that end the file. A container or
// format that carries MPEG frames among its own structures (Matroska, MPEG
// transport and program streams, ASF, AIFF, RIFF, Ogg, MP4) counts as none.
bool mpegAudioFollows(const TagFile& file, uint64_t at);
// The first front cover (type 3) of the tag, else its first picture; of
// compressed pictures only the heads and the one returned are inflated.
std::vector<uint8_t> findId3Picture(Bytes bytes);
// The syncsafe number of four bytes (seven bits each).
uint32_t syncsafe(const uint8_t* p);
// v as such a number, at the end of out.
void putSyncsafe(std::vector<uint8_t>& out, uint32_t v);

// One frame of an ID3v2 tag, in the order of the tag, as a v2.4 tag holds
// it: a v2.2 name becomes its v2.3/2.4 name (a v2.2 PIC becomes an APIC),
// unsynchronisation is undone, and the group, encryption and data-length
// bytes are kept apart from the content. A v2.3 frame comes in its v2.4
// form: compressed content inflated, group and method bytes in v2.4 order,
// TORY and IPLS as TDOR and TIPL, a chapter's frames as v2.4 frames.
struct Id3Frame {
  std::string id;             // 4 characters; the 3 of a v2.2 frame without a later name
  std::vector<uint8_t> data;  // the content (the stored bytes while compressed or encrypted)
  std::vector<uint8_t> extra;  // v2.4 group, encryption and data-length bytes before data
  uint8_t flags[2] = {0, 0};   // as v2.4 frame flags, never with unsynchronisation
  bool readable = true;        // data holds the content: not compressed, encrypted or skipped
  bool carried = true;         // the frame has a v2.4 form the writer can keep
  // A large picture of a walk with shared pictures: its content in the
  // walked bytes (data stays empty), valid as long as those bytes are.
  Bytes shared;
};
// The content of a frame, wherever it is held.
inline Bytes frameContent(const Id3Frame& f) { return f.shared.empty() ? Bytes(f.data) : f.shared; }
// The major version (2, 3, 4, ...) and the frames of a tag starting at the
// first byte; nullopt when there is no tag.
struct Id3Walk {
  int version = 0;
  uint8_t flags = 0;
  std::vector<Id3Frame> frames;
};
// What a walk reads of the frames: everything (the writer, which carries
// every frame), the text frames the record shows, or the pictures (their
// compressed content left packed for the lookup to inflate).
enum class Id3Need { Everything, Texts, Pictures };
// The bytes one walk of one tag may inflate in all, 64 MiB in three parts:
// the first frame of each single-value field the record shows (title,
// artists, album, genre, track, disc; later ones of a field are never
// inflated), the year and gain frames, and everything else. A frame past
// its part stays packed (readable false), as a damaged one does.
inline constexpr size_t kId3FieldInflateBudget = size_t(8) << 20;
inline constexpr size_t kId3TextInflateBudget = size_t(8) << 20;
inline constexpr size_t kId3OtherInflateBudget = size_t(48) << 20;
// sharePictures: pictures that need no decoding are not copied but point
// into bytes (Id3Frame::shared), which must then outlive the walk.
std::optional<Id3Walk> walkId3Frames(Bytes bytes, bool sharePictures = false, Id3Need need = Id3Need::Everything);
// The bytes the ID3 reader inflated in this process so far, for tests and
// measurements: each tag costs at most its budget.
uint64_t id3BytesInflated();
// The same walk over a tag of tagEnd bytes in the file, reading only the
// text frames the record shows (Id3Need::Texts): a large picture before the
// texts costs no read.
std::optional<Id3Walk> walkId3File(const TagFile& file, uint64_t tagEnd);
// The tag fields of a walk, as parseId3v2 gives them.
TrackTags id3WalkTags(const Id3Walk& walk);
// The ID3v2 fields, empty ones filled from an ID3v1 tail (128 bytes or none).
void fillFromId3v1(TrackTags& tags, Bytes tail);
// The whole frame as an ID3v2.4 frame: header, extra bytes and data.
std::vector<uint8_t> id3v24FrameBytes(const Id3Frame& frame);
// The same frame appended to out; without its content (header and extra
// bytes only) for a caller that places the content itself.
void appendId3v24Frame(std::vector<uint8_t>& out, const Id3Frame& frame, bool withContent = true);

// [SECTION] FLAC, Vorbis comments and Ogg
void parseVorbisComment(Bytes bytes, TrackTags& tags, std::string* pictureTarget = nullptr);
struct FlacPicture {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};
std::optional<FlacPicture> parseFlacPicture(Bytes payload);
std::vector<std::vector<uint8_t>> readOggPackets(Bytes head, std::optional<uint32_t>* serial = nullptr);
TrackTags parseOggFile(Bytes head, Bytes tail);
// complete: the walk ended at the last block or a bad one, not at the end of
// the bytes given.
TrackTags parseFlacHead(Bytes head, bool* complete = nullptr);
// The FLAC metadata at offset `at` of the file ("fLaC" there): the fields of
// every block, reading only STREAMINFO and the comments (a picture block of
// any size is passed over).
TrackTags readFlacFile(const TagFile& file, uint64_t at);
// Where FLAC metadata behind an ID3v2 tag starts ("fLaC" right after the
// tag), or 0 when the file does not hold such.
uint64_t flacBehindId3(const TagFile& file);
// Whether the bytes hold an Ogg page header with a granule position other
// than -1, of the stream `serial` when given (the file's first stream, whose
// last page gives the duration) or else of any stream, so that the duration
// search may stop there.
bool lastOggPageIn(Bytes tail, std::optional<uint32_t> serial = std::nullopt);
std::vector<uint8_t> findOggCover(Bytes head);
std::vector<uint8_t> findFlacPicture(Bytes head);

// [SECTION] MP4
std::vector<uint8_t> readMp4File(const TagFile& file, uint64_t limit);
void readMp4Duration(Bytes moov, TrackTags& tags);
Bytes findMp4Ilst(Bytes moov);
Bytes findIlstInMeta(std::string_view type, Bytes payload);
void parseMp4Item(TrackTags& tags, std::string_view type, Bytes payload);
std::optional<Bytes> findMp4Data(Bytes item);
std::string readMp4Freeform(Bytes item);
void findMp4Cover(Bytes ilst, std::vector<uint8_t>& target);

}  // namespace quor
