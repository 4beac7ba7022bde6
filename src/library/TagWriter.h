// Writing tags into MP3 (ID3v2.4 plus an existing ID3v1) and FLAC files, and
// the backups of a file's tag head and tail that every write and restore
// makes first. Only the head and the ID3v1 tail are rewritten; the audio
// bytes are copied unchanged. All on the caller's thread, no state.
#pragma once

#include "library/TrackTags.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct CoverChange {
  std::vector<uint8_t> image;  // encoded PNG or JPEG bytes
  // true: the stored front covers (picture type 3) are replaced by image, or
  // removed when image is empty, in MP3 and FLAC alike; other pictures (a
  // back cover, an artist photo) stay. false: every picture stays.
  bool replace = false;
};

// [SECTION] Writer

// What a writer saw of a music file when it read the tags it replaces: the
// file's identity, size and change times, and a digest of the bytes a tag
// write depends on (the head with the start of the audio, and the last 128
// bytes). A write goes ahead only while the open file still shows all of it.
struct TagFileState {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  uint64_t checkedBytes = 0;  // from the start of the file
  uint64_t digest = 0;
  // With keepHead, for a file led by an ID3 tag (or none): its first
  // checkedBytes bytes as they were digested. The writer builds the new tag
  // from these very bytes instead of reading them again; what it writes is
  // then what was checked.
  std::shared_ptr<const uint8_t[]> head;
};
// None when the file cannot be opened or measured.
std::optional<TagFileState> tagFileState(const std::filesystem::path& path, bool keepHead = false);

// Holds a music file for one save or restore. No other save or restore of
// the file in this program runs until it is released (the thread holding it
// may take it again), and an advisory lock (flock) on the file keeps out
// other programs that lock it the same way, this program's other instances
// among them. Without wait, the lock is only taken when the file is free; a
// lock that waited gives up after 20 seconds of another program's hold.
class TagFileLock {
 public:
  explicit TagFileLock(const std::filesystem::path& path, bool wait = true);
  ~TagFileLock();
  TagFileLock(const TagFileLock&) = delete;
  TagFileLock& operator=(const TagFileLock&) = delete;
  bool held() const { return held_; }

 private:
  std::string key_;
  int fd_ = -1;
  bool held_ = false;
};

// Error text, empty on success. An empty backup folder writes without backup.
// asRead: the file as the caller read the tags it changed (taken here when
// not given); a file changed since is not written.
std::string writeTags(const std::filesystem::path& path, const TrackTags& tags, const CoverChange& cover,
                      const std::filesystem::path& backupFolder, const TagFileState* asRead = nullptr);

// A complete ID3v2.4 tag without padding: the old tag's frames carried over
// (oldTag may be empty), then the texts of the fields that changed and the
// pictures. A field whose value in tags equals that in before (the old
// tag's own reading when null) keeps its old frames byte for byte.
std::vector<uint8_t> buildId3v24Tag(std::span<const uint8_t> oldTag, const TrackTags& tags, const CoverChange& cover,
                                    const TrackTags* before = nullptr);

bool isTagWritable(const std::filesystem::path& path);
std::string checkCoverSize(const CoverChange& cover);
// With a backup folder: refused (error text) when a name the backup or a
// restore of the file would make is longer than a path may be.
std::string checkBackupPaths(const std::filesystem::path& path, const std::filesystem::path& backupFolder);
// asRead: the file as the caller read it (taken here when not given).
std::string writeMp3Tags(const std::filesystem::path& path, const TrackTags& tags, const CoverChange& cover,
                         const TagFileState* asRead = nullptr);
std::string writeFlacTags(const std::filesystem::path& path, const TrackTags& tags, const CoverChange& cover,
                          const TagFileState* asRead = nullptr);
// Only the fields that differ from before (all without it) are changed.
void updateId3v1(const std::filesystem::path& path, const TrackTags& tags, const TrackTags* before = nullptr);
// The new head over the old one of the same length, flushed to disk. With
// asRead, refused (nothing written) unless the open file is still that one.
std::string rewriteInPlace(const std::filesystem::path& path, std::span<const uint8_t> head,
                           const TagFileState* asRead = nullptr);
