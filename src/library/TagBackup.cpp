// Backups of a music file's tag head and ID3v1 tail ("QVTAGS1" files in the
// tag-backups folder), the lookup of the newest one and the restore.
//
// [SECTION] Region and hash
// [SECTION] Backup file format
// [SECTION] Names
// [SECTION] Backup and prune
// [SECTION] Lookup and restore
#include "library/TagWriter.h"

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "library/TagFileIo.h"
#include "library/TagMove.h"
#include "library/TagReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor {
namespace fs = std::filesystem;
using tagio::kWriteMessage;

namespace {

constexpr const char* kDamagedMessage = "Datei ist beschädigt (Tags unvollständig).";
constexpr const char* kBackupFailedPrefix = "Sicherung fehlgeschlagen: ";
constexpr const char* kUnreadableMessage = "Die Sicherung ist nicht lesbar.";
constexpr const char* kChangedMessage =
    "Die Musik in der Datei hat sich seit der Sicherung geändert – die Tags passen nicht mehr dazu.";
constexpr const char* kBusyMessage =
    "Die Datei ist gerade geöffnet (wird sie abgespielt?). Später noch einmal versuchen.";
constexpr const char* kConcurrentMessage =
    "Die Datei wurde zur selben Zeit von einem anderen Programm geändert – die Änderung fehlt. Bitte noch einmal "
    "versuchen.";
constexpr char kMagic[8] = {'Q', 'V', 'T', 'A', 'G', 'S', '1', '\n'};
constexpr uint32_t kMaxKey = 65536;
constexpr uint32_t kMaxHead = 64u * 1024 * 1024;

}  // namespace

// [SECTION] Region and hash

std::vector<uint8_t> readFileRange(const fs::path& path, uint64_t offset, size_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {};
  }
  // Never a buffer larger than the file can give.
  const uint64_t size = uint64_t(st.st_size);
  count = offset >= size ? 0 : size_t(std::min<uint64_t>(count, size - offset));
  std::vector<uint8_t> out(count);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out.data() + got, count - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

TagRegion tagRegion(const fs::path& path) {
  TagRegion r;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return r;
  r.fileSize = uint64_t(st.st_size);
  const std::vector<uint8_t> start = readFileRange(path, 0, 10);
  // FLAC with an ID3v2 tag in front: the head is that tag and the metadata.
  const uint64_t flacAt = start.size() >= 4 && std::memcmp(start.data(), "fLaC", 4) == 0 ? 0 : flacBehindId3(TagFile(path));
  if (flacAt > 0 || (start.size() >= 4 && std::memcmp(start.data(), "fLaC", 4) == 0)) {
    r.kind = 1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return r;
    uint64_t pos = flacAt + 4;
    for (int n = 0; n < 1000; ++n) {
      uint8_t h[4];
      if (::pread(fd, h, 4, off_t(pos)) != 4) break;
      pos += 4 + (uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3]);
      if (h[0] & 0x80) {
        r.headEnd = pos;
        r.valid = pos <= r.fileSize;
        break;
      }
    }
    ::close(fd);
    return r;
  }
  if (start.size() == 10 && std::memcmp(start.data(), "ID3", 3) == 0)
    r.headEnd = 10 + uint64_t(syncsafe(&start[6])) + ((start[5] & 0x10) ? 10 : 0);
  if (r.fileSize >= r.headEnd + 128) {
    const std::vector<uint8_t> tail = readFileRange(path, r.fileSize - 128, 3);
    r.hasId3v1 = tail.size() == 3 && std::memcmp(tail.data(), "TAG", 3) == 0;
  }
  r.valid = r.fileSize >= r.headEnd + (r.hasId3v1 ? 128 : 0);
  return r;
}

uint64_t audioHash(const fs::path& path, const TagRegion& region) {
  // Used alike for writing and checking.
  const std::vector<uint8_t> bytes =
      readFileRange(path, region.headEnd, size_t(std::min<uint64_t>(region.audioSize(), 65536)));
  return tagio::fnv1a(bytes.data(), bytes.size());
}

