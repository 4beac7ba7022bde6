#include "light/RoomLight.h"

#include "app/Settings.h"

namespace quor {

RoomLight::RoomLight() = default;
RoomLight::~RoomLight() = default;

void RoomLight::configure(const Settings& settings) { wledMode_ = settings.wled_mode; }

std::optional<int> RoomLight::takeLedCount() { return std::nullopt; }

void RoomLight::update(const Input&) {}

}  // namespace quor
