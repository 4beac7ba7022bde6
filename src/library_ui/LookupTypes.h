// The records that travel between the online tag lookup and its callers.
#pragma once

#include "library/TrackTags.h"

#include <string>
#include <vector>

namespace quor {

struct TagCandidate {
  TrackTags tags;  // cover flag and gains stay at their defaults
  std::string source;  // "MusicBrainz" or "iTunes"
  int score = 0;       // 0 to 100
  std::string coverUrl;
  std::string fallbackCoverUrl;  // MusicBrainz only: a matching iTunes cover
};

struct TrackQuery {
  std::string artist;
  std::string title;
  std::string album;
  double durationSeconds = 0;  // 0 or less: unknown
};

struct AlbumQuery {
  std::string album;
  std::string artist;  // may be empty
  int fileCount = 0;   // 0 or less: none given
};

struct ReleaseCandidate {
  std::string id;
  std::string title;
  std::string artistCredit;
  std::string date;
  std::string country;
  std::string mediaSummary;  // e.g. "2×CD + DVD"
  int trackCount = 0;
  int mediaCount = 0;
  int score = 0;
};

struct ReleaseTrack {
  int disc = 0;
  int number = 0;
  std::string title;
  std::string artist;
  double lengthSeconds = 0;  // 0 when the service gives none
};

struct ReleaseDetail {
  std::string id;
  std::string title;
  std::string artistCredit;
  std::string year;  // first four characters of the date, or empty
  std::string genre;
  int discCount = 1;
  std::vector<int> tracksPerDisc;  // element d-1: tracks read for disc d
  std::vector<ReleaseTrack> tracks;
  std::string coverUrl;
};

}  // namespace quor