std::string backupKey(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) abs = path;
  return abs.lexically_normal().native();
}

// [SECTION] Backup file format

std::vector<uint8_t> serializeTagBackup(const TagBackup& b) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  auto le = [&](uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(v >> (8 * k)));
  };
  le(b.key.size(), 4);
  out.insert(out.end(), b.key.begin(), b.key.end());
  out.push_back(b.kind ? 1 : 0);
  le(b.audioSize, 8);
  le(b.audioHash, 8);
  le(b.head.size(), 4);
  out.insert(out.end(), b.head.begin(), b.head.end());
  out.push_back(b.tail.empty() ? 0 : 1);
  out.insert(out.end(), b.tail.begin(), b.tail.end());
  return out;
}

std::optional<TagBackup> parseTagBackup(const fs::path& file, bool withHeadAndTail) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const uint64_t size = uint64_t(st.st_size);
  uint64_t pos = 0;
  // readBackupBytes: exactly n bytes, checked against the file size before
  // any buffer is made.
  auto readBackupBytes = [&](void* out, uint64_t n) {
    if (n > size - std::min(pos, size)) return false;
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, static_cast<uint8_t*>(out) + got, size_t(n) - got, off_t(pos + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += size_t(r);
    }
    pos += n;
    return true;
  };
  auto le = [](const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
  };
  TagBackup b;
  uint8_t buf[8];
  bool ok = readBackupBytes(buf, 8) && std::memcmp(buf, kMagic, 8) == 0 && readBackupBytes(buf, 4);
  uint64_t keyLen = ok ? le(buf, 4) : 0;
  ok = ok && keyLen <= kMaxKey;
  if (ok) {
    b.key.resize(size_t(keyLen));
    ok = readBackupBytes(b.key.data(), keyLen);
  }
  ok = ok && readBackupBytes(buf, 1);
  if (ok) b.kind = buf[0] != 0;
  ok = ok && readBackupBytes(buf, 8);
  if (ok) b.audioSize = le(buf, 8);
  ok = ok && readBackupBytes(buf, 8);
  if (ok) b.audioHash = le(buf, 8);
  if (ok && withHeadAndTail) {
    ok = readBackupBytes(buf, 4);
    const uint64_t headLen = ok ? le(buf, 4) : 0;
    ok = ok && headLen <= kMaxHead && headLen <= size - pos;
    if (ok) {
      b.head.resize(size_t(headLen));
      ok = readBackupBytes(b.head.data(), headLen);
    }
    ok = ok && readBackupBytes(buf, 1);
    if (ok && buf[0] != 0) {
      b.tail.resize(128);
      ok = readBackupBytes(b.tail.data(), 128);
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return b;
}

// [SECTION] Names

namespace {

// What a backup's name holds besides the music file's name, at most: the
// stamp, a counter ("9999_"), a restore's mark ("undo_"), ".qvtags" and
// ".pending". A longer music file name is shortened in it.
constexpr size_t kBackupNameRoom = 16 + 5 + 5 + 7 + 8;

std::string backupNamePart(const fs::path& musicFile) {
  return tagio::nameWithin(musicFile.filename().native(), kBackupNameRoom);
}

// The endings of the backups of a music file: its name as backups hold it
// now, and the whole name as older ones may (from before names were
// shortened), each with ".qvtags" and `more`.
std::vector<std::string> backupSuffixes(const fs::path& musicFile, std::string_view more = {}) {
  std::vector<std::string> out = {backupNamePart(musicFile) + ".qvtags" + std::string(more)};
  const std::string whole = musicFile.filename().native() + ".qvtags" + std::string(more);
  if (whole != out[0]) out.push_back(whole);
  return out;
}

}  // namespace

fs::path backupFileName(const fs::path& musicFile, const fs::path& folder, std::string_view stamp) {
  return folder / (std::string(stamp) + backupNamePart(musicFile) + ".qvtags");
}

BackupNameParts splitBackupFileName(std::string_view name, size_t suffixLength) {
  if (name.size() < suffixLength + 16) return {std::string(name), 0};
  BackupNameParts parts{std::string(name.substr(0, 16)), 0};
  const std::string_view middle = name.substr(16, name.size() - suffixLength - 16);
  if (middle.size() >= 2 && middle.back() == '_') {
    const std::string_view digits = middle.substr(0, middle.size() - 1);
    if (digits.find_first_not_of("0123456789") == std::string_view::npos && digits.size() <= 9)
      parts.counter = std::stoi(std::string(digits));
  }
  return parts;
}

namespace {

std::string localStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  const size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S_", &tm);
  return std::string(buf, n);
}

// Last write time in nanoseconds, the earliest possible value when unknown.
int64_t mtimeNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// A restore's own backup carries this between its stamp (and counter) and
// the music file's name; older programs read it as an ordinary backup.
constexpr std::string_view kUndoMark = "undo_";
// While its restore runs, that backup's name ends in this as well, so that
// it counts as taken back only once the restore has completed.
constexpr std::string_view kPendingMark = ".pending";

// The stamp and counter of a backup name, and whether a restore made it.
struct BackupName {
  BackupNameParts parts;
  bool undo = false;
};
BackupName readBackupName(std::string_view name, size_t suffixLength) {
  BackupName n;
  if (name.size() >= suffixLength + 16) {
    const std::string_view middle = name.substr(16, name.size() - suffixLength - 16);
    if (middle.size() >= kUndoMark.size() && middle.substr(middle.size() - kUndoMark.size()) == kUndoMark) {
      n.undo = true;
      const std::string plain = std::string(name.substr(0, 16 + middle.size() - kUndoMark.size())) +
                                std::string(name.substr(name.size() - suffixLength));
      n.parts = splitBackupFileName(plain, suffixLength);
      return n;
    }
  }
  n.parts = splitBackupFileName(name, suffixLength);
  return n;
}

// The backup file goes to `made` when given; without prune the folder is
// left for pruneBackups to trim once the backup is known to be kept.
std::string makeBackup(const fs::path& path, const fs::path& folder, bool undo, fs::path* made = nullptr,
                       bool prune = true);
void pruneBackups(const fs::path& folder, const fs::path& written, const std::string& writtenKey,
                  uint64_t writtenSize);

}  // namespace

