/*
 * Reads and rewrites a desktop entry as plain text, line by line. The version update loads the
 * whole file, takes the install folder from the Exec line, and goes on only if that folder is the
 * running program's own. It then builds the new text in memory and replaces the file in one step.
 * Both the lookup and the rewrite track whether the current line lies in the main group, so equal
 * keys in other groups are ignored.
 */
#include "platform/uninstall_entry.h"

#include "app/base/FileWrite.h"
#include "app/base/Folders.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace quor {

namespace {

// The returned views point into the given text, which must outlive them. A final newline adds no
// empty last line: "a\nb\n" gives "a" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool isGroupHeader(std::string_view line) { return !line.empty() && line.front() == '['; }

constexpr std::string_view kMainGroup = "[Desktop Entry]";

// The value of `key` in the main group; nothing when absent.
bool mainGroupValue(std::string_view text, std::string_view key, std::string& value) {
  bool inMain = false;
  for (std::string_view line : splitLines(text)) {
    if (isGroupHeader(line)) {
      // Another header ends the main group, so an Exec line of a desktop action is not taken for
      // the program's.
      inMain = line == kMainGroup;
      continue;
    }
    if (!inMain || line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view k = line.substr(0, eq);
    while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
    if (k != key) continue;
    std::string_view v = line.substr(eq + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    value = std::string(v);
    return true;
  }
  return false;
}

}  // namespace

std::filesystem::path uninstallEntryPath() {
  const std::filesystem::path base = knownFolder(KnownFolder::RoamingAppData);
  return base.empty() ? base : base / "applications" / "quorvant.desktop";
}

std::filesystem::path installLocationFromEntry(std::string_view entryText) {
  std::string exec;
  if (!mainGroupValue(entryText, "Exec", exec)) return {};
  std::string program;
  if (!exec.empty() && exec.front() == '"') {
    // A quoted program: backslash escapes the next character.
    size_t i = 1;
    for (; i < exec.size() && exec[i] != '"'; ++i) {
      // Skipping the backslash takes the next character literally, so an escaped quote does not
      // end the program name.
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      program += exec[i];
    }
    // Without a closing quote the program name is incomplete, so no folder is returned.
    if (i >= exec.size()) return {};
  } else {
    // Without a space, find gives npos and substr takes the whole value. "/opt/q/run %U" gives
    // "/opt/q/run", hence the folder "/opt/q".
    program = exec.substr(0, exec.find(' '));
  }
  const std::filesystem::path p(program);
  if (!p.is_absolute() || !p.has_parent_path()) return {};
  return p.parent_path();
}

std::string entryWithVersion(std::string_view entryText, std::string_view version) {
  const std::string line = "X-Quorvant-Version=" + std::string(version);
  std::string out;
  bool inMain = false;
  bool written = false;
  for (std::string_view l : splitLines(entryText)) {
    if (isGroupHeader(l)) {
      // The main group ends here without a version line, so it is added before the next header;
      // after it, the key would belong to the other group.
      if (inMain && !written) {
        out += line + "\n";
        written = true;
      }
      inMain = l == kMainGroup;
    } else if (inMain && !written) {
      const size_t eq = l.find('=');
      std::string_view k = l.substr(0, eq == std::string_view::npos ? l.size() : eq);
      while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
      if (eq != std::string_view::npos && k == "X-Quorvant-Version") {
        out += line + "\n";
        written = true;
        // Skips the copy below, so the new line replaces the old one.
        continue;
      }
    }
    // Each copied line ends in a plain newline, so CRLF input comes out with LF.
    out += std::string(l) + "\n";
  }
  if (!written) out += line + "\n";
  return out;
}

void setUninstallDisplayVersion(const std::filesystem::path& entryPath, const std::filesystem::path& programFolder,
                                std::string_view version) {
  std::ifstream in(entryPath, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string entry = text.str();
  const std::filesystem::path location = installLocationFromEntry(entry);
  if (location.empty()) return;
  struct stat a {}, b {};
  if (::stat(location.c_str(), &a) != 0 || ::stat(programFolder.c_str(), &b) != 0) return;
  // stat follows symbolic links, so two different spellings of one folder still match.
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return;
  replaceFileContents(entryPath, entryWithVersion(entry, version), 0644);
}

}  // namespace quor
