// The edges of a track for transitions: where the sound really starts and
// ends, its tempo and beat grid, and the plan of a crossfade between two
// tracks (aligned to whole bars when both tempos agree).
//
// analyzeTrackEdge runs on a worker thread (it decodes and touches no shared
// state); planTransition is a pure function for the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

namespace quor {

// All times in seconds; an empty edge has every field 0 and valid false.
struct TrackEdge {
  double bpm = 0.0;         // tempo of the stretch, 0 when none was found
  double firstBeat = 0.0;   // earliest grid beat at or after the stretch start, relative to it
  double confidence = 0.0;  // 0..1, how clearly the tempo stands out
  double soundStart = 0.0;  // start of the first loud block, relative to the stretch
  double soundEnd = 0.0;    // end of the last loud block, relative to the stretch
  double windowStart = 0.0; // where the stretch starts in the track
  bool valid = false;       // soundEnd > 0
};

struct TransitionPlan {
  double startAt = 0.0;         // position in the outgoing track where the fade starts
  double fadeSeconds = 0.0;     // length of the crossfade
  double incomingOffset = 0.0;  // position in the incoming track where it starts
  bool beatAligned = false;     // aligned to both beat grids
};

// Decodes [startSec, startSec + lengthSec) of the file to mono and analyses
// it; an empty edge when the file cannot be decoded or the stretch is empty.
TrackEdge analyzeTrackEdge(const std::filesystem::path& path, double startSec, double lengthSec);

// The first five fields (bpm, firstBeat, confidence, soundStart, soundEnd)
// of mono samples at `sampleRate`; windowStart and valid stay 0/false.
TrackEdge analyzeEdgeSamples(std::span<const float> samples, uint32_t sampleRate);

// Subtracts from each of the first `frames` values the mean over ±0.2 s
// around it and clamps negative results to 0 (onset-curve normalisation).
void removeLocalMean(std::vector<float>& curve, double hopSeconds, size_t frames);

TransitionPlan planTransition(const TrackEdge& outEdge, double outDuration, const TrackEdge& inEdge,
                              double crossfadeSeconds, bool beatSync);

// The two edges a transition needs: the last 45 s of the current track
// (from `currentStart`, set by the caller to max(duration - 45, 0)) and the
// first 40 s of the next one, in that order.
std::pair<TrackEdge, TrackEdge> EdgeAnalysisTask(const std::filesystem::path& current, double currentStart,
                                                 const std::filesystem::path& next);

}  // namespace quor