fs::path longestBackupFileName(const fs::path& musicFile, const fs::path& folder) {
  // Every part kBackupNameRoom makes room for, at its longest.
  fs::path name = backupFileName(musicFile, folder, std::string(16 + 5 + 5, '0'));
  name += kPendingMark;
  return name;
}

// [SECTION] Backup and prune

std::string backupTags(const fs::path& path, const fs::path& folder) { return makeBackup(path, folder, false); }

std::string backupTagsBeforeWrite(const fs::path& path, const fs::path& folder, fs::path& made) {
  made.clear();
  return makeBackup(path, folder, false, &made, false);
}

void settleWriteBackup(const fs::path& path, const fs::path& backup, const fs::path& folder) {
  if (backup.empty()) return;
  const std::optional<TagBackup> b = parseTagBackup(backup, true);
  if (!b) return;
  // The file still holds exactly what the backup saved: the write was
  // refused, or changed nothing. Such a backup would only make the next
  // restore give back the tags the file has.
  const TagRegion now = tagRegion(path);
  const bool unchanged = now.valid && (now.kind == 1) == b->kind && now.headEnd == b->head.size() &&
                         now.hasId3v1 == !b->tail.empty() && now.audioSize() == b->audioSize &&
                         readFileRange(path, 0, b->head.size()) == b->head &&
                         (b->tail.empty() || readFileRange(path, now.fileSize - 128, 128) == b->tail) &&
                         audioHash(path, now) == b->audioHash;
  if (unchanged) {
    std::error_code ec;
    if (fs::remove(backup, ec)) tagio::syncFolder(backup.parent_path());
    return;
  }
  struct stat st {};
  pruneBackups(folder, backup, b->key, ::stat(backup.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0);
}

namespace {

std::string makeBackup(const fs::path& path, const fs::path& folder, bool undo, fs::path* made, bool prune) {
  if (folder.empty()) return {};
  const TagRegion region = tagRegion(path);
  if (!region.valid) return kDamagedMessage;
  TagBackup b;
  b.key = backupKey(path);
  b.kind = region.kind == 1;
  b.audioSize = region.audioSize();
  b.audioHash = audioHash(path, region);
  if (region.headEnd > kMaxHead) return kDamagedMessage;
  b.head = readFileRange(path, 0, size_t(region.headEnd));
  if (b.head.size() != region.headEnd) return kDamagedMessage;
  if (region.hasId3v1) {
    b.tail = readFileRange(path, region.fileSize - 128, 128);
    if (b.tail.size() != 128) return kDamagedMessage;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);

  // A taken name tries the next counter, so that no backup is ever
  // replaced; the file is created exclusively and flushed to disk before the
  // music file is touched.
  const std::string stamp = localStamp();
  const std::vector<uint8_t> bytes = serializeTagBackup(b);
  const std::string failed = std::string(kBackupFailedPrefix) + kWriteMessage;
  fs::path written;
  for (int counter = 0; counter <= 9999 && written.empty(); ++counter) {
    const std::string s = counter == 0 ? stamp : stamp + std::to_string(counter) + "_";
    // Both kinds share the counters of a stamp, so that their order within
    // one second stays clear.
    const fs::path undoName = backupFileName(path, folder, s + std::string(kUndoMark));
    fs::path pendingName = undoName;
    pendingName += kPendingMark;
    if (::access(undo ? undoName.c_str() : pendingName.c_str(), F_OK) == 0) continue;
    const fs::path other = backupFileName(path, folder, undo ? s : s + std::string(kUndoMark));
    if (::access(other.c_str(), F_OK) == 0) continue;
    const fs::path name = undo ? pendingName : backupFileName(path, folder, s);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      logWarn("Tag-Sicherung konnte nicht geschrieben werden: {}: {}", name, osText(errno));
      return failed;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) {
      logWarn("Tag-Sicherung konnte nicht geschrieben werden: {}: {}", name, osText(err));
      fs::remove(name, ec);
      return failed;
    }
    written = name;
  }
  if (written.empty()) {
    logWarn("Tag-Sicherung konnte nicht geschrieben werden: kein freier Name in {}", folder);
    return failed;
  }
  if (made) *made = written;
  if (prune) pruneBackups(folder, written, b.key, bytes.size());
  return {};
}

void pruneBackups(const fs::path& folder, const fs::path& written, const std::string& writtenKey,
                  uint64_t writtenSize) {
  // Prune: at most 1000 files and about 500 MiB, oldest first; the backup
  // just written always stays. The newest backup of each music file counts
  // only against the size: a batch over many files keeps every file's
  // previous tags, and older states of a file go first.
  std::error_code ec;
  struct Entry {
    fs::path path;
    int64_t mtime;
    uint64_t size;
    bool newestOfItsFile = false;
  };
  std::vector<Entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (it->path() == written) continue;
    entries.push_back({it->path(), mtimeNs(st), uint64_t(st.st_size)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& x) { return a.mtime > x.mtime; });
  uint64_t total = writtenSize;
  for (const Entry& e : entries) total += e.size;
  size_t count = entries.size() + 1;
  constexpr uint64_t kMaxTotal = 524288000ULL;
  if (count <= 1000 && total <= kMaxTotal) return;
  if (count > 1000) {
    std::set<std::string> keys = {writtenKey};
    for (Entry& e : entries) {
      const std::optional<TagBackup> parsed = parseTagBackup(e.path, false);
      e.newestOfItsFile = parsed && keys.insert(parsed->key).second;
    }
  }
  auto drop = [&](Entry& e) {
    if (e.path.empty()) return;
    fs::remove(e.path, ec);
    total -= e.size;
    --count;
    e.path.clear();
  };
  for (size_t i = entries.size(); i-- > 0 && (count > 1000 || total > kMaxTotal);)
    if (!entries[i].newestOfItsFile) drop(entries[i]);
  for (size_t i = entries.size(); i-- > 0 && total > kMaxTotal;) drop(entries[i]);
}

}  // namespace

