// A file's audio moved within the file itself when its new head has another
// length, kept recoverable at every moment by a journal beside the file.
//
// Before a byte of the file changes, "<file>.quorvant-move" holds the file's
// identity and size, where its audio starts, the new head and ID3v1 tail,
// with a checksum, flushed to disk with its folder entry. The audio then
// moves in steps of 1 MiB (from the end backwards when the head grows, from
// the start on when it shrinks): each step's bytes go first into one of two
// alternating slots of the journal (sequence number, place, bytes, checksum;
// flushed), then to their new place (flushed). A step overwrites only bytes
// that have moved already, bytes of its own (kept in its slot) or the old
// head, so the newest slot that reads whole tells where the move stands:
// its bytes are written again, the rest moves, the head and tail follow.
// Without such a slot nothing has moved yet, and the room reserved for the
// move is given back. Either way the journal goes when the file is whole.
//
// [SECTION] Journal
// [SECTION] The move
// [SECTION] Finishing an interrupted move
#include "library/TagMove.h"

#include "app/base/FileWrite.h"
#include "library/TagFileIo.h"
#include "library/TagWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace quor {
namespace fs = std::filesystem;
using tagio::preadExact;
using tagio::pwriteAll;
using tagio::kCopyMessage;
using tagio::kFolderMessage;
using tagio::kWriteMessage;

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'M', 'O', 'V', 'E', '1', '\n'};
constexpr size_t kStep = 1 << 20;
constexpr size_t kSlotSize = 24 + kStep + 8;  // sequence, place, length, bytes, checksum
constexpr uint64_t kMaxHead = 64u * 1024 * 1024;

std::atomic<TagWriteStepHook> stepHook{nullptr};

// [SECTION] Journal

