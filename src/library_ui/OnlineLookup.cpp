// Online tag lookup.
//
// [SECTION] Texts and queries
// [SECTION] MusicBrainz rate limit
// [SECTION] Track search
// [SECTION] Release search and release details
#include "library_ui/OnlineLookup.h"

#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "library_ui/TagMatching.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quor {

namespace {

// Turns what is known about a track or an album into search texts, sends them to the online
// services and parses the JSON answers into scored candidates. A track lookup asks MusicBrainz
// first, then iTunes, lets the two lists complete each other and returns one ranked list. An album
// lookup takes two calls: a release search, then a fetch of the chosen release by the id found
// there. The parse functions do no network work, while every MusicBrainz request passes through
// musicBrainzGet, whose mutex and last start time are the only changing state shared between
// threads. Failures and unreadable answers come back as empty results.
constexpr uint64_t kMusicBrainzCap = 2097152;
constexpr uint64_t kItunesCap = 1048576;
constexpr uint64_t kCoverCap = 8388608;

std::string trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A text member as it may go into a tag and onto the screen: one line,
// without control characters.
std::string textMember(const JsonValue& object, std::string_view key) {
  return withoutControlChars(object.getString(key));
}

// An override set to an empty text counts as not set. The variable is read on each call, so a
// change takes effect with the next address built.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// "1997-05-21" gives "1997"; a text shorter than four bytes gives an empty year. The characters
// are not checked to be digits.
std::string yearOf(std::string_view date) { return date.size() > 3 ? std::string(date.substr(0, 4)) : std::string(); }

// The name of the element with the greatest count (strictly greater wins;
// a count of 0 or less never does).
std::string topGenre(const JsonValue* list) {
  if (!list || list->type != JsonValue::Type::Array) return {};
  int best = 0;
  std::string name;
  for (const JsonValue& e : list->items) {
    const int count = e.getInt("count");
    if (count > best) {
      best = count;
      name = textMember(e, "name");
    }
  }
  return titleCaseGenre(name);
}

// Lets callers loop without a null check: a missing member or one of another type yields the
// shared empty list. Otherwise the reference points into the parsed document, which must outlive
// its use.
const std::vector<JsonValue>& arrayItems(const JsonValue& object, std::string_view key) {
  static const std::vector<JsonValue> kNone;
  const JsonValue* v = object.find(key);
  return v && v->type == JsonValue::Type::Array ? v->items : kNone;
}

// Track and disc numbers and their totals end up in tag fields, which hold
// 0..9999; a number outside that is no real answer, and a disc number of two
// billion would otherwise size a list of two billion discs.
constexpr int32_t kMaxTagNumber = 9999;

// The member read as a tag number (0 when missing or no number); nothing
// when it lies outside what a tag field holds.
std::optional<int32_t> tagNumber(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  // A missing number is 0, which callers store like any other value; only a number out of range
  // makes the answer unreadable.
  if (!v || v->type != JsonValue::Type::Number) return 0;
  // The range is tested on the double, before the cast, because converting a value that int32_t
  // can't hold is undefined. The negated form also rejects NaN. Fractions are cut toward zero:
  // 9999.5 passes as 9999 and -0.5 as 0, while 10000 is refused.
  if (!(v->number > -1.0 && v->number < kMaxTagNumber + 1.0)) return std::nullopt;
  return static_cast<int32_t>(v->number);
}

// All the named members as tag numbers, in order; false when one is out of range.
bool readTagNumbers(const JsonValue& object, std::initializer_list<std::pair<std::string_view, int32_t*>> fields) {
  // Targets before the failing member have already been written when this returns false, so
  // callers must drop the whole record, as they do here by skipping to the next one.
  for (const auto& [key, target] : fields) {
    const std::optional<int32_t> n = tagNumber(object, key);
    if (!n) return false;
    *target = *n;
  }
  return true;
}

// 215000 becomes 215.0. A missing or non-numeric length gives 0, which the records use for an
// unknown duration.
double secondsFromMillis(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  return v && v->type == JsonValue::Type::Number ? v->number / 1000.0 : 0.0;
}

}  // namespace

// [SECTION] Texts and queries