// [SECTION] Lookup and restore

namespace {

struct BackupFileOf {
  fs::path path;
  std::string name;
  int64_t mtime = 0;
  size_t suffixLength = 0;  // the music file's part of the name with ".qvtags"
};

// The regular backup files in the folder whose name ends in the music file's
// name (shortened or whole) and whose head names that very file.
std::vector<BackupFileOf> backupFilesOf(const fs::path& path, const fs::path& folder) {
  const std::string key = backupKey(path);
  const std::vector<std::string> suffixes = backupSuffixes(path);
  std::vector<BackupFileOf> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    const auto suffix =
        std::find_if(suffixes.begin(), suffixes.end(), [&](const std::string& x) { return name.ends_with(x); });
    if (suffix == suffixes.end()) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::optional<TagBackup> b = parseTagBackup(it->path(), false);
    if (!b || b->key != key) continue;
    out.push_back({it->path(), std::move(name), mtimeNs(st), suffix->size()});
  }
  return out;
}

}  // namespace

std::optional<fs::path> findLatestBackup(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  std::optional<fs::path> best;
  int64_t bestTime = 0;
  BackupNameParts bestParts;
  for (const BackupFileOf& f : backupFilesOf(path, folder)) {
    const BackupNameParts parts = splitBackupFileName(f.name, f.suffixLength);
    const bool better = !best || f.mtime > bestTime ||
                        (f.mtime == bestTime && (parts.stamp > bestParts.stamp ||
                                                 (parts.stamp == bestParts.stamp && parts.counter > bestParts.counter)));
    if (better) {
      best = f.path;
      bestTime = f.mtime;
      bestParts = parts;
    }
  }
  return best;
}

