// The queue tab's decisions apart from drawing: which rows a filter lets
// through, what a click does to the selection, and the row and status texts.
#pragma once

#include "app/base/TextUtil.h"

#include "audio/PlayQueue.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Display text, artist and file name, lowered: what the filter searches.
std::string queueHaystack(const QueueEntry& entry);

// The lowered haystacks of a queue, rebuilt only when the queue changed, so
// that a frame with a typed filter runs nothing but the compare.
class QueueFilterCache {
 public:
  // The queue indexes whose haystack holds the lowered filter, in queue order.
  const std::vector<size_t>& visibleRows(const std::vector<QueueEntry>& entries, std::string_view filter);
  size_t rebuilds() const { return rebuilds_; }

 private:
  uint64_t fingerprint_ = 0;
  size_t size_ = SIZE_MAX;
  std::vector<std::string> haystacks_;
  std::string needle_;
  std::vector<size_t> visible_;
  bool visibleValid_ = false;
  size_t rebuilds_ = 0;
};
// A cheap signature of the entries' texts (lengths and ends of each).
uint64_t queueFingerprint(const std::vector<QueueEntry>& entries);

// The selection as the interface keeps it: queue indexes and the anchor.
struct QueueSelection {
  std::set<size_t>& selected;
  size_t& anchor;
  bool& anchorValid;
};

struct RowClick {
  enum Kind { Plain, Double, RightPress } kind = Plain;
  bool shift = false;
  bool ctrl = false;
};

// Applies a click on the row of queue index j at visible position k.
void applyRowClick(QueueSelection sel, const std::vector<size_t>& visible, size_t j, size_t k, RowClick click);
void selectAllVisible(QueueSelection sel, const std::vector<size_t>& visible);

// "%3zu   %s##t%zu", cut at 600 bytes on whole characters.
std::string queueRowLabel(size_t index, const std::string& displayText);
// The context menu's removal entry, cut at 64 bytes.
std::string queueRemoveLabel(size_t selected);
std::string queueStatusText(size_t selected, bool filtered, size_t visible, size_t total);

}  // namespace quor