void putLe64(std::vector<uint8_t>& out, uint64_t v) {
  for (int k = 0; k < 8; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

struct MovePlan {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t oldSize = 0;
  uint64_t audioStart = 0;
  std::vector<uint8_t> head;
  bool hasTail = false;
  std::array<uint8_t, 128> tail{};

  uint64_t newSize() const { return oldSize - audioStart + head.size(); }
  bool grows() const { return head.size() > audioStart; }
  uint64_t destination(uint64_t from) const { return from - audioStart + head.size(); }
};

struct MoveSlot {
  uint64_t seq = 0;
  uint64_t from = 0;
  std::vector<uint8_t> bytes;
};

constexpr size_t kPlanFixed = 8 + 6 * 8 + 1 + 128;

std::vector<uint8_t> encodePlan(const MovePlan& p) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  for (uint64_t v : {p.device, p.inode, p.oldSize, p.audioStart, uint64_t(p.head.size()), uint64_t(0)}) putLe64(out, v);
  out.push_back(p.hasTail ? 1 : 0);
  out.insert(out.end(), p.tail.begin(), p.tail.end());
  out.insert(out.end(), p.head.begin(), p.head.end());
  putLe64(out, tagio::fnv1a(out.data(), out.size()));
  return out;
}

// Where the slots begin: behind the plan, on a 4 KiB boundary.
uint64_t slotBase(size_t planSize) { return (uint64_t(planSize) + 4095) / 4096 * 4096; }

std::optional<MovePlan> readPlan(int jfd, uint64_t journalSize) {
  std::vector<uint8_t> fixed(kPlanFixed);
  if (journalSize < kPlanFixed + 8 || !preadExact(jfd, fixed.data(), fixed.size(), 0) ||
      std::memcmp(fixed.data(), kMagic, 8) != 0)
    return std::nullopt;
  MovePlan p;
  p.device = le64(&fixed[8]);
  p.inode = le64(&fixed[16]);
  p.oldSize = le64(&fixed[24]);
  p.audioStart = le64(&fixed[32]);
  const uint64_t headLength = le64(&fixed[40]);
  p.hasTail = fixed[56] != 0;
  std::memcpy(p.tail.data(), &fixed[57], 128);
  if (headLength > kMaxHead || p.audioStart > p.oldSize || kPlanFixed + headLength + 8 > journalSize) return std::nullopt;
  std::vector<uint8_t> all(kPlanFixed + size_t(headLength) + 8);
  if (!preadExact(jfd, all.data(), all.size(), 0)) return std::nullopt;
  if (tagio::fnv1a(all.data(), all.size() - 8) != le64(&all[all.size() - 8])) return std::nullopt;
  p.head.assign(all.begin() + kPlanFixed, all.end() - 8);
  return p;
}

std::vector<uint8_t> encodeSlot(const MoveSlot& s) {
  std::vector<uint8_t> out;
  out.reserve(24 + s.bytes.size() + 8);
  putLe64(out, s.seq);
  putLe64(out, s.from);
  putLe64(out, s.bytes.size());
  out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  putLe64(out, tagio::fnv1a(out.data(), out.size()));
  return out;
}

// A slot that reads whole and fits the plan, or none.
std::optional<MoveSlot> readSlot(int jfd, uint64_t at, const MovePlan& p) {
  uint8_t fixed[24];
  if (!preadExact(jfd, fixed, 24, at)) return std::nullopt;
  MoveSlot s{le64(fixed), le64(fixed + 8), {}};
  const uint64_t length = le64(fixed + 16);
  if (s.seq == 0 || length == 0 || length > kStep || s.from < p.audioStart || s.from > p.oldSize ||
      length > p.oldSize - s.from)
    return std::nullopt;
  std::vector<uint8_t> all(24 + size_t(length) + 8);
  if (!preadExact(jfd, all.data(), all.size(), at)) return std::nullopt;
  if (tagio::fnv1a(all.data(), all.size() - 8) != le64(&all[all.size() - 8])) return std::nullopt;
  s.bytes.assign(all.begin() + 24, all.end() - 8);
  return s;
}

// [SECTION] The move

// Moves what is still to move (all of it without `last`; else what lies
// beyond the step `last` holds, after writing that step again), then writes
// the head, the new length and the tail, and flushes.
bool carryOn(int fd, int jfd, const fs::path& target, const fs::path& journal, const MovePlan& p, uint64_t base,
             const std::optional<MoveSlot>& last) {
  uint64_t seq = 1;
  // The part [low, high) is still at its old place.
  uint64_t low = p.audioStart, high = p.oldSize;
  if (last) {
    if (!pwriteAll(fd, last->bytes.data(), last->bytes.size(), p.destination(last->from)) || ::fdatasync(fd) != 0)
      return false;
    seq = last->seq + 1;
    if (p.grows()) high = last->from;
    else low = last->from + last->bytes.size();
  }
  MoveSlot step;
  while (low < high) {
    const size_t n = size_t(std::min<uint64_t>(kStep, high - low));
    step.seq = seq;
    step.from = p.grows() ? high - n : low;
    step.bytes.resize(n);
    if (!preadExact(fd, step.bytes.data(), n, step.from)) return false;
    const uint64_t slotAt = base + (seq % 2) * kSlotSize;
    const std::vector<uint8_t> slot = encodeSlot(step);
    tagWriteStep("slot", journal, slotAt, slot.size());
    if (!pwriteAll(jfd, slot.data(), slot.size(), slotAt) || ::fdatasync(jfd) != 0) return false;
    tagWriteStep("chunk", target, p.destination(step.from), n);
    if (!pwriteAll(fd, step.bytes.data(), n, p.destination(step.from)) || ::fdatasync(fd) != 0) return false;
    ++seq;
    if (p.grows()) high -= n;
    else low += n;
  }
  tagWriteStep("head", target, 0, p.head.size());
  if (!pwriteAll(fd, p.head.data(), p.head.size(), 0)) return false;
  if (!p.grows() && ::ftruncate(fd, off_t(p.newSize())) != 0) return false;
  if (p.hasTail && p.newSize() >= 128 && !pwriteAll(fd, p.tail.data(), 128, p.newSize() - 128)) return false;
  return ::fsync(fd) == 0;
}

void dropJournal(const fs::path& journal) {
  ::unlink(journal.c_str());
  tagio::syncFolder(journal.parent_path());
}

}  // namespace

void setTagWriteStepHook(TagWriteStepHook hook) { stepHook.store(hook); }

void tagWriteStep(std::string_view name, const fs::path& file, uint64_t at, uint64_t length) {
  if (const TagWriteStepHook hook = stepHook.load()) hook(TagWriteStep{name, &file, at, length});
}

fs::path moveJournalPath(const fs::path& target) { return tagio::besideFile(target, ".quorvant-move"); }

