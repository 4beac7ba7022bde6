// A scratch folder for one test: under the private test root when the test
// environment gives one, and named after the process too, so that runs of
// the same test side by side never share it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quor::test {

inline std::filesystem::path scratchDir(const std::string& name) {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  const std::filesystem::path base = root && *root ? std::filesystem::path(root) : std::filesystem::path(::testing::TempDir());
  return base / (name + "-" + std::to_string(::getpid()));
}

}  // namespace quor::test