std::string stripQuotes(std::string_view text) {
  // The query texts put the result between double quotes. A quote inside would end the phrase
  // early and a backslash could escape the closing one, so both are dropped: 12" Mix becomes 12
  // Mix.
  std::string out;
  for (char c : text) {
    if (c != '"' && c != '\\') out += c;
  }
  return out;
}

// Joins each name with the phrase that follows it: "A", " feat. ", "B" gives "A feat. B". Trimming
// waits until the end because the spaces inside the join phrases separate the names. Null or
// anything but an array gives an empty text.
std::string artistCreditText(const JsonValue* value) {
  if (!value || value->type != JsonValue::Type::Array) return {};
  std::string out;
  for (const JsonValue& e : value->items) {
    if (const JsonValue* n = e.find("name"); n && n->type == JsonValue::Type::String) out += n->text;
    if (const JsonValue* j = e.find("joinphrase"); j && j->type == JsonValue::Type::String) out += j->text;
  }
  return trimmed(withoutControlChars(out));
}

std::string titleCaseGenre(std::string_view genre) {
  std::string out(genre);
  for (size_t i = 0; i < out.size(); ++i) {
    // Only spaces, hyphens and slashes start a new word, so "hip-hop/r&b" becomes "Hip-Hop/R&b".
    // Only a to z are raised; the bytes of non-ASCII letters stay untouched, which keeps UTF-8
    // text intact.
    const bool start = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-' || out[i - 1] == '/';
    if (start && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

// Tags take precedence; the file name only fills a missing title or artist. "03 - Some_Band -
// Song.flac" without tags loses its number and extension and gives the artist "Some Band" and the
// title "Song". With neither tags nor a usable name the title stays empty, and lookupTrackOnline
// then sends no request.
TrackQuery makeTrackQuery(const TrackTags& tags, const std::filesystem::path& path) {
  TrackQuery q;
  q.artist = tags.artist;
  q.title = tags.title;
  q.album = tags.album;
  q.durationSeconds = tags.duration;
  if (!q.title.empty() && !q.artist.empty()) return q;
  std::string rest = path.stem().string();
  // Must come before the search for " - ", so that "Band_-_Song" is split as well.
  std::replace(rest.begin(), rest.end(), '_', ' ');
  rest = trimmed(rest);
  size_t digits = 0;
  while (digits < rest.size() && digits < 4 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // A track number is one to three digits followed by a separator. Four digits stay, so "1999 -
  // Song" keeps "1999" as the artist. "7th Heaven" stays whole because a letter follows the digit,
  // and so does a name made of digits alone.
  if (digits >= 1 && digits <= 3 && digits < rest.size() &&
      (rest[digits] == ' ' || rest[digits] == '-' || rest[digits] == '.')) {
    size_t i = digits;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '-' || rest[i] == '.')) ++i;
    rest.erase(0, i);
  }
  const size_t dash = rest.find(" - ");
  if (rest.size() < 3 || dash == std::string::npos) {
    // Without a separator the remaining name can only serve as the title; an empty artist stays
    // empty, and the query then searches by title alone.
    if (q.title.empty()) q.title = rest;
    return q;
  }
  // The first " - " divides the name, so "Band - Song - Live" gives the title "Song - Live".
  if (q.artist.empty()) q.artist = trimmed(std::string_view(rest).substr(0, dash));
  if (q.title.empty()) q.title = trimmed(std::string_view(rest).substr(dash + 3));
  return q;
}

std::string recordingQueryText(const TrackQuery& query) {
  std::string q = "recording:\"" + stripQuotes(query.title) + "\"";
  // Without an artist the whole condition is left out, rather than sent with an empty phrase.
  if (!query.artist.empty()) q += " AND artist:\"" + stripQuotes(query.artist) + "\"";
  return q;
}

std::string releaseQueryText(const AlbumQuery& query) {
  std::string q = "release:\"" + stripQuotes(query.album) + "\"";
  if (!query.artist.empty()) q += " AND artist:\"" + stripQuotes(query.artist) + "\"";
  return q;
}

// [SECTION] MusicBrainz rate limit

namespace {
// Held through both the wait and the request, which keeps requests one at a time, and also guards
// musicBrainzLastStart. It is a timed mutex so that waiting threads can look at their cancel flag
// between attempts.
std::timed_mutex musicBrainzMutex;
std::chrono::steady_clock::time_point musicBrainzLastStart{};  // the clock's zero: the first request starts at once
constexpr auto kSlice = std::chrono::milliseconds(50);
}  // namespace

std::string musicBrainzBase(const LookupBases& bases) { return envOr("QUORVANT_MUSICBRAINZ_API", bases.musicBrainz); }

std::string musicBrainzGet(const std::string& url, std::string& body, const std::atomic<bool>& cancel) {
  body.clear();
  // Waiting in short slices lets a cancelled worker queued behind another
  // thread's request leave at once instead of after that request.
  while (!musicBrainzMutex.try_lock_for(kSlice)) {
    if (cancel.load()) return "abgebrochen";
  }
  // The loop above already took the lock; this only hands it over, so that every return below
  // releases it.
  std::unique_lock lock(musicBrainzMutex, std::adopt_lock);
  // 1.1 seconds after the previous start, not its end. If that request started at 10.0 s and it is
  // now 10.4 s, this one waits 0.7 s; after a request that took 2 s it starts at once. Read only
  // once the lock is held, as the previous holder sets the time.
  const auto due = musicBrainzLastStart + std::chrono::nanoseconds(1100000000);
  for (;;) {
    // Checked before the clock, so a cancelled call sends nothing even when its turn has come. It
    // leaves the last start time alone and so delays nobody behind it.
    if (cancel.load()) return "abgebrochen";
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, kSlice));
  }
  // Set before the request goes out, so a failed request also counts toward the spacing.
  musicBrainzLastStart = std::chrono::steady_clock::now();
  return http::fetch(url, body, kMusicBrainzCap, cancel);
}