// The new head and the old audio from audioStart into "<file>.quorvant-tmp"
// (the original's mode, owner, group, extended attributes and ACL entries,
// flushed), then moved over the file; with id3v1Tags the copy's ID3v1 tail
// is brought in line before the move. A symbolic link is rewritten at its
// target and stays a link; a file with further hard links is rewritten in
// place, its audio moved within it under a journal (finishInterruptedMove).
// A file that may not be written, whose owner or attributes the copy cannot
// keep, or whose folder takes no copy, is refused; asRead as for
// rewriteInPlace, and the path must still name the file read.
std::string rewriteWithTempFile(const std::filesystem::path& path, std::span<const uint8_t> head, uint64_t audioStart,
                                const TagFileState* asRead = nullptr, const TrackTags* id3v1Tags = nullptr,
                                const TrackTags* id3v1Before = nullptr);
// Removes a "<file>.quorvant-tmp" left beside the file by an interrupted
// rewrite (a regular file or a link, never a folder).
void removeStaleCopy(const std::filesystem::path& path);
// A move of the audio within a file (see rewriteWithTempFile) keeps a
// journal, "<file>.quorvant-move", until it is done. This finishes a move
// that was interrupted (or undoes it when no byte had moved yet), so that
// the file holds its audio whole again; false when a journal is left that
// could not be carried out (the file could not be opened or written).
// Saves and restores call it first; the caller holds the file's lock.
bool finishInterruptedMove(const std::filesystem::path& path);
// For the library scan, with a name met in a folder: true when the name is
// one of the tag writer's own beside a music file ("<file>.quorvant-tmp" or
// "<file>.quorvant-move"), which is then tidied up unless a save or restore
// of that file runs: a stale copy is removed, an interrupted move finished.
bool tidyTagLeftover(const std::filesystem::path& name);

// For tests: called at the steps of a write, with the file and the range
// that the step writes next. Null by default.
struct TagWriteStep {
  // A move within a file: "journal", "reserve", "slot", "chunk", "head",
  // "done"; "copied" before a copy replaces the file; "confirm" before a
  // write reads back what it wrote; "restore-tail" before a restore writes
  // the ID3v1 tail.
  std::string_view name;
  const std::filesystem::path* file = nullptr;
  uint64_t at = 0;
  uint64_t length = 0;
};
using TagWriteStepHook = void (*)(const TagWriteStep&);
void setTagWriteStepHook(TagWriteStepHook hook);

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

  // The audio's bytes: from the head's end to the ID3v1 tail or the end.
  uint64_t audioSize() const {
    const uint64_t audioEnd = fileSize - (hasId3v1 ? 128 : 0);
    return audioEnd > headEnd ? audioEnd - headEnd : 0;
  }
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
// The longest name a backup of the music file takes in the folder: with a
// counter and a restore's marks.
std::filesystem::path longestBackupFileName(const std::filesystem::path& musicFile,
                                            const std::filesystem::path& folder);

std::string backupTags(const std::filesystem::path& path, const std::filesystem::path& folder);
// The backup writeTags makes before it writes (its path goes to made, empty
// without a folder), and what becomes of it after the write: it goes when
// the file still holds exactly the tags it saved (the write was refused or
// changed nothing), else it stays and the folder is pruned.
std::string backupTagsBeforeWrite(const std::filesystem::path& path, const std::filesystem::path& folder,
                                  std::filesystem::path& made);
void settleWriteBackup(const std::filesystem::path& path, const std::filesystem::path& backup,
                       const std::filesystem::path& folder);
std::optional<std::filesystem::path> findLatestBackup(const std::filesystem::path& path,
                                                      const std::filesystem::path& folder);
// The backup that the next restore of the file goes back to: the newest one
// that no later restore has already taken back (each restore's own backup,
// named "..._undo_<file>.qvtags", passes over one older backup), skipping
// backups that cannot be read whole; their number goes to damagedSkipped.
std::optional<std::filesystem::path> findBackupToRestore(const std::filesystem::path& path,
                                                         const std::filesystem::path& folder,
                                                         int* damagedSkipped = nullptr);
std::string restoreTags(const std::filesystem::path& path, const std::filesystem::path& backupFile,
                        const std::filesystem::path& folder);

}  // namespace quor
