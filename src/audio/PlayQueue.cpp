// [SECTION] entries and display texts
// [SECTION] adding, moving and removing
// [SECTION] play order
// [SECTION] following, next and previous entries
#include "audio/PlayQueue.h"

#include "audio/DecodeFile.h"
#include "library/TrackTags.h"

#include <algorithm>
#include <random>
#include <system_error>

namespace quor {

// [SECTION] entries and display texts

std::string QueueEntry::displayText() const {
  // An artist without a title is not shown: artist "A", an empty title and the path "x/song.flac"
  // give "song".
  if (!title.empty()) {
    if (!artist.empty()) return artist + " \xE2\x80\x93 " + title;
    return title;
  }
  return path.stem().string();
}

// [SECTION] adding, moving and removing

size_t PlayQueue::addPaths(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> collected;
  for (const auto& p : paths) {
    // With an error code, a path that cannot be examined does not throw; it counts as no folder
    // and goes on to the extension check.
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      auto files = supportedFilesBelow(p);
      collected.insert(collected.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    } else if (isSupportedAudioFile(p)) {
      collected.push_back(p);
    }
  }
  return appendWithTags(std::move(collected));
}

size_t PlayQueue::appendWithTags(std::vector<std::filesystem::path> files) {
  entries.reserve(entries.size() + files.size());
  for (auto& p : files) {
    TrackTags tags = readTags(p);
    entries.push_back(QueueEntry{std::move(p), std::move(tags.title), std::move(tags.artist), false});
  }
  // The loop moved the paths out of the elements, but the vector keeps its length, so empty() here
  // and size() below still tell how many were added. `current` needs no shift, since everything
  // went in behind it.
  if (!files.empty()) {
    ++revision;
    rebuildOrder();
  }
  return files.size();
}

std::vector<std::filesystem::path> PlayQueue::supportedFilesBelow(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // If the folder cannot be opened, `ec` is set, the loop does not run and the result is empty.
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
  const std::filesystem::recursive_directory_iterator end;
  while (!ec && it != end) {
    // A separate error code per file: one entry that cannot be examined is skipped and does not
    // end the walk, as an error in `ec` would.
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && isSupportedAudioFile(it->path())) found.push_back(it->path());
    it.increment(ec);
  }
  // The directory iterator gives entries in no specified order.
  std::sort(found.begin(), found.end());
  return found;
}

void PlayQueue::append(std::vector<QueueEntry> added) { insertAt(entries.size(), std::move(added)); }

void PlayQueue::insertAt(size_t at, std::vector<QueueEntry> added) {
  if (added.empty()) return;
  at = std::min(at, entries.size());
  const size_t n = added.size();
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
  ++revision;
  // Inserting at the current index pushes the current entry back as well: with current 3, two
  // entries inserted at 3 make it 5, inserted at 4 they leave it 3.
  if (current && *current >= at) *current += n;
  rebuildOrder();
}

void PlayQueue::move(size_t from, size_t to) {
  const size_t count = entries.size();
  if (from >= count || to >= count || from == to) return;
  QueueEntry moved = std::move(entries[from]);
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(from));
  // `to` counts in the list without the moved entry: A B C D with from 0 and to 2 becomes B C A D.
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  ++revision;
  // Keeps `current` on the same entry. With current 1, a move from 0 to 2 makes it 0, a move from
  // 3 to 0 makes it 2. This has to come before rebuildOrder, which puts `current` at the head of a
  // shuffled order.
  if (current) {
    size_t& c = *current;
    if (c == from) c = to;
    else if (from < c && to >= c) --c;
    else if (from > c && to <= c) ++c;
  }
  rebuildOrder();
}

void PlayQueue::remove(size_t index) {
  if (index >= entries.size()) return;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  ++revision;
  if (current) {
    // Without a current entry, following, next and previous all begin again at the front of the
    // order.
    if (*current == index) current.reset();
    else if (index < *current) --*current;
  }
  rebuildOrder();
}

void PlayQueue::clear() {
  entries.clear();
  ++revision;
  current.reset();
  order.clear();
}

// [SECTION] play order

namespace {

// Uniform in [0, bound] without modulo bias.
uint32_t drawUpTo(std::mt19937& rng, uint32_t bound) {
  // Computed in 64 bits so that the largest bound plus one does not wrap to 0. Draws at or above
  // `limit` are thrown away: for bound 2 the range is 3 and only the value 4294967295 is drawn
  // again.
  const uint64_t range = uint64_t{bound} + 1;
  const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
  for (;;) {
    const uint64_t v = rng();
    if (v < limit) return static_cast<uint32_t>(v % range);
  }
}

}  // namespace

void PlayQueue::rebuildOrder() {
  order.resize(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!shuffle) return;
  // Written out rather than std::shuffle, whose drawing differs between
  // standard libraries: the same seed gives the same order everywhere.
  std::mt19937 rng(shuffleSeed);
  // A Fisher-Yates shuffle running forwards: entry i swaps with one of 0..i, itself included.
  for (size_t i = 1; i < order.size(); ++i) {
    const size_t j = drawUpTo(rng, static_cast<uint32_t>(i));
    if (j != i) std::swap(order[i], order[j]);
  }
  if (current) {
    const auto it = std::find(order.begin(), order.end(), *current);
    // Brings the current entry to the front and keeps the others in their sequence: 2 0 3 1 with
    // current 3 becomes 3 2 0 1. The rest of the list then still lies ahead of it.
    if (it != order.end()) std::rotate(order.begin(), it, it + 1);
  }
}

void PlayQueue::setShuffle(bool on) {
  // Calling this with shuffle already on draws another seed and so shuffles anew.
  if (on) shuffleSeed = std::random_device{}();
  shuffle = on;
  rebuildOrder();
}

size_t PlayQueue::playNextInsertionPoint() const {
  // With current 4 and entries 5 and 6 marked the result is 7, so entries queued one after another
  // play in the order they were queued.
  size_t at = current ? *current + 1 : 0;
  while (at < entries.size() && entries[at].playNext) ++at;
  return at;
}

// [SECTION] following, next and previous entries

std::optional<size_t> PlayQueue::currentOrderPosition() const {
  if (!current) return std::nullopt;
  const auto it = std::find(order.begin(), order.end(), *current);
  if (it == order.end()) return std::nullopt;
  return static_cast<size_t>(it - order.begin());
}

std::optional<size_t> PlayQueue::followingEntry() const {
  if (order.empty()) return std::nullopt;
  const auto pos = currentOrderPosition();
  if (!pos) return order.front();
  // Tested after the position, so repeat track without a current entry still starts at the front.
  if (repeat == kRepeatTrack) return *current;
  if (*pos + 1 < order.size()) return order[*pos + 1];
  if (repeat == kRepeatAll) return order.front();
  return std::nullopt;
}

std::optional<size_t> PlayQueue::nextEntry() const {
  if (order.empty()) return std::nullopt;
  const auto pos = currentOrderPosition();
  if (!pos) return order.front();
  return order[(*pos + 1) % order.size()];
}

std::optional<size_t> PlayQueue::previousEntry() const {
  if (order.empty()) return std::nullopt;
  const auto pos = currentOrderPosition();
  if (!pos) return order.front();
  // The first position is handled apart because subtracting 1 from an unsigned 0 would wrap.
  return order[*pos == 0 ? order.size() - 1 : *pos - 1];
}

}  // namespace quor
