// The room light as the frame loop drives it: configured from the settings
// and fed one frame of analysis and colours every frame.
#pragma once

#include "nowplaying/CoverPalette.h"

#include <optional>
#include <string>

namespace quor {

struct AnalysisFrame;
struct Image;
struct Settings;

class RoomLight {
 public:
  struct Input {
    const AnalysisFrame* frame = nullptr;
    Palette3 palette{};                   // the renderer's current palette
    std::optional<Palette3> coverPalette;  // none without a cover
    const Image* edges = nullptr;          // screen-edge picture, or none
    std::string title;
    float dt = 0;
    double t = 0;
  };

  RoomLight();   // no network activity
  ~RoomLight();  // closes the UDP senders and joins the Hue sender
  RoomLight(const RoomLight&) = delete;
  RoomLight& operator=(const RoomLight&) = delete;

  void configure(const Settings& settings);
  // The LED count of a finished WLED query, handed out once.
  std::optional<int> takeLedCount();
  void update(const Input& input);

  bool wledActive() const { return wledActive_; }
  int wledMode() const { return wledMode_; }  // 1: screen-edge colours

 private:
  bool wledActive_ = false;
  int wledMode_ = 0;
};

}  // namespace quor
