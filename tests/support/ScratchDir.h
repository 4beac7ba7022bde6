// A new private folder for a test's files, under $QUOR_TEST_ROOT when the
// test environment gives one, else under the system's temporary folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace quor::test {

// Creates "<root>/<prefix>.XXXXXX" with a unique ending; empty on failure.
// The caller removes it.
std::filesystem::path makeScratchDir(std::string_view prefix);

}  // namespace quor::test