// [SECTION] Track search

std::vector<TagCandidate> parseRecordingResults(std::string_view body, const TrackQuery& query,
                                                const LookupBases& bases) {
  // An answer that doesn't parse gives an empty list, just like one without matches. Candidates
  // keep the order of the answer; lookupTrackOnline does the sorting.
  std::vector<TagCandidate> out;
  const std::optional<JsonValue> doc = json::parse(body);
  if (!doc || doc->type != JsonValue::Type::Object) return out;
  for (const JsonValue& rec : arrayItems(*doc, "recordings")) {
    if (rec.type != JsonValue::Type::Object) continue;
    TagCandidate c;
    c.source = "MusicBrainz";
    TrackTags& t = c.tags;
    t.title = textMember(rec, "title");
    t.artist = artistCreditText(rec.find("artist-credit"));
    t.duration = secondsFromMillis(rec, "length");
    const std::string recordingFirstDate(rec.getString("first-release-date"));
    std::string firstDate = recordingFirstDate;

    const JsonValue* chosen = nullptr;
    // Starts far below zero so that a release with negative points can still be chosen. Among
    // equal points the first release listed stays. The pointer refers into the parsed document,
    // which lives until the function returns.
    int best = -1000;
    for (const JsonValue& rel : arrayItems(rec, "releases")) {
      const int points = releaseChoicePoints(rel, query, recordingFirstDate);
      if (points > best) {
        best = points;
        chosen = &rel;
      }
    }
    if (chosen) {
      t.album = textMember(*chosen, "title");
      t.albumArtist = artistCreditText(chosen->find("artist-credit"));
      if (t.albumArtist.empty()) t.albumArtist = t.artist;
      const std::vector<JsonValue>& media = arrayItems(*chosen, "media");
      if (!media.empty()) {
        // Only the first medium listed is read, so the track total is that of one disc, not of the
        // whole release.
        const JsonValue& medium = media.front();
        // A recording whose numbers no tag can hold is an answer that cannot be read.
        if (!readTagNumbers(medium, {{"position", &t.disc}, {"track-count", &t.trackTotal}})) continue;
        const std::vector<JsonValue>& tracks = arrayItems(medium, "track");
        if (!tracks.empty()) t.track = parseLeadingNumber(tracks.front().getString("number"));
      }
      const std::string_view id = chosen->getString("id");
      // The address is built from the id without asking whether a cover exists. A failed download
      // is met later by downloadCandidateCover, which moves on to the fallback address.
      if (!id.empty()) c.coverUrl = bases.coverArt + "/release/" + std::string(id) + "/front-500";
      // The recording's own first date wins: first released in 1975 and chosen from a 2011
      // reissue, the track gets 1975. The release date serves only when the recording has none.
      if (firstDate.empty()) firstDate = std::string(chosen->getString("date"));
    }
    t.year = yearOf(firstDate);
    t.genre = topGenre(rec.find("tags"));
    const JsonValue* score = rec.find("score");
    const int service = score && score->type == JsonValue::Type::Number ? score->asInt(50) : 50;
    c.score = scoreCandidate(t, query, t.duration, service);
    if (!t.title.empty()) out.push_back(std::move(c));
  }
  return out;
}

