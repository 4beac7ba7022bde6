// Program entry: command line, single instance, then the application object.
#include "app/App.h"
#include "app/base/Folders.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "app/StartOptions.h"
#include "platform/instance_lock.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// A second start says on the terminal what became of it: handed to the
// running instance, what that one does not take and how to give it, or that
// a benchmark holds the instance and takes nothing.
void reportSecondStart(const quor::InstanceLock& lock, const quor::StartOptions& options) {
  const std::string& busy = lock.otherBusyWith();
  if (busy == "benchmark") {
    quor::logWarn("Zweiter Start: Quorvant misst gerade die GPU-Zeit jedes Modus (--benchmark) und nimmt bis zum Ende "
                  "der Messung nichts an – bitte danach noch einmal starten");
    return;
  }
  if (!busy.empty()) {
    quor::logWarn("Zweiter Start: Quorvant ist beschäftigt ({}) und nimmt nichts an – bitte danach noch einmal starten",
                  busy);
    return;
  }
  if (!lock.handedOver()) {
    quor::logWarn("Zweiter Start: das laufende Quorvant ist nicht erreichbar – nichts übergeben");
    return;
  }
  const std::vector<std::string> handed = quor::optionsHandedOver(options);
  if (handed.empty()) quor::logInfo("Zweiter Start: Quorvant läuft schon, sein Fenster kommt nach vorn");
  else quor::logInfo("Zweiter Start: an das laufende Quorvant übergeben: {}", quor::joinTexts(handed, ", "));
  const std::vector<std::string> left = quor::optionsNotHandedOver(options);
  if (!left.empty())
    quor::logWarn("Zweiter Start: nicht übernommen: {} – diese Optionen wirken nur beim Start: Quorvant beenden und "
                  "mit ihnen neu starten (oder sie im laufenden Fenster einstellen)",
                  quor::joinTexts(left, ", "));
}

}  // namespace

int main(int argc, char** argv) {
  // The terminal and the log speak the interface language from their first
  // line on (the usage text too), before the application reads its
  // settings: it is chosen as the start chooses it (the option, the settings
  // file, the environment), so the application's own choice later is the
  // same. Nothing is created for that: the data folder is only named.
  {
    const std::filesystem::path data = quor::dataDirPath();
    quor::applyUiLanguage(quor::usageLanguage(argc, argv, data.empty() ? data : data / "settings.ini"));
  }
  quor::StartOptions options;
  std::string refused;
  if (!quor::parseCommandLine(argc, argv, options, &refused)) {
    // What was wrong comes first, before the usage text that follows it.
    if (!refused.empty()) std::fprintf(stderr, "%s\n", quor::trMessage(refused).c_str());
    std::fputs(quor::usageText().c_str(), stdout);
    std::fputs("\n", stdout);
    return 2;
  }
  // A closed peer must give an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Timed runs and exports may run beside the user's instance. The lock stays
  // held until the process ends.
  quor::InstanceLock lock;
  if (!options.skipsInstanceCheck()) {
    // A second start hands its --play files and --music-folder folders to
    // the running instance.
    lock = quor::InstanceLock::acquire(quor::instanceLockDir(quor::dataDir()), options.afterUpdate ? 20.0 : 0.0,
                                       options.playPaths, options.musicFolders);
    if (lock.state() == quor::InstanceLock::State::OtherRunning) {
      reportSecondStart(lock, options);
      return 0;
    }
    if (options.benchmark) lock.markBusy("benchmark");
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
