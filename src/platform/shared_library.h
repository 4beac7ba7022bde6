// Shared libraries opened at run time instead of linked, so that a start
// which never needs them does not map them (see ffmpeg_library.h and
// curl_library.h). Opened with RTLD_NOW | RTLD_LOCAL: every symbol is bound
// at once, so a missing one shows at the open, and none of them enters the
// global namespace, where another library could bind to it by chance.
#pragma once

#include <string>

namespace quor {

// The library, or null with the loader's reason in `why`.
void* openSharedLibrary(const char* soname, std::string& why);

// The symbol `name` of `handle`, or null with the reason in `why`.
void* findSharedSymbol(void* handle, const char* name, std::string& why);

// The function `name` into its typed slot; false (reason in `why`) when the
// library lacks it.
template <typename Function>
bool bindSharedFunction(void* handle, const char* name, Function& slot, std::string& why) {
  slot = reinterpret_cast<Function>(findSharedSymbol(handle, name, why));
  return slot != nullptr;
}

}  // namespace quor
