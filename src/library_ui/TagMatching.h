// Text matching and the scores of the online lookup, plus the two ways of
// merging proposed tags into a file's tags. Pure functions. The arithmetic
// is single precision in a fixed order (this folder is compiled without
// floating-point contraction), so that a score never moves across a
// threshold between builds.
#pragma once

#include "http/Json.h"
#include "library_ui/LookupTypes.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Lower-cased ASCII, "feat." parts cut, bracketed parts dropped, every run of
// other ASCII bytes one blank; no leading, trailing or double blanks.
std::string normalizeForMatch(std::string_view text);
std::set<std::string> wordSet(std::string_view normalized);
// 1 for equal, 0.8 when one contains the other, else 0.75 x Jaccard of the
// word sets; 0 when either normalises to nothing.
float textSimilarity(std::string_view a, std::string_view b);

// Skips to the first digit and reads digits until the value exceeds 9999;
// 0 without digits.
int parseLeadingNumber(std::string_view text);

int scoreCandidate(const TrackTags& tags, const TrackQuery& query, double candidateDuration, int serviceScore);

// Points of one release of a MusicBrainz recording (status, release group,
// album similarity, date); the recording's first date as written.
int releaseChoicePoints(const JsonValue& release, const TrackQuery& query, std::string_view recordingFirstDate);
// The score of one release of a release search.
int releaseSearchScore(const JsonValue& release, const ReleaseCandidate& parsed, const AlbumQuery& query);

// The pair score of one local file and one release track.
float trackPairScore(const TrackTags& file, const ReleaseTrack& track);
// One entry per file: the index into release.tracks, or -1.
std::vector<int> assignReleaseTracks(const std::vector<TrackTags>& files, const ReleaseDetail& release);

TrackTags fillEmptyTags(const TrackTags& base, const TrackTags& proposed);
TrackTags applyReleaseTrack(const TrackTags& file, const ReleaseTrack& track, const ReleaseDetail& release);

}  // namespace quor
