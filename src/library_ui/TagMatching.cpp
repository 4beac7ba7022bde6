/*
 * Rates how well online results fit local files and merges the chosen values into their tags.
 * Texts are first reduced to plain lower-case words, then compared to a similarity from 0 to 1.
 * The scores for tracks, releases and file-track pairs weigh that similarity together with
 * durations, numbers and service data. The pair scores decide which file gets which track of a
 * release, and the last two functions build the resulting tags. The functions keep no state
 * between calls.
 */
#include "library_ui/TagMatching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace quor {

namespace {

bool isAsciiAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int roundClamp(float v) {
  const long r = std::lround(v);
  return static_cast<int>(std::clamp(r, 0L, 100L));
}

// Accepts null, so the result of find can be passed in directly.
bool nonEmptyArray(const JsonValue* v) { return v && v->type == JsonValue::Type::Array && !v->items.empty(); }

}  // namespace

std::string normalizeForMatch(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The text is cut at a guest marker before brackets are handled. "Hello (Live) feat. X" becomes
  // "hello (live)" and finally "hello".
  for (const char* marker : {" feat.", " feat ", " ft.", " featuring "}) {
    const size_t at = lower.find(marker);
    if (at != std::string::npos) lower.resize(at);
  }
  std::string out;
  int depth = 0;
  for (const char ch : lower) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == '[') {
      ++depth;
      continue;
    }
    if (c == ')' || c == ']') {
      // A stray closing bracket does not push the depth below zero. An opening one that is never
      // closed drops the rest of the text.
      depth = std::max(0, depth - 1);
      continue;
    }
    if (depth > 0) continue;
    // Bytes from 128 up are kept as they are, so UTF-8 letters survive. A run of other characters
    // gives one space: "a - b" becomes "a b".
    if (isAsciiAlnum(c) || c >= 128) out += ch;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::set<std::string> wordSet(std::string_view text) {
  std::set<std::string> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.emplace(text.substr(start, end - start));
    start = end + 1;
  }
  // Repeated words count once, which the word comparison in textSimilarity relies on.
  return words;
}

float textSimilarity(std::string_view a, std::string_view b) {
  const std::string na = normalizeForMatch(a);
  const std::string nb = normalizeForMatch(b);
  if (na.empty() || nb.empty()) return 0.0f;
  if (na == nb) return 1.0f;
  // Containment is tested on characters, not on whole words.
  if (na.find(nb) != std::string::npos || nb.find(na) != std::string::npos) return 0.8f;
  const std::set<std::string> wa = wordSet(na);
  const std::set<std::string> wb = wordSet(nb);
  int common = 0;
  for (const std::string& w : wa) common += static_cast<int>(wb.count(w));
  // Shared words divided by all different words. "red blue" and "blue green" share 1 of 3, which
  // gives 0.25. The same words in another order reach 0.75, still below containment. Neither set
  // is empty here, so the divisor is at least 1.
  const int all = static_cast<int>(wa.size() + wb.size()) - common;
  return 0.75f * static_cast<float>(common) / static_cast<float>(all);
}

int parseLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
  int v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    ++i;
    // Stopping at the fifth digit prevents an overflow: "123456" gives 12345. Text without digits
    // gives 0, and "2004-05-01" gives 2004.
    if (v > 9999) break;
  }
  return v;
}

int scoreCandidate(const TrackTags& tags, const TrackQuery& query, double candidateDuration, int serviceScore) {
  const float title = 0.55f * textSimilarity(tags.title, query.title);
  const float artist = query.artist.empty() ? 0.2f : 0.30f * textSimilarity(tags.artist, query.artist);
  float duration = 0.05f;
  if (query.durationSeconds > 0 && candidateDuration > 0) {
    const double d = std::fabs(query.durationSeconds - candidateDuration);
    // Title and artist matching fully, 12 seconds off, service score 100: 0.55 + 0.30 - 0.10 =
    // 0.75, times 0.85 plus 0.15 is 0.7875, so 79.
    duration = d < 3 ? 0.15f : d < 10 ? 0.07f : -0.1f;
  }
  float f = duration + (artist + title);
  // The album moves the sum by at most 0.025 either way, and only when both sides name one.
  if (!query.album.empty() && !tags.album.empty()) f = f + 0.05f * (textSimilarity(tags.album, query.album) - 0.5f);
  return roundClamp(100.0f * (static_cast<float>(serviceScore) * 0.15f / 100.0f + 0.85f * f));
}

int releaseChoicePoints(const JsonValue& release, const TrackQuery& query, std::string_view recordingFirstDate) {
  int points = 0;
  if (release.getString("status") == "Official") points += 40;
  if (const JsonValue* group = release.find("release-group"); group && group->type == JsonValue::Type::Object) {
    const std::string_view primary = group->getString("primary-type");
    if (primary == "Album") points += 30;
    else if (primary == "Single" || primary == "EP") points += 10;
    // Secondary types outweigh the album bonus: an official album has 70 points, with such a type
    // 35. The sum can be negative.
    if (nonEmptyArray(group->find("secondary-types"))) points -= 35;
  }
  if (!query.album.empty())
    points += static_cast<int>(40.0f * textSimilarity(release.getString("title"), query.album));
  const std::string_view date = release.getString("date");
  if (!date.empty())
    points += 5 - std::min(std::max(parseLeadingNumber(date) - parseLeadingNumber(recordingFirstDate), 0), 5);
  return points;
}

