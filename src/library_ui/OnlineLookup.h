// Tag proposals from the web: MusicBrainz recording and release searches and
// release track lists, Cover Art Archive covers, iTunes song search. Every
// call blocks and is meant for a worker thread; the only shared state is the
// process-wide MusicBrainz rate limit (one request at a time, starts at
// least 1.1 s apart). A failed request contributes nothing and is not logged:
// the callers word the outcome.
#pragma once

#include "http/Json.h"
#include "library_ui/LookupTypes.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// The services' base addresses (scheme and host, no trailing slash). The
// environment variables QUORVANT_MUSICBRAINZ_API (every MusicBrainz request)
// and QUORVANT_COVERART_API (covers of release details) override the first
// two; in-process tests put loopback servers here.
struct LookupBases {
  std::string musicBrainz = "https://musicbrainz.org";
  std::string coverArt = "https://coverartarchive.org";
  std::string itunes = "https://itunes.apple.com";
};

TrackQuery makeTrackQuery(const TrackTags& tags, const std::filesystem::path& path);

std::string musicBrainzBase(const LookupBases& bases = {});
// The rate-limited GET: waits its turn in slices of at most 50 ms and gives
// up without a request once `cancel` is set. Returns the error text.
std::string musicBrainzGet(const std::string& url, std::string& body, const std::atomic<bool>& cancel);

std::string stripQuotes(std::string_view text);
std::string artistCreditText(const JsonValue* value);
std::string titleCaseGenre(std::string_view genre);

// The search texts, before percent-encoding.
std::string recordingQueryText(const TrackQuery& query);
std::string releaseQueryText(const AlbumQuery& query);

std::vector<TagCandidate> parseRecordingResults(std::string_view body, const TrackQuery& query,
                                                const LookupBases& bases = {});
std::vector<TagCandidate> parseItunesResults(std::string_view body, const TrackQuery& query);
// At most 12, best first.
std::vector<TagCandidate> lookupTrackOnline(const TrackQuery& query, const std::atomic<bool>& cancel,
                                            const LookupBases& bases = {});
std::vector<uint8_t> downloadCandidateCover(const TagCandidate& candidate, const std::atomic<bool>& cancel);

std::vector<ReleaseCandidate> parseReleaseResults(std::string_view body, const AlbumQuery& query);
std::vector<ReleaseCandidate> lookupAlbumOnline(const AlbumQuery& query, const std::atomic<bool>& cancel,
                                                const LookupBases& bases = {});
std::optional<ReleaseDetail> parseReleaseDetail(std::string_view body, const LookupBases& bases = {});
std::optional<ReleaseDetail> fetchReleaseDetail(const std::string& id, const std::atomic<bool>& cancel,
                                                const LookupBases& bases = {});

}  // namespace quor
