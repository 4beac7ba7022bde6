#include "update/Updater.h"

#include "app/Log.h"

namespace quor::update {

Updater::Updater() = default;
Updater::~Updater() = default;

void Updater::check(bool) {}

void removeUpdateLeftovers() {}

bool restartAfterUpdate() {
  logWarn("Neustart nach dem Update nicht möglich: kein Update installiert");
  return false;
}

}  // namespace quor::update
