// Sections:
//   [SECTION] Folding     words of a folded text (the letters: library/LibraryFold)
//   [SECTION] Scoring     one word against one field
//   [SECTION] Queries     search, artist and album tracks, the two lists
#include "remote/LibraryQuery.h"

#include "app/base/TextUtil.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace quor {

// [SECTION] Folding

std::vector<std::string> splitWords(std::string_view folded) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && folded[i] == ' ') ++i;
    const size_t start = i;
    while (i < folded.size() && folded[i] != ' ') ++i;
    // Trailing blanks leave i equal to start, so neither they nor a text of blanks alone yields an
    // empty word.
    if (i > start) words.emplace_back(folded.substr(start, i - start));
  }
  return words;
}

std::string joinWords(const std::vector<std::string>& words) { return joinTexts(words, " "); }

// Reusable on a field that already holds text: all three forms are rebuilt. The first fold reports
// whether the text has an umlaut, and only then is a second fold needed, since otherwise both
// spellings are the same.
void SearchField::assign(std::string_view text) {
  plain.clear();
  const bool umlaut = foldAppend(text, false, plain);
  if (umlaut) {
    expanded.clear();
    foldAppend(text, true, expanded);
  } else {
    expanded = plain;
  }
  // remove_copy writes through an iterator and can't grow its target, so compact first gets the
  // full length of plain and is then cut to what was written. "ac dc" takes five characters, then
  // shrinks to the four of "acdc".
  compact.resize(plain.size());
  compact.resize(static_cast<size_t>(std::remove_copy(plain.begin(), plain.end(), compact.begin(), ' ') - compact.begin()));
}

// [SECTION] Scoring

namespace {

// Raises best, the score found so far, and never lowers it. For "man" in "batman man" at weight
// 30, the hit at 3 follows a letter and gives 15; the search goes on and the hit at 7 follows a
// blank and gives 30, which ends it. The word must not be empty; scoreForms sees to that.
int bestOccurrence(std::string_view form, std::string_view word, int weight, int best) {
  size_t at = form.find(word);
  while (at != std::string_view::npos) {
    const int score = (at == 0 || form[at - 1] == ' ') ? weight : weight / 2;
    best = std::max(best, score);
    if (best == weight) return best;
    at = form.find(word, at + 1);
  }
  return best;
}

// scoreWord over a field's plain and expanded forms; the compact form is
// the plain one read without its spaces.
int scoreForms(std::string_view plain, std::string_view expanded, std::string_view word, int weight) {
  if (word.empty() || plain.empty()) return 0;
  int best = bestOccurrence(plain, word, weight, 0);
  if (best == weight) return weight;
  if (expanded != plain) {
    // The plain form's half score goes in as the starting value, so the second spelling can only
    // improve the result.
    best = bestOccurrence(expanded, word, weight, best);
    if (best == weight) return weight;
  }
  if (best > 0) return best;
  // Reached only when neither spelling holds the word as written. Integer division applies: a
  // weight of 6 gives 2 here, while a weight below 3 would give 0 and look like a miss.
  return containsIgnoringSpaces(plain, word) ? weight / 3 : 0;
}

// Compares whole fields, not parts of them, and only in the plain form. The name must therefore
// come from foldForSearch with false, or an umlaut spelled out would never match.
bool hasArtist(const FoldedFields& f, std::string_view foldedName) {
  return f.plain[kFoldedArtist] == foldedName || f.plain[kFoldedAlbumArtist] == foldedName;
}

// The folded album artist, or artist when the album artist tag is empty.
std::string_view groupArtistOf(const LibraryTrack& t, const FoldedFields& f) {
  // The raw tag decides, as in albumArtistOrArtist, so the grouping key and the artist name shown
  // for an album come from the same tag.
  return t.tags.albumArtist.empty() ? f.plain[kFoldedArtist] : f.plain[kFoldedAlbumArtist];
}

}  // namespace

int scoreWord(const SearchField& field, std::string_view word, int weight) {
  return scoreForms(field.plain, field.expanded, word, weight);
}

bool trackHasArtist(const LibraryTrack& track, std::string_view foldedName) {
  std::string scratch;
  return hasArtist(splitFolded(foldedOf(track, scratch)), foldedName);
}

// [SECTION] Queries

namespace {

// Calling an empty std::function throws, so the test for one has to come first.
bool passes(const TrackFilter& filter, const LibraryTrack& t) { return !filter || filter(t); }

const std::string& albumArtistOrArtist(const TrackTags& tags) {
  return tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
}

}  // namespace

