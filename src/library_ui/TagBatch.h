// The batch completion: looks every file of a list up online, one after the
// other, proposes to fill each file's empty fields from its best candidate
// and writes the ticked rows after a backup. One worker thread at a time
// (search, then write), replaced by stopping and joining it; the rows are
// shared with the interface thread under batchMutex.
#pragma once

#include "library/TrackTags.h"
#include "library_ui/LookupTypes.h"
#include "library_ui/OnlineLookup.h"
#include "library_ui/ToolWindow.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quor {

class Library;

struct TagBatchItem {
  std::filesystem::path path;
  TrackTags current;
  TrackTags proposed;
  TagCandidate candidate;
  bool hasCandidate = false;
  bool selected = false;
  bool addCover = false;
  std::string status = "wartet";
};

// The row's result for the file's tags and its candidates (best first):
// below 55 nothing, from 75 ticked, only empty fields filled.
void applyBatchCandidates(TagBatchItem& item, const TrackTags& tags, const std::vector<TagCandidate>& candidates);

class TagBatch {
 public:
  TagBatch() = default;
  ~TagBatch();
  TagBatch(const TagBatch&) = delete;
  TagBatch& operator=(const TagBatch&) = delete;

  void open(const std::vector<std::filesystem::path>& paths);
  // Starts the write worker for the ticked rows.
  void startWrite(const std::filesystem::path& backupFolder, Library* library);
  void draw(ToolFrame& frame);
  // Closing: asks the worker to stop without waiting.
  void close(ToolFrame& frame);
  int rowCount();

  // Where the services are; tests put loopback servers here.
  LookupBases bases;
  bool batchOpen = false;
  std::mutex batchMutex;
  std::vector<TagBatchItem> batchItems;
  std::atomic<int> batchDone{0};
  std::atomic<bool> batchWriting{false};
  std::jthread batchThread;  // last member: stopped and joined before the rows go

 private:
  bool shownBefore_ = false;
};

void tagBatchSearchWorker(std::stop_token stop, TagBatch& batch);
void tagBatchWriteWorker(std::stop_token stop, TagBatch& batch, std::filesystem::path backupFolder, Library* library);

}  // namespace quor