int releaseSearchScore(const JsonValue& release, const ReleaseCandidate& parsed, const AlbumQuery& query) {
  float s = 35.0f * textSimilarity(parsed.title, query.album);
  const float artist = query.artist.empty() ? 10.0f : 20.0f * textSimilarity(parsed.artistCredit, query.artist);
  float count = 8.0f;
  if (query.fileCount >= 1 && parsed.trackCount >= 1) {
    const float diff = static_cast<float>(std::abs(parsed.trackCount - query.fileCount));
    // 10 files against 12 tracks give 20 * (1 - 2/10) = 16. The divisor of at least 4 softens the
    // penalty for very few files.
    count = 20.0f * std::max(0.0f, 1.0f - diff / static_cast<float>(std::max(query.fileCount, 4)));
  }
  s = count + (artist + s);
  if (release.getString("status") == "Official") s += 8.0f;
  if (const JsonValue* group = release.find("release-group"); group && group->type == JsonValue::Type::Object) {
    if (group->getString("primary-type") == "Album" && !nonEmptyArray(group->find("secondary-types"))) s += 7.0f;
  }
  const JsonValue* score = release.find("score");
  // Without a numeric score the service counts as 50, which adds 5 points.
  const int service = score && score->type == JsonValue::Type::Number ? score->asInt(50) : 50;
  return roundClamp(static_cast<float>(service) * 10.0f / 100.0f + s);
}

float trackPairScore(const TrackTags& file, const ReleaseTrack& track) {
  float duration = 0.1f;
  if (file.duration > 0 && track.lengthSeconds > 0) {
    const double d = std::fabs(file.duration - track.lengthSeconds);
    duration = d < 3 ? 0.25f : d < 10 ? 0.12f : 0.0f;
  }
  float p = duration + 0.6f * textSimilarity(file.title, track.title);
  if (file.track <= 0) p += 0.05f;
  else if (file.track == track.number && (file.disc == 0 || file.disc == track.disc)) p += 0.15f;
  return p;
}

std::vector<int> assignReleaseTracks(const std::vector<TrackTags>& files, const ReleaseDetail& release) {
  struct Pair {
    float p;
    size_t file;
    size_t track;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = 0; j < release.tracks.size(); ++j) {
      const float p = trackPairScore(files[i], release.tracks[j]);
      // Duration and number alone reach 0.25 + 0.15 = 0.40, so a pair always needs some likeness
      // in the title.
      if (p >= 0.45f) pairs.push_back({p, i, j});
    }
  }
  // Best pairs go first, and equal scores keep the order of files and tracks, so the result is
  // repeatable.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.p > b.p; });
  std::vector<int> assigned(files.size(), -1);
  std::vector<bool> used(release.tracks.size(), false);
  for (const Pair& pair : pairs) {
    // File and track are each used once. If two files want the same track, the better pair gets it
    // and the other file falls back to its next pair or stays at -1.
    if (assigned[pair.file] >= 0 || used[pair.track]) continue;
    assigned[pair.file] = static_cast<int>(pair.track);
    used[pair.track] = true;
  }
  return assigned;
}

TrackTags fillEmptyTags(const TrackTags& base, const TrackTags& proposed) {
  TrackTags out = base;
  for (auto member : {&TrackTags::title, &TrackTags::artist, &TrackTags::album, &TrackTags::albumArtist,
                      &TrackTags::year, &TrackTags::genre}) {
    if ((out.*member).empty()) out.*member = proposed.*member;
  }
  for (auto member : {&TrackTags::track, &TrackTags::trackTotal, &TrackTags::disc, &TrackTags::discTotal}) {
    // Zero means missing, and the numbers are filled one by one: track 3 with total 0 keeps the 3
    // and takes the proposed total.
    if (out.*member == 0) out.*member = proposed.*member;
  }
  return out;
}

TrackTags applyReleaseTrack(const TrackTags& file, const ReleaseTrack& track, const ReleaseDetail& release) {
  TrackTags out = file;
  // Album data and numbering come from the release and replace the file's values, whereas title,
  // artist and genre are filled only when empty.
  out.album = release.title;
  out.albumArtist = release.artistCredit;
  if (!release.year.empty()) out.year = release.year;
  out.track = track.number;
  out.disc = track.disc;
  out.discTotal = release.discCount;
  // Disc 0 is treated as disc 1, which keeps the unsigned index from wrapping. If the disc has no
  // entry, the old track total stays.
  const size_t index = static_cast<size_t>(std::max(track.disc, 1) - 1);
  if (index < release.tracksPerDisc.size()) out.trackTotal = release.tracksPerDisc[index];
  if (out.title.empty()) out.title = track.title;
  if (out.artist.empty()) out.artist = track.artist;
  if (out.genre.empty()) out.genre = release.genre;
  return out;
}

}  // namespace quor
