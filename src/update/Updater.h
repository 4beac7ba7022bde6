// The self-updater as the application object uses it.
#pragma once

namespace quor::update {

class Updater {
 public:
  Updater();   // reads its manifest address itself
  ~Updater();  // cancels and joins its workers
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Starts a check on a worker; ignored while one runs or an install is under way.
  void check(bool manual);
};

// Deletes what a previous update left next to the program.
void removeUpdateLeftovers();

// Starts the installed program with "--after-update"; false (logged) when it cannot.
bool restartAfterUpdate();

}  // namespace quor::update
