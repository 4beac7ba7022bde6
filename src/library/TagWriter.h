// Writing tags into MP3 (ID3v2.4 plus an existing ID3v1) and FLAC files, and
// the backups of a file's tag head and tail that every write and restore
// makes first. Only the head and the ID3v1 tail are rewritten; the audio
// bytes are copied unchanged. All on the caller's thread, no state.
#pragma once

#include "library/TrackTags.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct CoverChange {
  std::vector<uint8_t> image;  // encoded PNG or JPEG bytes
  // true: the stored cover is replaced by image (MP3: every picture; FLAC:
  // the front covers), or removed when image is empty; false: pictures stay.
  bool replace = false;
};

// [SECTION] Writer

// Error text, empty on success. An empty backup folder writes without backup.
std::string writeTags(const std::filesystem::path& path, const TrackTags& tags, const CoverChange& cover,
                      const std::filesystem::path& backupFolder);

// A complete ID3v2.4 tag without padding: the old tag's frames carried over
// (oldTag may be empty), then the texts of the fields that changed and the
// pictures. A field whose value in tags equals that in before (the old
// tag's own reading when null) keeps its old frames byte for byte.
std::vector<uint8_t> buildId3v24Tag(std::span<const uint8_t> oldTag, const TrackTags& tags, const CoverChange& cover,
                                    const TrackTags* before = nullptr);

bool isTagWritable(const std::filesystem::path& path);
std::string checkCoverSize(const CoverChange& cover);
std::string writeMp3Tags(const std::filesystem::path& path, const TrackTags& tags, const CoverChange& cover);
std::string writeFlacTags(const std::filesystem::path& path, const TrackTags& tags, const CoverChange& cover);
// Only the fields that differ from before (all without it) are changed.
void updateId3v1(const std::filesystem::path& path, const TrackTags& tags, const TrackTags* before = nullptr);
// The new head over the old one of the same length, flushed to disk.
std::string rewriteInPlace(const std::filesystem::path& path, std::span<const uint8_t> head);
// The new head and the old audio from audioStart into "<file>.quorvant-tmp"
// (the original's mode and owner, flushed), then moved over the file. A
// symbolic link is rewritten at its target and stays a link.
std::string rewriteWithTempFile(const std::filesystem::path& path, std::span<const uint8_t> head, uint64_t audioStart);

std::vector<uint8_t> id3TextFrame(std::string_view id, std::string_view text);
std::vector<uint8_t> id3PictureFrame(std::span<const uint8_t> image);
std::string formatNumberPair(int32_t number, int32_t total);
// The old comments kept byte for byte, except those of the fields whose
// value differs from before (the old comments' own reading when null).
std::vector<uint8_t> buildVorbisComment(std::span<const uint8_t> oldPayload, const TrackTags& tags,
                                        const TrackTags* before = nullptr);
void appendVorbisField(std::vector<std::string>& comments, std::string_view key, std::string_view value);
std::vector<uint8_t> flacPictureBlock(std::span<const uint8_t> image);

// [SECTION] Backups

struct TagRegion {
  uint8_t kind = 0;  // 0 MP3 (or no tag), 1 FLAC
  uint64_t headEnd = 0;
  bool hasId3v1 = false;
  uint64_t fileSize = 0;
  bool valid = false;
};

struct TagBackup {
  std::string key;
  bool kind = false;  // true for FLAC
  uint64_t audioSize = 0;
  uint64_t audioHash = 0;
  std::vector<uint8_t> head;
  std::vector<uint8_t> tail;  // 128 bytes or empty
};

TagRegion tagRegion(const std::filesystem::path& path);
std::vector<uint8_t> readFileRange(const std::filesystem::path& path, uint64_t offset, size_t count);
// FNV-1a over the first 64 KiB of the audio.
uint64_t audioHash(const std::filesystem::path& path, const TagRegion& region);
std::string backupKey(const std::filesystem::path& path);
std::vector<uint8_t> serializeTagBackup(const TagBackup& backup);
std::optional<TagBackup> parseTagBackup(const std::filesystem::path& file, bool withHeadAndTail);
std::filesystem::path backupFileName(const std::filesystem::path& musicFile, const std::filesystem::path& folder,
                                     std::string_view stamp);
struct BackupNameParts {
  std::string stamp;
  int counter = 0;
};
BackupNameParts splitBackupFileName(std::string_view name, size_t suffixLength);

std::string backupTags(const std::filesystem::path& path, const std::filesystem::path& folder);
std::optional<std::filesystem::path> findLatestBackup(const std::filesystem::path& path,
                                                      const std::filesystem::path& folder);
std::string restoreTags(const std::filesystem::path& path, const std::filesystem::path& backupFile,
                        const std::filesystem::path& folder);

}  // namespace quor
