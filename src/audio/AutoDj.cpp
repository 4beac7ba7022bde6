// Transitions between queue tracks: the following entry is preloaded into
// the player shortly before the current track ends, and the join is
// scheduled on an exact engine frame: gapless, crossfaded with the silence
// at both edges trimmed, or (Auto-DJ) laid on both tracks' beat grids when
// their tempos agree. The edge analysis of both tracks runs as an
// asynchronous task that is only polled; a superseded task is parked until
// it ends so that the main thread never waits for one.
#include "audio/MediaController.h"

#include "app/base/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace quor {

namespace {

// Preload when at most fade + this many seconds remain.
constexpr double kPreloadLead = 25.0;
// Without a finished analysis, plan from the durations this long before the fade.
constexpr double kPlanWithoutEdgesLead = 3.0;
constexpr double kOutgoingWindow = 45.0;
constexpr auto kPreloadRetry = std::chrono::seconds(1);

bool isReady(const std::future<MediaController::EdgePair>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

bool MediaController::currentLengthKnown() {
  if (player.current.kind != PlaybackKind::File) return false;
  const int slot = player.currentSlot();
  if (!player.mixer().loaded(slot)) return false;
  const DataSource* src = player.mixer().source(slot);
  return src && src->length() > 0 && src->format().sampleRate > 0;
}

void MediaController::clearPreparedNext() {
  prepared = false;
  preparedPath.clear();
  preparedTags.reset();
  if (edgeFuture.valid()) parkedFutures.push_back(std::move(edgeFuture));
  edgeFuture = {};
}

void MediaController::updateTransition() {
  std::erase_if(parkedFutures, [](const std::future<EdgePair>& f) { return !f.valid() || isReady(f); });

  const bool preloaded = player.nextSlot() >= 0;
  if (player.current.kind != PlaybackKind::File || player.state != PlayerState::Playing) {
    if (prepared && !preloaded) clearPreparedNext();
    return;
  }
  // A seek or a pause cancelled the preload.
  if (prepared && !preloaded) clearPreparedNext();

  const std::optional<size_t> following = queue.followingEntry();
  if (prepared && (!following || *following != preparedIndex || preparedIndex >= queue.entries.size() ||
                   queue.entries[preparedIndex].path != preparedPath)) {
    player.cancelPreload();
    clearPreparedNext();
  }

  const double duration = player.duration();
  const double position = player.position();
  if (duration <= 0.0 || !following) return;
  const double fade = transitionMode == kTransitionGapless ? 0.0 : crossfadeSeconds;
  const double remaining = duration - position;

  if (!prepared) {
    if (remaining > fade + kPreloadLead) return;
    const QueueEntry& entry = queue.entries[*following];
    const auto now = std::chrono::steady_clock::now();
    if (entry.path == preloadFailedPath_ && now < preloadRetryAt_) return;
    TrackTags tags = readTags(entry.path);
    TrackInfo info;
    info.kind = PlaybackKind::File;
    info.title = !tags.title.empty() ? tags.title : !entry.title.empty() ? entry.title : entry.displayText();
    info.artist = !tags.artist.empty() ? tags.artist : entry.artist;
    info.album = tags.album;
    info.path = entry.path;
    const float gainDb = replayGainDb(entry.path, tags);
    if (!player.preloadNext(entry.path, info, tags.duration, gainDb)) {
      // A missing or broken next file would otherwise be opened (and
      // logged) every frame until the current track ends.
      preloadFailedPath_ = entry.path;
      preloadRetryAt_ = now + kPreloadRetry;
      return;
    }
    preparedIndex = *following;
    prepared = true;
    preparedPath = entry.path;
    preparedTags = std::move(tags);
    if (transitionMode != kTransitionGapless) {
      if (edgeFuture.valid()) parkedFutures.push_back(std::move(edgeFuture));
      edgeFuture = std::async(std::launch::async, EdgeAnalysisTask, player.current.path,
                              std::max(duration - kOutgoingWindow, 0.0), entry.path);
    }
    return;
  }

  if (player.scheduledStartFrame != 0) return;

  if (transitionMode == kTransitionGapless) {
    // With an unknown length the player starts the preloaded track as soon
    // as the current one reports its end.
    if (currentLengthKnown()) player.scheduleTransition(duration, 0.0, 0.0);
    return;
  }

  EdgePair edges;
  if (isReady(edgeFuture)) {
    try {
      edges = edgeFuture.get();
    } catch (const std::exception& e) {
      // An analysis that failed is one that did not finish: plan without it.
      logWarn("Auto-DJ: Analyse fehlgeschlagen: {}", e.what());
    }
  } else if (remaining > fade + kPlanWithoutEdgesLead) {
    return;
  }
  const TransitionPlan plan =
      planTransition(edges.first, duration, edges.second, fade, transitionMode == kTransitionAutoDj);
  if (plan.beatAligned) {
    char bpm[32];
    std::snprintf(bpm, sizeof bpm, "%.1f", edges.first.bpm);
    logInfo("Auto-DJ: Übergang im Takt ({} BPM)", bpm);
  }
  player.scheduleTransition(plan.startAt, plan.incomingOffset, plan.fadeSeconds);
}

}  // namespace quor
