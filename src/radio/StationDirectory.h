// The station directory (a Radio Browser JSON service with mirrors): one
// asynchronous station search at a time, the country and genre filter
// lists, the fire-and-forget play report, and the reachability check of the
// favourite stations. Only MP3 stations are asked for and kept.
#pragma once

#include "radio/Station.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quor {

struct StationSearchQuery {
  std::string name;         // part of a station name; may be empty
  std::string countrycode;  // two letters; may be empty
  std::string tag;          // lower-case genre tag; may be empty
  int32_t minBitrate = 0;   // kbit/s; 0 = any
  int32_t order = 0;        // 0 most clicked, 1 by name, 2 by bit rate
};

// 0 idle, 1 searching, 2 done, 3 failed.
using StationSearchState = int32_t;

struct FilterOption {
  std::string key;    // upper-case country code or lower-case tag, as sent
  std::string label;  // country name, or the tag with a capital first letter
  int32_t stationCount = 0;  // 0 for built-in entries
};

// The public directory's mirrors, in the order searches try them.
std::vector<std::string> defaultStationMirrors();

class StationSearch {
 public:
  // The bases are tried in order; "QUORVANT_RADIO_API" (set, not empty)
  // replaces them all.
  explicit StationSearch(std::vector<std::string> bases = defaultStationMirrors());
  ~StationSearch();
  StationSearch(const StationSearch&) = delete;
  StationSearch& operator=(const StationSearch&) = delete;

  // Ends a running search (joining it), then starts this one; returns at once.
  void start(const StationSearchQuery& query);
  std::vector<Station> results() const;
  std::string error() const;

  std::atomic<StationSearchState> state{0};

 private:
  void run(std::string path);

  std::vector<std::string> bases_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::vector<Station> results_;
  std::string error_;
  std::thread thread_;
};

class StationFilterLists {
 public:
  StationFilterLists() = default;
  ~StationFilterLists();
  StationFilterLists(const StationFilterLists&) = delete;
  StationFilterLists& operator=(const StationFilterLists&) = delete;

  // Called every frame by a view that shows the filters; only the first call
  // fills the built-in lists and asks the directory for its own.
  void load(bool germanNames);
  std::vector<FilterOption> countries() const;
  std::vector<FilterOption> genres() const;

 private:
  void fetch(bool germanNames);

  mutable std::mutex mutex_;
  std::vector<FilterOption> countries_;
  std::vector<FilterOption> genres_;
  bool loaded_ = false;  // main thread only
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The first mirror: lists and play reports go there.
inline constexpr std::string_view kStationDirectoryBase = "https://all.api.radio-browser.info";

// Tells the directory that a station was played; blocks for its one request
// and ignores the answer.
void reportStationClick(std::string stationuuid, std::string_view base = kStationDirectoryBase);
// The same on a detached thread of its own, counted as running from before
// the thread starts, so that a stop right after it still waits for it.
void startStationClickReport(std::string stationuuid, std::string_view base = kStationDirectoryBase);
// Cancels the play reports still running and waits until they are gone, at
// most `waitMs`: a detached report must not be inside the HTTP library while
// the process tears down. Returns how many were still running when the wait
// ended (while any is, new reports are cancelled at once too).
int stopStationClickReports(int waitMs);

// Whether each favourite's stream address answers with a 2xx head.
class StationCheck {
 public:
  struct Result {
    std::string url;
    int32_t state = 1;  // 1 checking, 2 reachable, 3 unreachable
  };

  StationCheck() = default;
  ~StationCheck();
  StationCheck(const StationCheck&) = delete;
  StationCheck& operator=(const StationCheck&) = delete;

  // Ignored while a check runs.
  void start(std::vector<std::string> urls);
  // The verdict of the first result for exactly this URL; 0 when none.
  int32_t stateOf(std::string_view url) const;

  mutable std::mutex mutex;  // guards results
  std::vector<Result> results;
  std::atomic<bool> running{false};

 private:
  void run(std::vector<std::string> urls);

  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

// The tables and pure helpers, also read by the radio views.

extern const std::pair<std::string_view, std::string_view> germanCountryNames[50];
extern const std::pair<std::string_view, std::string_view> englishCountryNames[50];  // same order
extern const std::string_view builtInGenres[29];
extern const std::string_view genericTags[14];

std::string buildStationSearchPath(const StationSearchQuery& query);
std::vector<Station> parseStationSearchResults(std::string_view text);
std::vector<FilterOption> parseCountryList(std::string_view text, bool germanNames);
std::vector<FilterOption> parseGenreList(std::string_view text);
// DE, AT, CH first, then by case-blind label.
bool countryOrder(const FilterOption& a, const FilterOption& b);
// The built-in countries, named in German or in English.
std::vector<FilterOption> defaultCountryList(bool germanNames = true);
std::vector<FilterOption> defaultGenreList();

}  // namespace quor