std::vector<size_t> searchLibrary(const LibrarySnapshot& tracks, std::string_view query, const TrackFilter& filter) {
  // The query is folded with bare vowels only. A query typed with vowel + e still matches, because
  // scoreForms also looks in each field's expanded form.
  const std::vector<std::string> words = splitWords(foldForSearch(query, false));
  if (words.empty()) return {};
  // Rejoining leaves exactly one blank between words, so extra blanks in the query don't spoil the
  // whole-title and whole-artist comparisons below.
  const std::string joined = joinWords(words);

  struct Hit {
    size_t pos;
    int score;
  };
  std::vector<Hit> hits;
  std::string scratch;
  for (size_t pos = 0; pos < tracks.size(); ++pos) {
    const LibraryTrack& t = tracks[pos];
    if (!passes(filter, t)) continue;
    const std::string_view folded = foldedOf(t, scratch);
    // A word that no field holds, even with the spaces left out, gives no
    // score anywhere: most tracks end at this one scan of their text.
    bool possible = true;
    for (const std::string& w : words) {
      // This looks at the track's folded text as a whole. Passing it is no match yet; the scoring
      // per field below decides.
      if (!containsIgnoringSpaces(folded, w)) {
        possible = false;
        break;
      }
    }
    if (!possible) continue;
    const FoldedFields f = splitFolded(folded);
    const auto score = [&](FoldedField field, const std::string& w, int weight) {
      return scoreForms(f.plain[field], f.expanded[field], w, weight);
    };
    int total = 0;
    bool hit = true;
    // Each word counts once, with its best field, and different words may match different fields.
    // "abba gold" on artist "abba" and album "gold" gives 24 + 12 = 36, if the title and the other
    // fields hold neither word.
    for (const std::string& w : words) {
      // A full title score is the highest any field can give.
      int best = score(kFoldedTitle, w, 30);
      // A title hit inside a word gives only 15, so an artist hit at a word start, worth 24, still
      // beats it.
      if (best < 30) {
        best = std::max({best, score(kFoldedArtist, w, 24), score(kFoldedAlbumArtist, w, 20),
                         score(kFoldedAlbum, w, 12), score(kFoldedGenre, w, 6)});
      }
      if (best == 0) {
        hit = false;
        break;
      }
      total += best;
    }
    if (!hit) continue;
    const std::string_view title = f.plain[kFoldedTitle];
    // The whole query earns a bonus on top of the word scores. For "one", the title "one" gets 30
    // + 60 = 90 and "one more time" 30 + 25 = 55. The prefix need not end at a word border, and
    // substr shortens itself for a title shorter than the query.
    if (joined == title) total += 60;
    else if (title.substr(0, joined.size()) == joined) total += 25;
    if (joined == f.plain[kFoldedArtist] || joined == f.plain[kFoldedAlbumArtist]) total += 30;
    hits.push_back({pos, total});
  }

  // Sort keys are built in a second pass, for hits only. They own their strings because scratch is
  // handed to foldedOf again for the next hit.
  struct Keyed {
    size_t pos;
    int score;
    std::string albumArtist, album, title;
    int disc, track;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(hits.size());
  for (const Hit& h : hits) {
    const LibraryTrack& t = tracks[h.pos];
    const FoldedFields f = splitFolded(foldedOf(t, scratch));
    keyed.push_back({h.pos, h.score, std::string(groupArtistOf(t, f)), std::string(f.plain[kFoldedAlbum]),
                     std::string(f.plain[kFoldedTitle]), t.tags.disc, t.tags.track});
  }
  const auto searchResultBefore = [](const Keyed& a, const Keyed& b) {
    if (a.score != b.score) return a.score > b.score;
    // Full ties keep the library's order: the same query lists alike.
    return std::tie(a.albumArtist, a.album, a.disc, a.track, a.title, a.pos) <
           std::tie(b.albumArtist, b.album, b.disc, b.track, b.title, b.pos);
  };
  // partial_sort needs a middle within the range, hence the smaller of 60 and the number of hits.
  // Only the first keep entries are in order afterwards, and only those are read.
  const size_t keep = std::min<size_t>(60, keyed.size());
  std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(keep), keyed.end(),
                    searchResultBefore);
  std::vector<size_t> out;
  out.reserve(keep);
  for (size_t i = 0; i < keep; ++i) out.push_back(keyed[i].pos);
  return out;
}

std::vector<size_t> tracksOfArtist(const LibrarySnapshot& tracks, std::string_view artistText,
                                   const TrackFilter& filter) {
  const std::string name = foldForSearch(artistText, false);
  // An empty name would equal the empty artist field of untagged tracks and list them all.
  if (name.empty()) return {};
  struct Keyed {
    size_t pos;
    std::string album;
    int disc, track;
    std::string title;
  };
  std::vector<Keyed> hits;
  std::string scratch;
  for (size_t pos = 0; pos < tracks.size(); ++pos) {
    const LibraryTrack& t = tracks[pos];
    if (!passes(filter, t)) continue;
    const FoldedFields f = splitFolded(foldedOf(t, scratch));
    if (!hasArtist(f, name)) continue;
    hits.push_back({pos, std::string(f.plain[kFoldedAlbum]), t.tags.disc, t.tags.track,
                    std::string(f.plain[kFoldedTitle])});
  }
  const auto artistTrackBefore = [](const Keyed& a, const Keyed& b) {
    return std::tie(a.album, a.disc, a.track, a.title) < std::tie(b.album, b.disc, b.track, b.title);
  };
  std::sort(hits.begin(), hits.end(), artistTrackBefore);
  std::vector<size_t> out;
  // The cut comes after the sort, so the first 200 in album order stay, not the first 200 found.
  for (size_t i = 0; i < hits.size() && i < 200; ++i) out.push_back(hits[i].pos);
  return out;
}