std::vector<TagCandidate> parseItunesResults(std::string_view body, const TrackQuery& query) {
  std::vector<TagCandidate> out;
  const std::optional<JsonValue> doc = json::parse(body);
  if (!doc || doc->type != JsonValue::Type::Object) return out;
  for (const JsonValue& r : arrayItems(*doc, "results")) {
    if (r.type != JsonValue::Type::Object) continue;
    const JsonValue* wrapper = r.find("wrapperType");
    // A result without this member is kept; only one that names another kind is skipped.
    if (wrapper && wrapper->type == JsonValue::Type::String && wrapper->text != "track") continue;
    TagCandidate c;
    c.source = "iTunes";
    TrackTags& t = c.tags;
    t.title = textMember(r, "trackName");
    t.artist = textMember(r, "artistName");
    t.album = textMember(r, "collectionName");
    const JsonValue* albumArtist = r.find("collectionArtistName");
    t.albumArtist =
        albumArtist && albumArtist->type == JsonValue::Type::String ? withoutControlChars(albumArtist->text) : t.artist;
    t.year = yearOf(r.getString("releaseDate"));
    t.genre = textMember(r, "primaryGenreName");
    if (!readTagNumbers(r, {{"trackNumber", &t.track},
                            {"trackCount", &t.trackTotal},
                            {"discNumber", &t.disc},
                            {"discCount", &t.discTotal}}))
      continue;
    t.duration = secondsFromMillis(r, "trackTimeMillis");
    c.coverUrl = std::string(r.getString("artworkUrl100"));
    // Asks for a larger picture by changing the size in the address: "100x100bb.jpg" becomes
    // "600x600bb.jpg". An address without that part is used as it is.
    if (const size_t at = c.coverUrl.find("100x100"); at != std::string::npos) c.coverUrl.replace(at, 7, "600x600");
    // No score is read from these results, so each one enters the scoring with a fixed 70.
    c.score = scoreCandidate(t, query, t.duration, 70);
    if (!t.title.empty()) out.push_back(std::move(c));
  }
  return out;
}

std::vector<TagCandidate> lookupTrackOnline(const TrackQuery& query, const std::atomic<bool>& cancel,
                                            const LookupBases& bases) {
  if (query.title.empty()) return {};
  std::vector<TagCandidate> list;
  std::string body;
  const std::string mbUrl =
      musicBrainzBase(bases) + "/ws/2/recording?fmt=json&limit=10&query=" + urlEncode(recordingQueryText(query));
  // An empty error text means success. After a failure the list stays empty and the iTunes search
  // still runs, so one service alone can provide the answer.
  if (musicBrainzGet(mbUrl, body, cancel).empty()) list = parseRecordingResults(body, query, bases);
  if (cancel.load()) return {};

  const std::string term = query.artist.empty() ? query.title : query.artist + " " + query.title;
  std::vector<TagCandidate> itunes;
  if (http::fetch(bases.itunes + "/search?media=music&entity=song&limit=10&term=" + urlEncode(term), body,
                  kItunesCap, cancel)
          .empty())
    itunes = parseItunesResults(body, query);

  for (TagCandidate& mb : list) {
    for (const TagCandidate& it : itunes) {
      // A MusicBrainz candidate takes a missing genre and a second cover address from the first
      // iTunes song that resembles it in title and artist. The search ends at that song even if it
      // has neither to give. The iTunes song also remains a candidate of its own.
      if (textSimilarity(it.tags.title, mb.tags.title) >= 0.8f && textSimilarity(it.tags.artist, mb.tags.artist) >= 0.6f) {
        if (mb.tags.genre.empty()) mb.tags.genre = it.tags.genre;
        if (mb.fallbackCoverUrl.empty()) mb.fallbackCoverUrl = it.coverUrl;
        break;
      }
    }
  }
  list.insert(list.end(), itunes.begin(), itunes.end());
  // The stable sort keeps the MusicBrainz candidates, inserted first, ahead of iTunes ones with
  // the same score. Sorting must precede the cut to 12, or better iTunes matches at the end would
  // be lost.
  std::stable_sort(list.begin(), list.end(), [](const TagCandidate& a, const TagCandidate& b) { return a.score > b.score; });
  if (list.size() > 12) list.resize(12);
  return list;
}

