// The play queue: list operations against a table of cases (which entry
// stays current), the shuffled order, play-next marks, the following, next
// and previous entries, display texts and accepted extensions.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "TestDirs.h"
#include "audio/DecodeFile.h"
#include "audio/PlayQueue.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Exercises the queue's index bookkeeping: which entry stays current, and in what order entries
// play, as the list changes. Entries are single letters with the letter as title, so letters() can
// turn a whole queue back into a string to compare. List order (entries) and play order (order,
// which holds indices into entries) are checked apart, since shuffling changes only the second.
// Except for the folder walk at the end, the paths are made up and no files are created.
std::vector<QueueEntry> named(const std::string& letters, bool playNext = false) {
  std::vector<QueueEntry> out;
  for (char c : letters) out.push_back(QueueEntry{fs::path("/m") / (std::string(1, c) + ".mp3"), std::string(1, c), "", playNext});
  return out;
}

std::string letters(const PlayQueue& q) {
  std::string s;
  for (const auto& e : q.entries) s += e.title;
  return s;
}

// Sorts a copy of the order and compares it with 0 to n-1, so a missing, doubled or out-of-range
// index fails, as does a wrong length. For three entries {2, 0, 1} passes and {0, 0, 2} does not.
bool isPermutation(const PlayQueue& q) {
  std::vector<size_t> sorted = q.order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<size_t> expect(q.entries.size());
  std::iota(expect.begin(), expect.end(), size_t{0});
  return sorted == expect;
}

enum class Op { Insert, Move, Remove };

// The expected list is the same with shuffle on and off, because entries is never reordered by
// shuffling.
struct QueueCase {
  const char* name;
  Op op;
  size_t a, b;          // insert: at, count; move: from, to; remove: index
  int current;          // before, -1 = none
  const char* entries;  // after
  int currentAfter;     // -1 = none
};

class QueueOps : public testing::TestWithParam<QueueCase> {};

TEST_P(QueueOps, KeepsTheSameEntryCurrent) {
  const QueueCase& c = GetParam();
  for (bool shuffle : {false, true}) {
    PlayQueue q;
    q.shuffle = shuffle;
    // A fixed seed gives the same shuffled order on every run, so a failing case can be repeated.
    q.shuffleSeed = 7;
    q.append(named("abcdefgh"));
    if (c.current >= 0) q.current = static_cast<size_t>(c.current);
    // Assigning current directly leaves the order as it was; rebuilding it puts the current entry
    // at the head of a shuffled order before the operation runs.
    q.rebuildOrder();
    switch (c.op) {
      // Takes the first b letters of "XYZ", so b may be 0 to 3, and 0 inserts an empty list.
      case Op::Insert: q.insertAt(c.a, named(std::string("XYZ").substr(0, c.b))); break;
      case Op::Move: q.move(c.a, c.b); break;
      case Op::Remove: q.remove(c.a); break;
    }
    EXPECT_EQ(letters(q), c.entries) << c.name;
    if (c.currentAfter < 0) {
      EXPECT_FALSE(q.current.has_value()) << c.name;
    } else {
      ASSERT_TRUE(q.current.has_value()) << c.name;
      EXPECT_EQ(*q.current, static_cast<size_t>(c.currentAfter)) << c.name;
    }
    EXPECT_TRUE(isPermutation(q)) << c.name;
    // Removing the current entry leaves none, and then there is no required head for the shuffled
    // order.
    if (shuffle && q.current) {
      EXPECT_EQ(q.order.front(), *q.current) << c.name;
    }
  }
}

