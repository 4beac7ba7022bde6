// [SECTION] Home and XDG folders
// [SECTION] Program path and portable mode
// [SECTION] Private folders
// [SECTION] Data folder and user-visible folders
#include "app/base/Folders.h"

#include "app/base/Log.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace quor {

namespace {

// [SECTION] Home and XDG folders

// An environment value that is set, not empty and an absolute path; the XDG
// rules say relative values are to be ignored.
std::optional<fs::path> absoluteEnv(const char* name) {
  const char* v = ::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

fs::path homeFolder() {
  if (auto h = absoluteEnv("HOME")) return *h;
  // No usable $HOME: ask the user database, as a login shell would have.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/')
    return fs::path(result->pw_dir);
  return {};
}

std::string readSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  char buf[4096];
  // user-dirs.dirs is a few hundred bytes; a huge file is not one.
  while (in && text.size() < (1u << 20)) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<size_t>(in.gcount()));
  }
  return text;
}

// [SECTION] Program path and portable mode

fs::path readExeLink() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      std::string target(buf.data(), static_cast<size_t>(n));
      // After the file was replaced (an update), the kernel marks the old
      // inode as deleted; the program's path is still the one without it.
      static constexpr std::string_view deleted = " (deleted)";
      if (target.size() > deleted.size() && target.ends_with(deleted)) {
        std::string plain = target.substr(0, target.size() - deleted.size());
        std::error_code ec;
        if (fs::exists(plain, ec)) return plain;
      }
      return target;
    }
    if (buf.size() >= (1u << 16)) return {};
    buf.resize(buf.size() * 2);
  }
}

fs::path userDirOrDefault(const char* key, const char* fallbackName) {
  fs::path home = homeFolder();
  if (home.empty()) return {};
  fs::path config = absoluteEnv("XDG_CONFIG_HOME").value_or(home / ".config");
  std::string text = readSmallFile(config / "user-dirs.dirs");
  if (auto dir = folders::userDirFromText(text, key, home)) return *dir;
  return home / fallbackName;
}

// [SECTION] Private folders

// Whether `dir` is a real folder (not a link) owned by this user; a mode
// open to others is tightened to 0700. Opening it without following links
// checks the very entry that will be used.
bool ownPrivateFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

