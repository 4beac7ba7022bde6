// Helpers shared by the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/base/Settings.h"

namespace quor::test {

// Reports every field in which a and b differ, by key.
inline ::testing::AssertionResult sameSettings(const Settings& a, const Settings& b) {
  std::string diff;
#define QUOR_SETTINGS_DIFF(line, type, key, def, rule) \
  if (!(a.key == b.key)) diff += " " #key;
  QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_DIFF)
#undef QUOR_SETTINGS_DIFF
  if (diff.empty() && a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fields differ:" << diff;
}

// A fresh empty folder for one test, under QUOR_TEST_ROOT when the test
// environment provides it.
inline std::filesystem::path freshTestDir(const std::string& name) {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  std::filesystem::path base = root && *root ? std::filesystem::path(root) : std::filesystem::path(::testing::TempDir());
  std::filesystem::path dir = base / ("settings-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace quor::test