std::optional<fs::path> findBackupToRestore(const fs::path& path, const fs::path& folder, int* damagedSkipped) {
  if (damagedSkipped) *damagedSkipped = 0;
  if (folder.empty()) return std::nullopt;
  struct Candidate {
    fs::path path;
    int64_t mtime;
    BackupName name;
  };
  std::vector<Candidate> found;
  for (const BackupFileOf& f : backupFilesOf(path, folder))
    found.push_back({f.path, f.mtime, readBackupName(f.name, f.suffixLength)});
  // Newest first, in the order findLatestBackup picks.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& x) {
    if (a.mtime != x.mtime) return a.mtime > x.mtime;
    if (a.name.parts.stamp != x.name.parts.stamp) return a.name.parts.stamp > x.name.parts.stamp;
    return a.name.parts.counter > x.name.parts.counter;
  });
  // Each restore's own backup stands for one older backup that it took
  // back; a backup that cannot be read whole was never taken back and is
  // passed over.
  int takenBack = 0;
  for (const Candidate& c : found) {
    if (c.name.undo) {
      ++takenBack;
      continue;
    }
    if (!parseTagBackup(c.path, true)) {
      if (damagedSkipped && takenBack == 0) ++*damagedSkipped;
      continue;
    }
    if (takenBack > 0) {
      --takenBack;
      continue;
    }
    return c.path;
  }
  return std::nullopt;
}