std::string moveAudioInPlace(int fd, const fs::path& target, uint64_t size, std::span<const uint8_t> head,
                             uint64_t audioStart, const std::array<uint8_t, 128>* tail) {
  struct stat st {};
  if (audioStart > size || head.size() > kMaxHead || ::fstat(fd, &st) != 0) return kWriteMessage;
  MovePlan p;
  p.device = uint64_t(st.st_dev);
  p.inode = uint64_t(st.st_ino);
  p.oldSize = size;
  p.audioStart = audioStart;
  p.head.assign(head.begin(), head.end());
  if (tail) {
    p.hasTail = true;
    p.tail = *tail;
  }
  const fs::path journal = moveJournalPath(target);
  // A journal still there belongs to a move that could not be finished:
  // it is never replaced.
  struct stat js {};
  if (::lstat(journal.c_str(), &js) == 0) return kWriteMessage;
  const int jfd = createFreshFile(journal, 0600);
  if (jfd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? kFolderMessage : kWriteMessage;
  const std::vector<uint8_t> plan = encodePlan(p);
  const uint64_t base = slotBase(plan.size());
  // The journal's whole room first, so that a full disk stops the move
  // before it starts.
  tagWriteStep("journal", journal, 0, plan.size());
  if (::posix_fallocate(jfd, 0, off_t(base + 2 * kSlotSize)) != 0 || !pwriteAll(jfd, plan.data(), plan.size(), 0) ||
      ::fsync(jfd) != 0) {
    ::close(jfd);
    dropJournal(journal);
    return kCopyMessage;
  }
  tagio::syncFolder(target.parent_path());
  tagWriteStep("reserve", target, size, p.grows() ? p.newSize() - size : 0);
  if (p.grows() && ::posix_fallocate(fd, off_t(size), off_t(p.newSize() - size)) != 0) {
    const bool undone = ::ftruncate(fd, off_t(size)) == 0 && ::fsync(fd) == 0;
    ::close(jfd);
    if (undone) dropJournal(journal);
    return kCopyMessage;
  }
  const bool ok = carryOn(fd, jfd, target, journal, p, base, std::nullopt);
  ::close(jfd);
  // A move cut off by a failing write stays in the journal: the next save,
  // restore or scan finishes it.
  if (!ok) return kWriteMessage;
  tagWriteStep("done", journal, 0, 0);
  dropJournal(journal);
  return {};
}

// [SECTION] Finishing an interrupted move

bool finishMoveOf(const fs::path& target) {
  const fs::path journal = moveJournalPath(target);
  struct stat js {};
  if (::lstat(journal.c_str(), &js) != 0 || !S_ISREG(js.st_mode)) return true;
  const int jfd = ::open(journal.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (jfd < 0) return false;
  const std::optional<MovePlan> plan = readPlan(jfd, uint64_t(js.st_size));
  if (!plan) {
    // Cut off while it was written: the file was not touched yet.
    ::close(jfd);
    dropJournal(journal);
    return true;
  }
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    ::close(jfd);
    return false;
  }
  struct stat st {};
  const bool fstatOk = ::fstat(fd, &st) == 0;
  const uint64_t size = uint64_t(st.st_size);
  const uint64_t lowest = std::min(plan->oldSize, plan->newSize()), highest = std::max(plan->oldSize, plan->newSize());
  if (!fstatOk || uint64_t(st.st_dev) != plan->device || uint64_t(st.st_ino) != plan->inode || size < lowest ||
      size > highest) {
    // Another file under that name now, or one another program has cut or
    // grown since: the journal is not its own.
    ::close(fd);
    ::close(jfd);
    if (!fstatOk) return false;
    dropJournal(journal);
    return true;
  }
  const uint64_t base = slotBase(kPlanFixed + plan->head.size() + 8);
  std::optional<MoveSlot> last = readSlot(jfd, base, *plan);
  if (std::optional<MoveSlot> other = readSlot(jfd, base + kSlotSize, *plan); other && (!last || other->seq > last->seq))
    last = std::move(other);
  bool ok;
  if (!last && plan->oldSize > plan->audioStart) {
    // Nothing moved yet: the file is given back its old length.
    ok = (size == plan->oldSize || ::ftruncate(fd, off_t(plan->oldSize)) == 0) && ::fsync(fd) == 0;
  } else {
    ok = carryOn(fd, jfd, target, journal, *plan, base, last);
  }
  ::close(fd);
  ::close(jfd);
  if (ok) dropJournal(journal);
  return ok;
}

}  // namespace quor
