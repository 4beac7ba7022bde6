/*
 * Reads, sets and compares the editable fields of a tag record through a field index, and words
 * the differences between two records as text. An index is first clamped, then resolved to a text
 * member (below 6) or a number member (6 and up). Both change descriptions walk the indices in
 * order and compare what getTagField returns, so they see values as displayed, not as stored. The
 * functions keep no state between calls.
 */
#include "library/TagFields.h"

#include "app/base/TextUtil.h"
#include "app/base/Translation.h"

#include <algorithm>
#include <map>

namespace quor {

namespace {

// Indexed by field number, so the order must match textMember and numberMember. The entries also
// serve as keys for trColumn.
const char* const kLabels[kTagFieldCount] = {"Titel", "Interpret", "Album", "Albuminterpret", "Jahr",
                                             "Genre", "Track",     "von",   "Disc",           "von"};

// Keeps every index inside kLabels: -3 becomes 0, 12 becomes 9.
int clampField(TagField field) { return field < 0 ? 0 : std::min(field, kTagFieldCount - 1); }

// Null for 6 and up, so callers test the index before dereferencing.
std::string* textMember(TrackTags& tags, int field) {
  switch (field) {
    case 0: return &tags.title;
    case 1: return &tags.artist;
    case 2: return &tags.album;
    case 3: return &tags.albumArtist;
    case 4: return &tags.year;
    case 5: return &tags.genre;
    default: return nullptr;
  }
}

// Expects a clamped index of 6 or more; a text index would land on discTotal.
int32_t* numberMember(TrackTags& tags, int field) {
  switch (field) {
    case 6: return &tags.track;
    case 7: return &tags.trackTotal;
    case 8: return &tags.disc;
    default: return &tags.discTotal;
  }
}

// The label that stands for a field in a change list and its lines.
std::string changeLabel(int field) {
  if (field == 6 || field == 7) return trColumn("Track");
  if (field == 8 || field == 9) return trColumn("Disc");
  return trColumn(kLabels[field]);
}

}  // namespace

const char* tagFieldLabel(TagField field) { return kLabels[clampField(field)]; }
bool tagFieldIsNumber(TagField field) { return clampField(field) >= 6; }

std::string getTagField(const TrackTags& tags, TagField field) {
  const int f = clampField(field);
  // The cast lets the getter share the member lookup with setTagField; the record is only read
  // through it.
  auto& t = const_cast<TrackTags&>(tags);
  if (f < 6) return *textMember(t, f);
  const int32_t v = *numberMember(t, f);
  return v > 0 ? std::to_string(v) : std::string();
}

int parseTagNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Saturate while reading: once past 9999 further digits cannot matter.
  int value = 0;
  // The cap keeps the product small however many digits follow: "12345" goes 1234, then 10000, and
  // is returned as 9999. Reading stops at the first non-digit, so "3/12" gives 3.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min(10000, value * 10 + (text[i] - '0'));
  if (negative) return 0;
  return std::min(value, 9999);
}

void setTagField(TrackTags& tags, TagField field, std::string_view text) {
  const int f = clampField(field);
  if (f < 6) {
    *textMember(tags, f) = std::string(text);
    return;
  }
  *numberMember(tags, f) = parseTagNumber(text);
}

std::string describeTagChanges(const TrackTags& before, const TrackTags& after, bool coverAdded) {
  std::string out, last;
  for (int f = 0; f < kTagFieldCount; ++f) {
    // Stored 0 and -1 both read as empty text, so a change between them is not reported.
    if (getTagField(before, f) == getTagField(after, f)) continue;
    std::string label = changeLabel(f);
    // Comparing with the previous label is enough because a number and its total have neighbouring
    // indices: if 6 and 7 both changed, "Track" is added at 6 and skipped at 7.
    if (label == last) continue;
    if (!out.empty()) out += ", ";
    out += label;
    last = std::move(label);
  }
  if (coverAdded) {
    if (!out.empty()) out += ", ";
    out += tr("Cover");
  }
  return out;
}

std::string describeTagChangeLines(const TrackTags& before, const TrackTags& after) {
  std::string out;
  for (int f = 0; f < kTagFieldCount; ++f) {
    const std::string oldText = getTagField(before, f), newText = getTagField(after, f);
    if (oldText == newText) continue;
    std::string label = trColumn(kLabels[f]);
    // Both totals carry the bare label "von", so the line names the number it belongs to.
    if (f == 7) label = trColumn("Track") + " " + trColumn("von");
    if (f == 9) label = trColumn("Disc") + " " + trColumn("von");
    if (!out.empty()) out += "\n";
    out += label + ": " + (oldText.empty() ? std::string("\xE2\x80\x93") : oldText) + "  \xE2\x86\x92  " + newText;
  }
  return out;
}

bool tagsEqual(const TrackTags& a, const TrackTags& b) {
  // The defaulted comparison goes member by member in declaration order;
  // doubles and optional floats compare as floating point, so NaN differs.
  return a == b;
}

std::string mostFrequentText(const std::vector<std::string>& texts) {
  std::map<std::string, int> counts;  // byte order: the first of equal counts is the smallest
  for (const auto& t : texts)
    if (!t.empty()) ++counts[t];
  std::string best;
  int bestCount = 0;
  // The strict comparison keeps the earlier text on a tie: with "a" and "b" twice each, "a" stays.
  for (const auto& [text, count] : counts)
    if (count > bestCount) best = text, bestCount = count;
  return best;
}

std::string fileNameUtf8(const std::filesystem::path& path) { return pathUtf8(path.filename()); }

std::string pathUtf8(const std::filesystem::path& path) {
  // u8string yields char8_t units, which are copied one by one into a plain string.
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::string cutUtf8(std::string_view text, size_t bytes) {
  return std::string(text.substr(0, utf8PrefixLength(text, bytes)));
}

}  // namespace quor