namespace {

// The backup that a restore cut off (killed, or the machine went down) had
// made of the state it was replacing: "<name>.pending" of this music file,
// when no backup of the file is newer. That restore is then taken up again,
// and that backup, not one of the state it left, is its undo. Older ones are
// left over from restores that a later change superseded, and go.
std::optional<fs::path> cutOffRestoreBackup(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  const std::string key = backupKey(path);
  const std::vector<std::string> suffixes = backupSuffixes(path, kPendingMark);
  struct Found {
    fs::path path;
    int64_t mtime;
  };
  std::vector<Found> pending;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (std::none_of(suffixes.begin(), suffixes.end(), [&](const std::string& x) { return name.ends_with(x); })) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::optional<TagBackup> b = parseTagBackup(it->path(), false);
    if (b && b->key == key) pending.push_back({it->path(), mtimeNs(st)});
  }
  if (pending.empty()) return std::nullopt;
  std::sort(pending.begin(), pending.end(), [](const Found& a, const Found& b) { return a.mtime > b.mtime; });
  std::optional<fs::path> taken;
  bool newer = false;
  for (const BackupFileOf& f : backupFilesOf(path, folder)) newer = newer || f.mtime > pending[0].mtime;
  if (!newer && parseTagBackup(pending[0].path, true)) taken = pending[0].path;
  for (const Found& f : pending)
    if (!taken || f.path != *taken) fs::remove(f.path, ec);
  return taken;
}

// The pending backup under its final name: from now on it counts.
void completeRestoreBackup(const fs::path& pending) {
  std::string name = pending.native();
  name.resize(name.size() - kPendingMark.size());
  if (::rename(pending.c_str(), name.c_str()) == 0) tagio::syncFolder(pending.parent_path());
}

// The head and tail a restore wrote, read back from the path.
bool holdsRestored(const fs::path& path, const TagBackup& b) {
  if (readFileRange(path, 0, b.head.size()) != b.head) return false;
  const TagRegion now = tagRegion(path);
  if (!now.valid || now.hasId3v1 != !b.tail.empty()) return false;
  return b.tail.empty() || readFileRange(path, now.fileSize - 128, 128) == b.tail;
}

}  // namespace

std::string restoreTags(const fs::path& path, const fs::path& backupFile, const fs::path& folder) {
  const TagFileLock lock(path);
  if (!lock.held()) return kBusyMessage;
  // A move of the audio that was cut off is finished first: only then does
  // the file hold the music the backup is checked against.
  if (!finishInterruptedMove(path)) return kWriteMessage;
  const std::optional<TagBackup> b = parseTagBackup(backupFile, true);
  if (!b) return kUnreadableMessage;
  // The file as checked here is the one the restore writes, or none.
  const std::optional<TagFileState> asRead = tagFileState(path);
  if (!asRead) return kChangedMessage;
  const TagRegion region = tagRegion(path);
  if (!region.valid || (region.kind == 1) != b->kind || region.audioSize() != b->audioSize ||
      audioHash(path, region) != b->audioHash)
    return kChangedMessage;
  // This restore's own backup (its undo) counts only once the restore is
  // complete; until then a cut-off restore is simply done again.
  const std::optional<fs::path> resumed = cutOffRestoreBackup(path, folder);
  fs::path undo;
  if (resumed) undo = *resumed;
  else if (std::string e = makeBackup(path, folder, true, &undo); !e.empty()) return e;
  // On any failure from here on the backup stays pending: it does not
  // count, and the next restore of the file takes it up as its undo.
  const std::string e = b->head.size() == region.headEnd ? rewriteInPlace(path, b->head, &*asRead)
                                                         : rewriteWithTempFile(path, b->head, region.headEnd, &*asRead);
  if (!e.empty()) return e;
  tagWriteStep("restore-tail", path, 0, 0);
  const TagRegion now = tagRegion(path);
  if (!now.valid) return kWriteMessage;
  if (!b->tail.empty() || now.hasId3v1) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return kWriteMessage;
    bool ok = true;
    if (!b->tail.empty()) {
      const uint64_t at = now.hasId3v1 ? now.fileSize - 128 : now.fileSize;
      ok = tagio::pwriteAll(fd, b->tail.data(), 128, at);
    } else {
      ok = ::ftruncate(fd, off_t(now.fileSize - 128)) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) return kWriteMessage;
  }
  // What was written must still be there; another program may have
  // written the file at the same moment.
  if (!holdsRestored(path, *b)) return kConcurrentMessage;
  if (!undo.empty()) completeRestoreBackup(undo);
  return {};
}

}  // namespace quor
