// A new private folder for a test's files, under $QUOR_TEST_ROOT when the
// test environment gives one, else under the system's temporary folder; and
// whole files read and written in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quor::test {

// Creates "<root>/<prefix>.XXXXXX" with a unique ending; empty on failure.
// The caller removes it.
std::filesystem::path makeScratchDir(std::string_view prefix);

// The file's bytes; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);
// Creates or truncates the file and writes `bytes` into it.
void writeWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quor::test
