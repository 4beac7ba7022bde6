// The library queries of the phone's party screens: search, the tracks of an
// artist or an album, the artist and album lists. Pure functions over a
// snapshot's track list: positions in that list come back, no lock is taken.
// Matching forgives case, accents, umlauts written with or without the e,
// apostrophes and punctuation.
#pragma once

#include "library/Library.h"
#include "library/LibraryFold.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// A track the filter refuses is ignored by every query; an empty filter
// passes every track.
using TrackFilter = std::function<bool(const LibraryTrack&)>;

inline constexpr size_t kNoCoverTrack = std::numeric_limits<size_t>::max();

std::vector<std::string> splitWords(std::string_view folded);
std::string joinWords(const std::vector<std::string>& words);

// The three folded forms of one field of a track.
struct SearchField {
  SearchField() = default;
  explicit SearchField(std::string_view text) { assign(text); }
  void assign(std::string_view text);

  std::string plain;     // umlauts as the bare vowel
  std::string expanded;  // umlauts as vowel + e
  std::string compact;   // plain without spaces
};

// The weight for a word at the start of a word of the field, half inside a
// word, a third when it only appears with the spaces removed, else 0.
int scoreWord(const SearchField& field, std::string_view word, int weight);

// The folded artist or album artist of the track equals the folded name.
bool trackHasArtist(const LibraryTrack& track, std::string_view foldedName);

struct ArtistEntry {
  std::string name;
  int count = 0;
  size_t coverTrack = kNoCoverTrack;
};

struct AlbumEntry {
  std::string name;
  std::string artist;
  std::string year;
  int count = 0;
  size_t coverTrack = kNoCoverTrack;
};

// At most 60 positions, best first; every query word must match some field.
std::vector<size_t> searchLibrary(const LibrarySnapshot& tracks, std::string_view query, const TrackFilter& filter);
// At most 200, by album, disc, track, title.
std::vector<size_t> tracksOfArtist(const LibrarySnapshot& tracks, std::string_view artist, const TrackFilter& filter);
// At most 200, by disc, track, title; an empty artist matches any.
std::vector<size_t> tracksOfAlbum(const LibrarySnapshot& tracks, std::string_view album, std::string_view artist,
                                  const TrackFilter& filter);
// The 60 artists with the most tracks, alphabetical by folded name.
std::vector<ArtistEntry> listArtists(const LibrarySnapshot& tracks, const TrackFilter& filter);
// With an artist: that artist's albums by year text; without: the albums
// with the most tracks. At most `limit`.
std::vector<AlbumEntry> listAlbums(const LibrarySnapshot& tracks, size_t limit, const TrackFilter& filter,
                                   std::string_view artist);

}  // namespace quor