std::vector<size_t> tracksOfAlbum(const LibrarySnapshot& tracks, std::string_view albumText,
                                  std::string_view artistText, const TrackFilter& filter) {
  const std::string albumKey = foldForSearch(albumText, false);
  const std::string artistKey = foldForSearch(artistText, false);
  // Without this, an empty album name would collect the tracks that have no album.
  if (albumKey.empty()) return {};
  struct Keyed {
    size_t pos;
    int disc, track;
    std::string title;
  };
  std::vector<Keyed> hits;
  std::string scratch;
  for (size_t pos = 0; pos < tracks.size(); ++pos) {
    const LibraryTrack& t = tracks[pos];
    if (!passes(filter, t)) continue;
    const FoldedFields f = splitFolded(foldedOf(t, scratch));
    if (f.plain[kFoldedAlbum] != albumKey) continue;
    // Either artist field will do. On a compilation, the album artist's name finds all tracks that
    // carry it, a guest's name just the guest's own.
    if (!artistKey.empty() && !hasArtist(f, artistKey)) continue;
    hits.push_back({pos, t.tags.disc, t.tags.track, std::string(f.plain[kFoldedTitle])});
  }
  const auto albumTrackBefore = [](const Keyed& a, const Keyed& b) {
    return std::tie(a.disc, a.track, a.title) < std::tie(b.disc, b.track, b.title);
  };
  std::sort(hits.begin(), hits.end(), albumTrackBefore);
  std::vector<size_t> out;
  for (size_t i = 0; i < hits.size() && i < 200; ++i) out.push_back(hits[i].pos);
  return out;
}

std::vector<ArtistEntry> listArtists(const LibrarySnapshot& tracks, const TrackFilter& filter) {
  std::map<std::string, ArtistEntry> byKey;
  std::string scratch;
  for (size_t pos = 0; pos < tracks.size(); ++pos) {
    const LibraryTrack& t = tracks[pos];
    if (t.tags.artist.empty() || !passes(filter, t)) continue;
    // Spellings that fold alike share one entry, which shows the spelling of the first track that
    // passed. Grouping goes by the track's artist alone; the album artist plays no part.
    auto [it, fresh] = byKey.try_emplace(std::string(splitFolded(foldedOf(t, scratch)).plain[kFoldedArtist]));
    ArtistEntry& e = it->second;
    if (fresh) e.name = t.tags.artist;
    ++e.count;
    if (e.coverTrack == kNoCoverTrack && t.tags.hasCover) e.coverTrack = pos;
  }
  std::vector<std::pair<std::string, ArtistEntry>> entries(byKey.begin(), byKey.end());
  // The entries arrive in key order and the sort is stable, so among artists with equal counts the
  // alphabetically earlier ones survive the cut to 60. The sort after the cut restores the
  // alphabetical order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  if (entries.size() > 60) entries.resize(60);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ArtistEntry> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(std::move(e.second));
  return out;
}

std::vector<AlbumEntry> listAlbums(const LibrarySnapshot& tracks, size_t limit, const TrackFilter& filter,
                                   std::string_view artistText) {
  const std::string artistKey = foldForSearch(artistText, false);
  std::map<std::string, AlbumEntry> byKey;
  std::string scratch;
  for (size_t pos = 0; pos < tracks.size(); ++pos) {
    const LibraryTrack& t = tracks[pos];
    if (t.tags.album.empty() || !passes(filter, t)) continue;
    const FoldedFields f = splitFolded(foldedOf(t, scratch));
    if (!artistKey.empty() && !hasArtist(f, artistKey)) continue;
    const std::string& artist = albumArtistOrArtist(t.tags);
    // Album and artist together form the key, so albums of the same title by two artists stay two
    // entries.
    std::string key(f.plain[kFoldedAlbum]);
    key += '|';
    key += groupArtistOf(t, f);
    auto [it, fresh] = byKey.try_emplace(std::move(key));
    AlbumEntry& e = it->second;
    if (fresh) {
      e.name = t.tags.album;
      e.artist = artist;
    }
    // Not tied to the first track: the first track that has a year supplies it.
    if (e.year.empty()) e.year = t.tags.year;
    ++e.count;
    if (e.coverTrack == kNoCoverTrack && t.tags.hasCover) e.coverTrack = pos;
  }
  std::vector<AlbumEntry> out;
  out.reserve(byKey.size());
  // Moving the entries out in key order gives the stable sorts below their tie order: folded album
  // title, then artist.
  for (auto& [key, e] : byKey) out.push_back(std::move(e));
  if (!artistKey.empty()) {
    // Years compare as text, which orders four-digit years correctly; albums without a year come
    // first.
    std::stable_sort(out.begin(), out.end(), [](const AlbumEntry& a, const AlbumEntry& b) { return a.year < b.year; });
  } else {
    std::stable_sort(out.begin(), out.end(), [](const AlbumEntry& a, const AlbumEntry& b) { return a.count > b.count; });
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace quor