// Falls back to a fresh folder of our own when the usual per-user name in the
// temporary folder is taken by someone else. Kept for the run, so that every
// caller of dataDir sees the same folder, unless it has gone meanwhile.
fs::path uniqueTempFolder(const fs::path& tempRoot, std::string_view name) {
  static std::mutex mutex;
  static fs::path chosen;
  std::lock_guard lock(mutex);
  if (!chosen.empty() && chosen.parent_path() == tempRoot && ownPrivateFolder(chosen)) return chosen;
  std::string pattern = (tempRoot / (std::string(name) + "-" + std::to_string(::geteuid()) + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  chosen = ::mkdtemp(buf.data()) ? fs::path(buf.data()) : fs::path();
  if (!chosen.empty()) logWarn("Der übliche Datenordner im temporären Ordner gehört nicht uns, nutze {}", chosen.string());
  return chosen;
}

}  // namespace

// [SECTION] Folders with their inputs given

namespace folders {

bool hasPortableMarker(const fs::path& folder) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(folder / "portable.txt", ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

std::optional<fs::path> userDirFromText(std::string_view text, std::string_view key, const fs::path& home) {
  std::optional<fs::path> found;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    size_t i = 0;
    auto skipBlanks = [&] {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    skipBlanks();
    if (line.substr(i, key.size()) != key) continue;
    i += key.size();
    skipBlanks();
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    skipBlanks();
    if (i >= line.size() || line[i] != '"') continue;
    ++i;

    bool relative = false;
    if (line.substr(i, 5) == "$HOME") {
      i += 5;
      if (i < line.size() && line[i] != '/' && line[i] != '"') continue;  // $HOMEX is no variable of ours
      relative = true;
    } else if (i >= line.size() || line[i] != '/') {
      continue;  // neither "$HOME/..." nor an absolute path
    }

    std::string value;
    bool closed = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (c == '"') {
        closed = true;
        break;
      } else {
        value.push_back(c);
      }
    }
    if (!closed) continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();

    if (relative) {
      if (home.empty()) continue;
      // "$HOME/" alone (or "$HOME") names the home folder itself.
      std::string_view rest = value;
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      found = rest.empty() ? home : home / fs::path(std::string(rest));
    } else {
      found = fs::path(value);
    }
    // The last assignment counts, as when the file is sourced by a shell.
  }
  return found;
}

bool createPrivateDirectories(const fs::path& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) createPrivateDirectories(parent);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return fs::is_directory(dir, ec);
}

fs::path privateFolderIn(const fs::path& tempRoot, std::string_view name) {
  if (tempRoot.empty()) return {};
  fs::path dir = tempRoot / (std::string(name) + "-" + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Whether just made or already there: it must be a real folder that is ours.
  return ownPrivateFolder(dir) ? dir : fs::path();
}

fs::path dataDirFor(bool portable, const fs::path& programFolder, const fs::path& roamingAppData) {
  fs::path dir;
  if (portable) {
    dir = programFolder / "data";
  } else if (!roamingAppData.empty()) {
    dir = roamingAppData / "Quorvant";
  } else {
    // No home folder at all: a folder of this user's own in the temporary
    // folder, never a shared name that another user could have prepared.
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec || tmp.empty()) tmp = "/tmp";
    dir = privateFolderIn(tmp, "Quorvant");
    if (dir.empty()) {
      fs::path own = uniqueTempFolder(tmp, "Quorvant");
      // Without even that, the temporary folder is unusable and any name fails alike.
      dir = own.empty() ? tmp / ("Quorvant-" + std::to_string(::geteuid())) : own;
    }
    return dir;
  }
  createPrivateDirectories(dir);
  return dir;
}

}  // namespace folders

// [SECTION] Data folder and user-visible folders

fs::path knownFolder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData: {
      if (auto d = absoluteEnv("XDG_DATA_HOME")) return *d;
      fs::path home = homeFolder();
      return home.empty() ? fs::path() : home / ".local" / "share";
    }
    case KnownFolder::Videos: return userDirOrDefault("XDG_VIDEOS_DIR", "Videos");
    case KnownFolder::Music: return userDirOrDefault("XDG_MUSIC_DIR", "Music");
    case KnownFolder::Pictures: return userDirOrDefault("XDG_PICTURES_DIR", "Pictures");
  }
  return {};
}

fs::path exePath() { return readExeLink(); }

bool isPortable() {
  static const bool portable = [] {
    fs::path exe = exePath();
    return !exe.empty() && folders::hasPortableMarker(exe.parent_path());
  }();
  return portable;
}

fs::path dataDir() {
  bool portable = isPortable();
  return folders::dataDirFor(portable, portable ? exePath().parent_path() : fs::path(),
                             portable ? fs::path() : knownFolder(KnownFolder::RoamingAppData));
}

fs::path dataDirPath() {
  if (isPortable()) return exePath().parent_path() / "data";
  const fs::path roaming = knownFolder(KnownFolder::RoamingAppData);
  return roaming.empty() ? fs::path() : roaming / "Quorvant";
}

namespace {
fs::path ensureFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}
}  // namespace

fs::path videoDir() {
  fs::path base = knownFolder(KnownFolder::Videos);
  return ensureFolder(base.empty() ? dataDir() / "Videos" : base / "Quorvant");
}

fs::path recordingsDir() {
  fs::path base = knownFolder(KnownFolder::Music);
  return ensureFolder(base.empty() ? dataDir() / "Mitschnitte" : base / "Quorvant-Mitschnitte");
}

fs::path screenshotDir() {
  fs::path base = knownFolder(KnownFolder::Pictures);
  return ensureFolder(base.empty() ? dataDir() : base / "Quorvant");
}

}  // namespace quor
