// Program entry: command line, single instance, then the application object.
#include "app/App.h"
#include "app/base/Folders.h"
#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "app/StartOptions.h"
#include "platform/instance_lock.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  quor::StartOptions options;
  std::string refused;
  if (!quor::parseCommandLine(argc, argv, options, &refused)) {
    // Nothing is created for a bad command line: the data folder is only named.
    const std::filesystem::path data = quor::dataDirPath();
    quor::applyUiLanguage(quor::usageLanguage(argc, argv, data.empty() ? data : data / "settings.ini"));
    // What was wrong comes first, before the usage text that follows it.
    if (!refused.empty()) std::fprintf(stderr, "%s\n", quor::trMessage(refused).c_str());
    std::fputs(quor::usageText().c_str(), stdout);
    std::fputs("\n", stdout);
    return 2;
  }
  // A closed peer must give an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The terminal and the log speak the interface language from their first
  // line on, before the application reads its settings: it is chosen as the
  // start chooses it (the option, the settings file, the environment), so the
  // application's own choice later is the same.
  {
    const std::filesystem::path data = quor::dataDirPath();
    quor::applyUiLanguage(quor::usageLanguage(argc, argv, data.empty() ? data : data / "settings.ini"));
  }

  // Timed runs and exports may run beside the user's instance. The lock stays
  // held until the process ends.
  quor::InstanceLock lock;
  if (!options.skipsInstanceCheck()) {
    // A second start hands its --play files to the running instance.
    lock = quor::InstanceLock::acquire(quor::instanceLockDir(quor::dataDir()), options.afterUpdate ? 20.0 : 0.0,
                                       options.playPaths);
    if (lock.state() == quor::InstanceLock::State::OtherRunning) return 0;
  }

  try {
    quor::App app(std::move(options));
    if (lock.state() == quor::InstanceLock::State::Acquired) app.setInstanceLock(&lock);
    return app.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", quor::trMessage(quor::formatText("Unerwarteter Fehler: {}", e.what())).c_str());
    return 1;
  }
}
