/*
 * Supplies the queue list with its filtered rows, its selection rules and its texts. The filter
 * cache turns the entries into lowered search texts and those into a list of queue indices, which
 * the click and select-all functions then take as the visible rows. The selection holds queue
 * indices rather than positions on screen, so it keeps its meaning when the filter changes.
 */
#include "ui/QueueModel.h"

#include "app/base/Translation.h"
#include "ui/WidgetKit.h"

#include <cstdio>
#include <cstring>

namespace quor {

// The blanks keep the end of one field and the start of the next from forming a word found in
// neither. visibleRows lowers the needle with the same asciiLower.
std::string queueHaystack(const QueueEntry& entry) {
  std::string hay = entry.displayText();
  hay += ' ';
  hay += entry.artist;
  hay += ' ';
  hay += entry.path.filename().string();
  return asciiLower(hay);
}

uint64_t queueFingerprint(const std::vector<QueueEntry>& entries) {
  // FNV-1a over each text's length and its first and last bytes: an edit
  // anywhere in the queue changes it with near certainty, and it costs a
  // few dozen operations per entry.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  auto mixText = [&mix](std::string_view t) {
    mix(t.size());
    uint64_t head = 0, tail = 0;
    // A text of up to 8 bytes fits into head and leaves tail 0; at 12 bytes the two overlap, with
    // tail holding bytes 4 to 11.
    std::memcpy(&head, t.data(), std::min<size_t>(8, t.size()));
    if (t.size() > 8) std::memcpy(&tail, t.data() + t.size() - 8, 8);
    mix(head);
    mix(tail);
  };
  for (const QueueEntry& e : entries) {
    mixText(e.title);
    mixText(e.artist);
    mixText(e.path.native());
  }
  return h;
}

// The result refers to the cache's own list, which a later call may rewrite.
const std::vector<size_t>& QueueFilterCache::visibleRows(const std::vector<QueueEntry>& entries,
                                                         std::string_view filter) {
  const uint64_t print = queueFingerprint(entries);
  if (print != fingerprint_ || entries.size() != size_) {
    haystacks_.clear();
    haystacks_.reserve(entries.size());
    for (const QueueEntry& e : entries) haystacks_.push_back(queueHaystack(e));
    fingerprint_ = print;
    size_ = entries.size();
    // Forces a new filter run even when the needle is unchanged, since the old indices belong to
    // the former queue.
    visibleValid_ = false;
    ++rebuilds_;
  }
  const std::string needle = asciiLower(filter);
  if (visibleValid_ && needle == needle_) return visible_;
  needle_ = needle;
  visible_.clear();
  for (size_t i = 0; i < haystacks_.size(); ++i)
    if (needle.empty() || haystacks_[i].find(needle) != std::string::npos) visible_.push_back(i);
  visibleValid_ = true;
  return visible_;
}

// j is the clicked row's queue index and k its position in visible.
void applyRowClick(QueueSelection sel, const std::vector<size_t>& visible, size_t j, size_t k, RowClick click) {
  if (click.kind == RowClick::Double) {
    sel.selected = {j};
    sel.anchor = j;
    sel.anchorValid = true;
    return;
  }
  if (click.kind == RowClick::RightPress) {
    // A right press on a selected row keeps the whole selection; on any other row it selects that
    // row alone.
    if (!sel.selected.count(j)) {
      sel.selected = {j};
      sel.anchor = j;
      sel.anchorValid = true;
    }
    return;
  }
  if (click.shift && sel.anchorValid) {
    size_t a = visible.size();
    // The anchor is a queue index, so its position must be looked up, and the filter may have
    // hidden it. With visible {2, 5, 7, 9}, anchor 5 and k = 3, the range is 5, 7, 9. The anchor
    // stays, so the next Shift click spans from it again.
    for (size_t i = 0; i < visible.size(); ++i)
      if (visible[i] == sel.anchor) {
        a = i;
        break;
      }
    if (a < visible.size()) {
      if (!click.ctrl) sel.selected.clear();
      for (size_t i = std::min(a, k); i <= std::max(a, k) && i < visible.size(); ++i) sel.selected.insert(visible[i]);
      return;
    }
  } else if (click.ctrl && !click.shift) {
    // erase returns 0 when the row was not selected, which makes this a toggle. The row becomes
    // the anchor either way.
    if (!sel.selected.erase(j)) sel.selected.insert(j);
    sel.anchor = j;
    sel.anchorValid = true;
    return;
  }
  // A plain click, also Shift (with or without Ctrl) without a visible anchor.
  sel.selected = {j};
  sel.anchor = j;
  sel.anchorValid = true;
}

void selectAllVisible(QueueSelection sel, const std::vector<size_t>& visible) {
  // Adds to the selection: selected rows hidden by the filter stay selected.
  sel.selected.insert(visible.begin(), visible.end());
}

std::string queueRowLabel(size_t index, const std::string& displayText) {
  char number[24];
  std::snprintf(number, sizeof number, "%3zu", index + 1);
  // The number is padded with figure spaces, which are as wide as a digit in
  // the interface font (a plain space is narrower): 9 and 10 end in line.
  std::string head;
  for (const char* c = number; *c; ++c) head += *c == ' ' ? "\u2007" : std::string(1, *c);
  head += "   ";
  char tail[40];
  // ImGui does not show what follows "##" but counts it in the item's ID, so rows with equal
  // titles stay distinct.
  std::snprintf(tail, sizeof tail, "##t%zu", index);
  std::string label = head + displayText + tail;
  if (label.size() > 599) {
    // The shown part is cut, never the id: the row stays the same item.
    const size_t room = 599 > head.size() + std::strlen(tail) ? 599 - head.size() - std::strlen(tail) : 0;
    // For row 9 the head takes 10 bytes, as a figure space is three bytes long, and the tail 4,
    // leaving 585 for the text.
    label = head + displayText.substr(0, utf8PrefixLength(displayText, room)) + tail;
  }
  return label;
}

std::string queueRemoveLabel(size_t selected) {
  std::string label;
  if (selected < 2) {
    label = tr("Entfernen");
  } else {
    char text[128];
    // The translated text serves as the format, so each translation must keep exactly one %zu.
    std::snprintf(text, sizeof text, trCount("%zu Titel entfernen", static_cast<long long>(selected)), selected);
    label = text;
  }
  return label.substr(0, utf8PrefixLength(label, 63));
}

std::string queueStatusText(size_t selected, bool filtered, size_t visible, size_t total) {
  char text[256];
  // A selection takes precedence over the filter's count.
  if (selected > 0)
    std::snprintf(text, sizeof text, tr("%zu markiert · %s entfernt"), selected, "Del");
  else if (filtered)
    std::snprintf(text, sizeof text, "%zu / %zu %s", visible, total, trCount("Titel", static_cast<long long>(total)));
  else
    std::snprintf(text, sizeof text, "%zu %s · %s", total, trCount("Titel", static_cast<long long>(total)), tr("Doppelklick spielt ab"));
  return text;
}

}  // namespace quor
