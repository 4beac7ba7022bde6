#include "platform/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "app/base/Log.h"

namespace quor {

namespace {

std::string notLoadable(const char* soname) {
  return formatText("Netzwerkbibliothek {} lässt sich nicht laden", soname);
}

// Looks up `name`; false (and the reason logged) when the library lacks it.
template <typename Function>
bool bind(void* handle, const char* soname, const char* name, Function& slot) {
  ::dlerror();
  slot = reinterpret_cast<Function>(::dlsym(handle, name));
  if (slot) return true;
  const char* why = ::dlerror();
  logError("Netzwerk: {} ohne {} ({})", soname, name, why ? why : "kein Symbol");
  return false;
}

}  // namespace

CurlLoad loadCurlLibrary(const char* soname) {
  CurlLoad load;
  // Local: libcurl's symbols and those of its dependencies stay out of the
  // global namespace, where another library could bind to them by chance.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    logError("Netzwerk: {} nicht geöffnet ({})", soname, why ? why : "unbekannter Grund");
    load.error = notLoadable(soname);
    return load;
  }
  CurlLibrary c;
  const bool bound = bind(handle, soname, "curl_global_init", c.global_init) &&
                     bind(handle, soname, "curl_easy_init", c.easy_init) &&
                     bind(handle, soname, "curl_easy_setopt", c.easy_setopt) &&
                     bind(handle, soname, "curl_easy_getinfo", c.easy_getinfo) &&
                     bind(handle, soname, "curl_easy_cleanup", c.easy_cleanup) &&
                     bind(handle, soname, "curl_multi_init", c.multi_init) &&
                     bind(handle, soname, "curl_multi_add_handle", c.multi_add_handle) &&
                     bind(handle, soname, "curl_multi_remove_handle", c.multi_remove_handle) &&
                     bind(handle, soname, "curl_multi_perform", c.multi_perform) &&
                     bind(handle, soname, "curl_multi_info_read", c.multi_info_read) &&
                     bind(handle, soname, "curl_multi_poll", c.multi_poll) &&
                     bind(handle, soname, "curl_multi_cleanup", c.multi_cleanup) &&
                     bind(handle, soname, "curl_slist_append", c.slist_append) &&
                     bind(handle, soname, "curl_slist_free_all", c.slist_free_all) &&
                     bind(handle, soname, "curl_url", c.url) &&
                     bind(handle, soname, "curl_url_set", c.url_set) &&
                     bind(handle, soname, "curl_url_get", c.url_get) &&
                     bind(handle, soname, "curl_url_cleanup", c.url_cleanup) &&
                     bind(handle, soname, "curl_free", c.free);
  if (!bound) {
    ::dlclose(handle);
    load.error = notLoadable(soname);
    return load;
  }
  // The library stays open for the rest of the process: libcurl is not made
  // to be unloaded once initialised.
  if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    load.error = formatText("{} (curl-Fehler {})", "Keine Internetverbindung", static_cast<int>(rc));
    return load;
  }
  load.library = c;
  return load;
}

const CurlLoad& curlLibrary() {
  static std::once_flag once;
  static CurlLoad load;
  std::call_once(once, [] { load = loadCurlLibrary(kCurlSoname); });
  return load;
}

}  // namespace quor