// Tries the main address, then the fallback, and returns the first body of at least 101 bytes; a
// 100-byte answer counts as no cover. Empty when neither delivers or when cancelled before an
// attempt.
std::vector<uint8_t> downloadCandidateCover(const TagCandidate& candidate, const std::atomic<bool>& cancel) {
  for (const std::string* url : {&candidate.coverUrl, &candidate.fallbackCoverUrl}) {
    if (url->empty()) continue;
    if (cancel.load()) break;
    std::string body;
    // The HTTP client speaks only http and https, so an address of another
    // scheme from an answer cannot reach a local file.
    if (http::fetch(*url, body, kCoverCap, cancel).empty() && body.size() >= 101)
      return std::vector<uint8_t>(body.begin(), body.end());
  }
  return {};
}

// [SECTION] Release search and release details

std::vector<ReleaseCandidate> parseReleaseResults(std::string_view body, const AlbumQuery& query) {
  std::vector<ReleaseCandidate> out;
  const std::optional<JsonValue> doc = json::parse(body);
  if (!doc || doc->type != JsonValue::Type::Object) return out;
  for (const JsonValue& rel : arrayItems(*doc, "releases")) {
    if (rel.type != JsonValue::Type::Object) continue;
    ReleaseCandidate c;
    c.id = std::string(rel.getString("id"));
    c.title = textMember(rel, "title");
    c.artistCredit = artistCreditText(rel.find("artist-credit"));
    c.date = std::string(rel.getString("date"));
    c.country = textMember(rel, "country");
    if (!readTagNumbers(rel, {{"track-count", &c.trackCount}})) continue;
    const std::vector<JsonValue>& media = arrayItems(rel, "media");
    c.mediaCount = static_cast<int>(media.size());
    // A list of pairs rather than a map, to keep the order in which formats first appear: CD, DVD,
    // CD gives "2×CD + DVD". Media without a format are counted together as "?".
    std::vector<std::pair<std::string, int>> formats;
    for (const JsonValue& m : media) {
      std::string format = textMember(m, "format");
      if (format.empty()) format = "?";
      auto it = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.first == format; });
      if (it == formats.end()) formats.emplace_back(format, 1);
      else ++it->second;
    }
    for (const auto& [format, count] : formats) {
      if (!c.mediaSummary.empty()) c.mediaSummary += " + ";
      if (count >= 2) c.mediaSummary += std::to_string(count) + "\xC3\x97";
      c.mediaSummary += format;
    }
    // Comes after the fields above because the scoring receives the candidate itself.
    c.score = releaseSearchScore(rel, c, query);
    // Without an id the release couldn't be fetched by fetchReleaseDetail, so it isn't offered.
    if (!c.id.empty() && !c.title.empty()) out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ReleaseCandidate& a, const ReleaseCandidate& b) { return a.score > b.score; });
  return out;
}

std::vector<ReleaseCandidate> lookupAlbumOnline(const AlbumQuery& query, const std::atomic<bool>& cancel,
                                                const LookupBases& bases) {
  if (query.album.empty()) return {};
  std::string body;
  const std::string url =
      musicBrainzBase(bases) + "/ws/2/release?fmt=json&limit=15&query=" + urlEncode(releaseQueryText(query));
  // A failed request and a search without matches look the same to the caller.
  if (!musicBrainzGet(url, body, cancel).empty()) return {};
  return parseReleaseResults(body, query);
}

