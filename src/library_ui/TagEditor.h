// The tag editor: edits the tags of one file or of many at once, offers
// online proposals for one track with their cover, and writes the changes
// after a backup of the previous tags. All state belongs to the interface
// thread; the search, the cover download and the save run as asynchronous
// tasks whose futures are polled with a zero wait. A superseded task is
// parked and polled until it ends, so the interface never waits for one.
#pragma once

#include "library/TagSave.h"
#include "library/TagWriter.h"
#include "library/TrackTags.h"
#include "library_ui/LookupTypes.h"
#include "library_ui/OnlineLookup.h"
#include "library/TagFields.h"
#include "library_ui/ToolWindow.h"
#include "render/GlOwners.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace quor {

struct TagEditField {
  const char* label = nullptr;
  char text[256] = {};
  bool mixed = false;
  bool edited = false;
  std::string proposal;
  bool take = false;
};

struct TagSearchJob {
  TrackQuery query;
  std::shared_ptr<std::atomic<bool>> cancel;
};

struct CandidateCoverJob {
  TagCandidate candidate;
  std::shared_ptr<std::atomic<bool>> cancel;
};


// The writes of a save, in field order: a ticked proposal, else an edited
// text; untouched fields are not written.
std::vector<TagChange> collectTagChanges(const std::array<TagEditField, kTagFieldCount>& fields);
// The new cover wins over removing one.
CoverChange editorCoverChange(bool takeCover, const std::vector<uint8_t>& proposedBytes, bool removeCover);

class TagEditor {
 public:
  TagEditor() = default;
  ~TagEditor();
  TagEditor(const TagEditor&) = delete;
  TagEditor& operator=(const TagEditor&) = delete;

  void open(const std::vector<std::filesystem::path>& files);
  void applyCandidate(size_t index);
  // "Alles vom Vorschlag übernehmen".
  void takeAllProposals();
  // Typing into field i.
  void fieldEdited(int i);
  void startSearch();
  void startSave(const std::filesystem::path& backupFolder);
  // The task results, without waiting; written files land in frame.touched.
  void poll(ToolFrame& frame);
  void draw(ToolFrame& frame);
  void close();

  bool searching() const { return searchJob.valid(); }
  bool saving() const { return saveJob.valid(); }
  bool coverLoading() const { return coverJob.valid(); }
  // Superseded tasks still running.
  size_t parkedTasks() const { return parkedSearches_.size() + parkedCovers_.size(); }
  // Cancels the tasks and lets every running one end (what the destructor does).
  void waitForTasks();

  // Textures are made only with a GL context (the headless tests have none).
  bool makeTextures = true;
  // Where the services are; tests put loopback servers here.
  LookupBases bases;

  bool editorOpen = false;
  std::vector<std::filesystem::path> editorFiles;
  std::array<TagEditField, kTagFieldCount> editFields;
  Texture currentCover;
  std::vector<uint8_t> currentCoverBytes;
  bool anyFileHasCover = false;
  bool removeCover = false;
  std::future<std::vector<TagCandidate>> searchJob;
  std::shared_ptr<std::atomic<bool>> editorCancel;
  std::vector<TagCandidate> candidates;
  int selectedCandidate = -1;
  bool takeCover = false;
  std::future<std::vector<uint8_t>> coverJob;
  std::vector<uint8_t> proposedCoverBytes;
  Texture proposedCover;
  bool proposedCoverDecoded = false;  // the proposed bytes decode (with or without a texture)
  std::future<std::vector<std::string>> saveJob;
  std::string editorMessage;

 private:
  void drawCoverBox(const Texture& texture, const char* caption, float s);
  void park(std::future<std::vector<TagCandidate>>& f);
  void park(std::future<std::vector<uint8_t>>& f);
  void pollParked();

  bool shownBefore_ = false;
  std::vector<std::future<std::vector<TagCandidate>>> parkedSearches_;
  std::vector<std::future<std::vector<uint8_t>>> parkedCovers_;
};

}  // namespace quor