// A move's target is the index after the entry has been taken out: moving 2 to 5 turns abcdefgh
// into abdefgh, then puts c at 5, giving abdefcgh. An insert position past the end is clamped, but
// a move or removal out of range changes nothing. Inserting at the current index pushes the
// current entry back: two letters at 2 make it 4.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueOps,
    testing::Values(QueueCase{"insert at current", Op::Insert, 2, 2, 2, "abXYcdefgh", 4},
                    QueueCase{"insert after current", Op::Insert, 3, 1, 2, "abcXdefgh", 2},
                    QueueCase{"insert past the end clamps", Op::Insert, 99, 1, 7, "abcdefghX", 7},
                    QueueCase{"insert nothing", Op::Insert, 0, 0, 1, "abcdefgh", 1},
                    QueueCase{"move current 2 to 5", Op::Move, 2, 5, 2, "abdefcgh", 5},
                    QueueCase{"move 4 to 1 before current 2", Op::Move, 4, 1, 2, "aebcdfgh", 3},
                    QueueCase{"move 0 past current 2", Op::Move, 0, 4, 2, "bcdeafgh", 1},
                    QueueCase{"move 0 onto current's place", Op::Move, 0, 2, 2, "bcadefgh", 1},
                    QueueCase{"move 6 to 2 onto current", Op::Move, 6, 2, 2, "abgcdefh", 3},
                    QueueCase{"move out of range", Op::Move, 3, 8, 2, "abcdefgh", 2},
                    QueueCase{"move to itself", Op::Move, 3, 3, 2, "abcdefgh", 2},
                    QueueCase{"move without current", Op::Move, 7, 0, -1, "habcdefg", -1},
                    QueueCase{"remove current", Op::Remove, 2, 0, 2, "abdefgh", -1},
                    QueueCase{"remove before current", Op::Remove, 0, 0, 2, "bcdefgh", 1},
                    QueueCase{"remove after current", Op::Remove, 5, 0, 2, "abcdegh", 2},
                    QueueCase{"remove out of range", Op::Remove, 8, 0, 2, "abcdefgh", 2}),
    [](const testing::TestParamInfo<QueueCase>& info) {
      // GoogleTest allows only letters, digits and underscores in parameter names, so "insert at
      // current" becomes "insert_at_current".
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(PlayQueue, ShuffleIsAReproduciblePermutationHeadedByTheCurrentEntry) {
  PlayQueue a, b;
  for (PlayQueue* q : {&a, &b}) {
    q->shuffle = true;
    q->shuffleSeed = 12345;
    q->append(named("abcdefghijklmnop"));
  }
  EXPECT_EQ(a.order, b.order);
  std::vector<size_t> straight(16);
  std::iota(straight.begin(), straight.end(), size_t{0});
  EXPECT_NE(a.order, straight);
  EXPECT_TRUE(isPermutation(a));

  // The current entry moves to the front; the others keep their relative order.
  const std::vector<size_t> before = a.order;
  // Picks the entry at play position 9, not list index 9, so that the rebuild has to pull it out
  // of the middle.
  a.current = before[9];
  a.rebuildOrder();
  std::vector<size_t> expect{before[9]};
  for (size_t i = 0; i < before.size(); ++i)
    if (i != 9) expect.push_back(before[i]);
  EXPECT_EQ(a.order, expect);

  a.setShuffle(false);
  EXPECT_EQ(a.order, straight);
  a.setShuffle(true);
  EXPECT_TRUE(isPermutation(a));
  // The current entry survives switching shuffle off and on, and heads the new order.
  EXPECT_EQ(a.order.front(), *a.current);

  PlayQueue r;
  std::vector<RepeatMode> cycle;
  // The mode is recorded before each step, so the fourth record shows the cycle wrapping back to
  // off.
  for (int i = 0; i < 4; ++i, r.cycleRepeat()) cycle.push_back(r.repeat);
  EXPECT_EQ(cycle, (std::vector<RepeatMode>{kRepeatOff, kRepeatAll, kRepeatTrack, kRepeatOff}));
}

TEST(PlayQueue, PlayNextRequestsQueueUpInTheOrderMade) {
  PlayQueue q;
  q.append(named("abcdefg"));
  q.current = 3;
  // X goes to index 4, right behind the current d. The second request then gets index 5, behind X
  // and not in front of it.
  q.insertAt(q.playNextInsertionPoint(), named("X", true));
  q.insertAt(q.playNextInsertionPoint(), named("Y", true));
  EXPECT_EQ(letters(q), "abcdXYefg");
  EXPECT_EQ(*q.current, 3u);

  PlayQueue none;
  none.append(named("ab"));
  none.insertAt(none.playNextInsertionPoint(), named("X", true));
  // With nothing current, a play-next request goes to the very front.
  EXPECT_EQ(letters(none), "Xab");
}

TEST(PlayQueue, FollowingNextAndPreviousEntries) {
  PlayQueue q;
  EXPECT_FALSE(q.followingEntry());
  EXPECT_FALSE(q.nextEntry());
  EXPECT_FALSE(q.previousEntry());
  q.append(named("abc"));
  EXPECT_EQ(q.followingEntry(), 0u);  // nothing current: the first of the order
  EXPECT_EQ(q.previousEntry(), 0u);

  // The following entry obeys the repeat mode: at the end of the list it is none when repeat is
  // off, and with track repeat it is the same entry again. Next and previous step on regardless
  // and wrap at both ends: from 2 next gives 0, from 0 previous gives 2.
  struct Row { size_t current; RepeatMode repeat; std::optional<size_t> following, next, previous; };
  const Row rows[] = {
      {0, kRepeatOff, 1, 1, 2},   {2, kRepeatOff, std::nullopt, 0, 1},
      {2, kRepeatAll, 0, 0, 1},   {1, kRepeatTrack, 1, 2, 0},
  };
  for (const Row& r : rows) {
    q.current = r.current;
    q.repeat = r.repeat;
    EXPECT_EQ(q.followingEntry(), r.following) << r.current << "/" << r.repeat;
    EXPECT_EQ(q.nextEntry(), r.next) << r.current << "/" << r.repeat;
    EXPECT_EQ(q.previousEntry(), r.previous) << r.current << "/" << r.repeat;
  }
}

TEST(PlayQueue, DisplayText) {
  EXPECT_EQ((QueueEntry{"/m/Song File.flac", "Title", "Band", false}.displayText()), "Band \xE2\x80\x93 Title");
  EXPECT_EQ((QueueEntry{"/m/Song File.flac", "Title", "", false}.displayText()), "Title");
  // Without a title the artist is dropped too, and the file name without extension stands alone.
  EXPECT_EQ((QueueEntry{"/m/Song File.flac", "", "Band", false}.displayText()), "Song File");
}

TEST(PlayQueue, SupportedExtensions) {
  for (const char* ok : {"a.mp3", "a.MP3", "a.flac", "a.wav", "a.ogg", "a.oga", "a.opus", "a.m4a", "a.aac", "a.Mp4"})
    EXPECT_TRUE(isSupportedAudioFile(ok)) << ok;
  // Only the last extension counts, so a.mp3.bak is refused, and a bare "mp3" has no extension at
  // all.
  for (const char* no : {"a.m4b", "a.txt", "mp3", "a.mp3.bak", "a"}) EXPECT_FALSE(isSupportedAudioFile(no)) << no;
}

TEST(PlayQueue, AddPathsWalksFoldersSortedAndTakesSupportedFilesOnly) {
  const fs::path root = test::scratchDir("queue-add");
  // A failed ASSERT_EQ below returns before the removal at the end, so leftovers of an earlier run
  // are cleared here.
  fs::remove_all(root);
  fs::create_directories(root / "album" / "cd2");
  for (const char* f : {"album/b.mp3", "album/a.FLAC", "album/cover.jpg", "album/cd2/c.ogg", "album/notes.m4b"})
    std::ofstream{root / f};

  PlayQueue q;
  // The four are three files from the album folder and missing.opus: a path named directly is
  // taken by its extension even though no such file exists, unlike a line in a loaded list.
  const size_t added = q.addPaths({root / "album", root / "missing.opus", root / "readme.txt"});
  ASSERT_EQ(added, 4u);
  std::vector<fs::path> paths;
  for (const auto& e : q.entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<fs::path>{root / "album/a.FLAC", root / "album/b.mp3", root / "album/cd2/c.ogg",
                                          root / "missing.opus"}));
  EXPECT_EQ(q.order.size(), 4u);
  EXPECT_EQ(q.addPaths({root / "nothing-here"}), 0u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quor
