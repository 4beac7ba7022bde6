#include "ScratchDir.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace quor::test {

std::filesystem::path makeScratchDir(std::string_view prefix) {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  std::filesystem::path base = root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  std::string pattern = (base / (std::string(prefix) + ".XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace quor::test
