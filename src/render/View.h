// The picture's camera: current values and the targets the interface glides
// them toward. Owned by the application object.
#pragma once

namespace quor {

struct View {
  float yaw = 0;
  float pitch = 0;  // radians
  float zoom = 1;
  float targetYaw = 0;
  float targetPitch = 0;
  float targetZoom = 1;
};

}  // namespace quor
