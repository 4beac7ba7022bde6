/*
 * Passes https links to xdg-open as one separate argument and has the opener reaped in the
 * background, so openUrl returns without waiting for it.
 */
#include "platform/open_url.h"

#include "app/base/Log.h"
#include "platform/process_spawn.h"

namespace quor {

bool isOpenableUrl(std::string_view url) { return url.size() >= 8 && url.substr(0, 8) == "https://"; }

bool openUrl(std::string_view url) {
  if (!isOpenableUrl(url)) {
    logWarn("URL abgelehnt (nur https erlaubt)");
    return false;
  }
  const int pid = spawnProcess({"xdg-open", std::string(url)});
  if (pid < 0) return false;
  reapInBackground(pid);
  return true;
}

}  // namespace quor
