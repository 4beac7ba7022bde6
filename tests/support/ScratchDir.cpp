/*
 * Makes uniquely named folders with mkdtemp and reads and writes whole files in binary mode, so
 * their bytes pass through unchanged.
 */
#include "ScratchDir.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace quor::test {

std::filesystem::path makeScratchDir(std::string_view prefix) {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  std::filesystem::path base = root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  std::string pattern = (base / (std::string(prefix) + ".XXXXXX")).string();
  // mkdtemp replaces the X's inside `pattern` itself, so on success `pattern` holds the new
  // folder's path.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quor::test