// Gives either a release with an id and at least one titled track, or nothing. A single disc or
// track position beyond the tag range rejects the whole answer, unlike in the searches, where only
// the affected entry is skipped.
std::optional<ReleaseDetail> parseReleaseDetail(std::string_view body, const LookupBases& bases) {
  const std::optional<JsonValue> doc = json::parse(body);
  if (!doc || doc->type != JsonValue::Type::Object) return std::nullopt;
  ReleaseDetail d;
  d.id = std::string(doc->getString("id"));
  d.title = textMember(*doc, "title");
  d.artistCredit = artistCreditText(doc->find("artist-credit"));
  d.year = yearOf(doc->getString("date"));
  d.genre = topGenre(doc->find("genres"));
  const JsonValue* media = doc->find("media");
  if (!media || media->type != JsonValue::Type::Array || media->items.empty()) return std::nullopt;
  int k = 0;
  for (const JsonValue& m : media->items) {
    // Counted before any medium is skipped, so a medium without a track list still uses up its
    // place. In a list without positions, the third medium is disc 3 even if the second has no
    // tracks.
    ++k;
    // A disc number sizes the per-disc list below: out of range, the whole
    // answer is unreadable.
    const JsonValue* pos = m.find("position");
    const double position = pos && pos->type == JsonValue::Type::Number ? pos->number : 0.0;
    if (position >= kMaxTagNumber + 1.0) return std::nullopt;
    // A missing position or one below 1 is replaced by the place in the list, so the disc number
    // is at least 1 and the index disc - 1 below stays valid.
    const int disc = position >= 1.0 ? static_cast<int>(position) : std::min(k, kMaxTagNumber);
    const JsonValue* tracks = m.find("tracks");
    if (!tracks || tracks->type != JsonValue::Type::Array) continue;
    int count = 0;
    for (const JsonValue& tr : tracks->items) {
      ReleaseTrack t;
      t.disc = disc;
      t.number = parseLeadingNumber(tr.getString("number"));
      // Falls back to the track's numeric position when its number text yields 0.
      if (t.number == 0) {
        const std::optional<int32_t> trackPosition = tagNumber(tr, "position");
        if (!trackPosition) return std::nullopt;
        t.number = *trackPosition;
      }
      t.title = textMember(tr, "title");
      t.artist = artistCreditText(tr.find("artist-credit"));
      if (t.artist.empty()) t.artist = d.artistCredit;
      t.lengthSeconds = secondsFromMillis(tr, "length");
      // Untitled tracks are left out of both the list and the count, so the per-disc totals agree
      // with the tracks kept.
      if (t.title.empty()) continue;
      d.tracks.push_back(std::move(t));
      ++count;
    }
    // Only ever grows, as discs may come in any order. Skipped discs hold 0: discs 1 and 3 with
    // ten tracks each give 10, 0, 10.
    if (d.tracksPerDisc.size() < static_cast<size_t>(disc)) d.tracksPerDisc.resize(static_cast<size_t>(disc), 0);
    d.tracksPerDisc[static_cast<size_t>(disc) - 1] = count;
  }
  // This is the highest disc number that had a track list, not the number of media, so disc 3
  // alone gives 3.
  d.discCount = std::max(1, static_cast<int>(d.tracksPerDisc.size()));
  if (d.tracks.empty() || d.id.empty()) return std::nullopt;
  d.coverUrl = envOr("QUORVANT_COVERART_API", bases.coverArt) + "/release/" + d.id + "/front-500";
  return d;
}

std::optional<ReleaseDetail> fetchReleaseDetail(const std::string& id, const std::atomic<bool>& cancel,
                                                const LookupBases& bases) {
  if (id.empty()) return std::nullopt;
  std::string body;
  const std::string url =
      musicBrainzBase(bases) + "/ws/2/release/" + urlEncode(id) + "?fmt=json&inc=recordings+artist-credits+genres";
  if (!musicBrainzGet(url, body, cancel).empty()) return std::nullopt;
  return parseReleaseDetail(body, bases);
}

}  // namespace quor
