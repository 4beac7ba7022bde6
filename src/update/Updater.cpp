// The self-updater.
//
// [SECTION] Built-in values
// [SECTION] Files and downloads
// [SECTION] Check
// [SECTION] Installation and swap
// [SECTION] Restart and leftovers
#include "update/Updater.h"

#include "app/base/Log.h"
#include "http/Http.h"
#include "platform/process_spawn.h"
#include "platform/uninstall_entry.h"
#include "update/Package.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quor::update {

namespace fs = std::filesystem;

// [SECTION] Built-in values

const PublicKey kPublisherKey = {0x83, 0x6b, 0xfa, 0x19, 0xb4, 0xbe, 0x99, 0xb4, 0x3a, 0xa3, 0xfa,
                                 0xe2, 0xdc, 0xe2, 0x0d, 0xcb, 0x7a, 0x05, 0x8e, 0xca, 0x16, 0x7a,
                                 0x2a, 0x5d, 0xcd, 0x46, 0x85, 0x66, 0xda, 0xe7, 0x6e, 0x19};

namespace {

std::string manifestAddress() {
  const char* env = std::getenv("QUORVANT_UPDATE_URL");
  return env && *env ? std::string(env) : std::string(kDefaultManifestUrl);
}

bool sameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool existsNoFollow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Walks a manifest path from the program folder one component at a time
// without following a single link: a component that does not exist yet is
// fine (the install makes it a plain folder or file), a link is not, since a
// link named "data" that points elsewhere would carry the write out of the
// program folder.
bool reachableWithoutLinks(const fs::path& dir, std::string_view rel) {
  int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  size_t start = 0;
  for (;;) {
    const size_t end = rel.find('/', start);
    const bool last = end == std::string_view::npos;
    const std::string name(rel.substr(start, last ? std::string_view::npos : end - start));
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = errno == ENOENT;
      break;
    }
    if (last) {
      ok = S_ISREG(st.st_mode);
      break;
    }
    if (!S_ISDIR(st.st_mode)) break;
    const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) break;
    ::close(fd);
    fd = next;
    start = end + 1;
  }
  ::close(fd);
  return ok;
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

}  // namespace

// [SECTION] Files and downloads

fs::path exeDirectory(const fs::path& programPath) {
  if (programPath.empty() || !programPath.has_parent_path()) return {};
  return programPath.parent_path();
}

std::string readWholeFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool writeWholeFile(const fs::path& path, std::string_view data) {
  // A link under the new file's name must not take the bytes elsewhere.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // On disk before the swap, so that a power cut cannot leave an empty
  // program file behind the new name.
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

bool isUpdateLeftover(std::string_view name) {
  return name.ends_with(".qv-new") || name.find(".qv-old") != std::string_view::npos;
}

void removeNewFiles(const std::vector<std::pair<fs::path, fs::path>>& written) {
  for (const auto& [target, fresh] : written) ::unlink(fresh.c_str());
}

std::string download(const std::string& url, uint64_t maxBytes, std::string& out, const std::atomic<bool>& cancel,
                     const std::function<void(size_t)>& progress, int32_t totalSeconds) {
  out.clear();
  http::Request request;
  request.url = url;
  request.totalTimeout = totalSeconds;
  request.headers.emplace_back("Cache-Control", "no-cache");
  int32_t status = 0;
  bool tooLarge = false;
  const std::string error = http::perform(
      request,
      [&](const http::ResponseInfo& info) {
        status = info.status;
        return status >= 200 && status <= 299;
      },
      [&](const char* data, size_t size) {
        if (out.size() + size > maxBytes) {
          tooLarge = true;
          return false;
        }
        out.append(data, size);
        if (progress) progress(size);
        return true;
      },
      cancel);
  std::string result;
  if (cancel.load()) result = "abgebrochen";
  else if (tooLarge) result = "Antwort zu groß";
  else if (!error.empty()) result = error;
  else if (status < 200 || status > 299) result = formatText("Server antwortet mit HTTP {}", status);
  if (!result.empty()) out.clear();
  return result;
}

bool verifySignatureText(std::string_view text, std::string_view message, const PublicKey& key) {
  // Line ends and blanks from an editor or a web server are trimmed; a tab
  // is not, it has no business in a signature file.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  const std::optional<std::string> sig = hexDecode(text);
  if (!sig || sig->size() != crypto_sign_BYTES) return false;
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.data()) == 0;
}

// [SECTION] Check

Updater::Updater(const PublicKey& publicKey, fs::path programPath)
    : manifestUrl(manifestAddress()), exePath_(std::move(programPath)), publicKey_(publicKey) {}

Updater::~Updater() {
  cancel.store(true);
  if (worker.joinable()) {
    worker.request_stop();
    worker.join();
  }
}

fs::path Updater::programFolder() const { return exeDirectory(exePath_); }

UpdateStatus Updater::status() const {
  std::lock_guard lock(mutex);
  return status_;
}

void Updater::startWorker(std::function<void()> work) {
  // The state machine lets no second worker start while one is active, so
  // this join waits at most for a worker that is just returning.
  if (worker.joinable()) worker.join();
  // A cancelled installation's flag must not end the next piece of work.
  cancel.store(false);
  worker = std::jthread([work = std::move(work)](std::stop_token) { work(); });
}

void Updater::check(bool manualCheck) {
  {
    std::lock_guard lock(mutex);
    const UpdateState now = status_.state;
    if (now == UpdateState::Checking || now == UpdateState::Installing || now == UpdateState::Installed) return;
    status_.state = UpdateState::Checking;
    status_.manual = manualCheck;
    status_.message.clear();
  }
  startWorker([this] { runCheck(); });
}

void Updater::setError(const std::string& text, bool failedInstall) {
  logWarn("Update: {}", text);
  std::lock_guard lock(mutex);
  status_.state = UpdateState::Error;
  status_.installFailed = failedInstall;
  status_.message = text;
}

bool Updater::selfInstallPossible() const {
  const fs::path dir = programFolder();
  if (dir.empty()) return false;
  if (!sameFile(exePath_, dir / kProgramFileName)) return false;
  const fs::path probe = dir / ".qv-write-test";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

void Updater::runCheck() {
  std::string bytes;
  std::string error = download(manifestUrl, kMaxManifestBytes, bytes, cancel, {}, kCheckDeadlineSeconds);
  if (!error.empty()) return setError(formatText("Manifest nicht erreichbar: {}", error), false);
  std::string signature;
  error = download(manifestUrl + ".sig", kMaxSignatureBytes, signature, cancel, {}, kCheckDeadlineSeconds);
  if (!error.empty()) return setError(formatText("Signatur nicht erreichbar: {}", error), false);
  // The signature covers the raw bytes: nothing is parsed before it holds.
  if (!verifySignatureText(signature, bytes, publicKey_)) return setError("Signatur des Manifests ist ungültig", false);
  std::string parseMessage;
  std::optional<Manifest> parsed = parseManifest(bytes, parseMessage);
  if (!parsed) return setError(formatText("Manifest unbrauchbar: {}", parseMessage), false);

  const VersionNumber offered = parseVersion(parsed->version);
  const Platform* platform = findPlatform(*parsed, kPlatformName);
  const bool newer = offered.valid && compareVersions(offered, parseVersion(kRunningVersion)) > 0 && platform &&
                     !platform->files.empty();
  bool selfInstall = false;
  std::string page;
  if (newer) {
    if (platform->download.starts_with("https://")) page = platform->download;
    else if (parsed->page.starts_with("https://")) page = parsed->page;
    else page = kDefaultReleasePage;
    selfInstall = selfInstallPossible();
    logInfo("Update: Version {} verfügbar{}", parsed->version, selfInstall ? "" : " (nur manuell installierbar)");
  }
  std::lock_guard lock(mutex);
  status_.state = newer ? UpdateState::Available : UpdateState::UpToDate;
  status_.canSelfInstall = newer && selfInstall;
  status_.installFailed = false;
  status_.version = newer ? parsed->version : std::string();
  status_.date = newer ? parsed->date : std::string();
  status_.changelog = newer ? parsed->changelog : std::string();
  status_.pageUrl = page;
  status_.totalBytes = 0;
  status_.doneBytes = 0;
  status_.message.clear();
  manifest = std::move(parsed);
}

// [SECTION] Installation and swap

void Updater::cancelInstall() {
  std::lock_guard lock(mutex);
  if (status_.state == UpdateState::Installing) cancel.store(true);
}

void Updater::install() {
  InstallThreadArgs args;
  {
    std::lock_guard lock(mutex);
    if (status_.state != UpdateState::Available || !status_.canSelfInstall || !manifest) return;
    args.updater = this;
    args.manifest = *manifest;
    status_.state = UpdateState::Installing;
    status_.installFailed = false;
    status_.totalBytes = 0;
    status_.doneBytes = 0;
    status_.message.clear();
  }
  startWorker([this, args = std::move(args)]() mutable { runInstall(std::move(args)); });
}

void Updater::runInstall(InstallThreadArgs args) {
  const Manifest& m = args.manifest;
  const Platform* platform = findPlatform(m, kPlatformName);
  const fs::path dir = programFolder();
  if (!platform || dir.empty()) return setError("keine Dateien für diese Plattform", true);
  // Nothing is fetched or written while one path would leave the folder.
  for (const FileEntry& entry : platform->files) {
    if (!reachableWithoutLinks(dir, entry.path)) return setError(entry.path + ": unzulässiger Dateipfad", true);
  }

  const std::vector<UpdateAction> plan =
      planUpdate(*platform, [&](const std::string& rel) { return sha512FileHex(dir / rel); });
  {
    std::lock_guard lock(mutex);
    status_.totalBytes = 0;
    for (const UpdateAction& a : plan) status_.totalBytes += a.bytes;
  }
  const auto progress = [this](size_t n) {
    std::lock_guard lock(mutex);
    status_.doneBytes += n;
  };

  // 1. Fetch and verify every file, written beside its target.
  std::vector<std::pair<fs::path, fs::path>> written;
  for (const UpdateAction& step : plan) {
    const FileEntry& entry = *step.file;
    const fs::path target = dir / entry.path;
    std::string data;
    bool ready = false;
    std::string error;
    if (step.usePatch) {
      const std::string installed = readWholeFile(target);
      std::string patch;
      error = download(resolveUrl(manifestUrl, step.url), step.bytes, patch, cancel, progress);
      if (error.empty()) error = unpack(patch, installed, data);
      if (error.empty() && sha512Hex(data) != entry.sha512) error = "Prüfsumme nach dem Patch stimmt nicht";
      if (error.empty()) {
        ready = true;
      } else {
        logWarn("Update: Patch für {} unbrauchbar ({}), lade die ganze Datei", entry.path, error);
        std::lock_guard lock(mutex);
        status_.totalBytes += entry.packed;
        error.clear();
        data.clear();
      }
    }
    if (!ready && !cancel.load()) {
      std::string package;
      error = download(resolveUrl(manifestUrl, entry.url), entry.packed, package, cancel, progress);
      if (error.empty()) error = unpack(package, {}, data);
      if (error.empty() && (data.size() != entry.size || sha512Hex(data) != entry.sha512))
        error = "Prüfsumme stimmt nicht";
    }
    if (cancel.load()) error = "abgebrochen";
    if (!error.empty()) {
      removeNewFiles(written);
      return setError(formatText("{}: {}", entry.path, error), true);
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const fs::path fresh = withSuffix(target, ".qv-new");
    if (!writeWholeFile(fresh, data)) {
      removeNewFiles(written);
      ::unlink(fresh.c_str());
      return setError(formatText("kann nicht schreiben: {}", fresh.string()), true);
    }
    if (entry.exec) ::chmod(fresh.c_str(), 0755);
    written.emplace_back(target, fresh);
  }

  // 2. Swap. The backup is a hard link to the target, and the new file is
  // renamed over the target in one step, so no target is ever missing, not
  // even when the process dies in between. Where links are not possible the
  // target is renamed to the backup first.
  std::vector<std::pair<fs::path, fs::path>> done;
  std::string error;
  for (const auto& [target, fresh] : written) {
    fs::path backup;
    bool linked = false;
    if (existsNoFollow(target)) {
      for (int i = 0; i <= 9; ++i) {
        const fs::path candidate = withSuffix(target, i == 0 ? std::string(".qv-old") : ".qv-old" + std::to_string(i));
        ::unlink(candidate.c_str());
        backup = candidate;
        if (!existsNoFollow(candidate)) break;
      }
      if (::link(target.c_str(), backup.c_str()) == 0) {
        linked = true;
      } else if (::rename(target.c_str(), backup.c_str()) != 0) {
        error = formatText("kann {} nicht ersetzen: {}", target.filename().string(), std::strerror(errno));
        break;
      }
      if (swapHook_) swapHook_(target, 0);
    }
    if (::rename(fresh.c_str(), target.c_str()) != 0) {
      if (!backup.empty()) {
        if (linked) ::unlink(backup.c_str());
        else ::rename(backup.c_str(), target.c_str());
      }
      error = formatText("kann {} nicht ablegen", target.filename().string());
      break;
    }
    if (swapHook_) swapHook_(target, 1);
    done.emplace_back(target, backup);
  }
  if (!error.empty()) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      // Renaming the backup over the target replaces it in one step.
      if (!it->second.empty()) ::rename(it->second.c_str(), it->first.c_str());
      else ::unlink(it->first.c_str());
    }
    removeNewFiles(written);
    return setError(error, true);
  }

  for (const auto& [target, backup] : done) {
    if (!backup.empty()) ::unlink(backup.c_str());
  }
  if (!folders::hasPortableMarker(dir)) setUninstallDisplayVersion(uninstallEntryPath(), dir, m.version);
  logInfo("Update auf {} installiert ({} Dateien)", m.version, done.size());
  std::lock_guard lock(mutex);
  status_.state = UpdateState::Installed;
}

// [SECTION] Restart and leftovers

int restartProgramIn(const fs::path& folder) {
  const fs::path program = folder / kProgramFileName;
  int error = 0;
  const int pid = spawnInFolder(program.string(), {"--after-update"}, folder.string(), error);
  if (pid < 0) logWarn("Neustart nach dem Update fehlgeschlagen (Fehler {})", error);
  return pid;
}

bool restartAfterUpdate() {
  const fs::path dir = exeDirectory();
  if (dir.empty()) return false;
  return restartProgramIn(dir) > 0;
}

void removeUpdateLeftoversIn(const fs::path& folder) {
  if (folder.empty()) return;
  std::vector<fs::path> found;
  std::error_code ec;
  // The iterator does not descend into linked folders by default.
  fs::recursive_directory_iterator it(folder, ec), end;
  while (!ec && it != end) {
    const fs::directory_entry& e = *it;
    std::error_code typeEc;
    if (e.is_regular_file(typeEc) && !e.is_symlink(typeEc) && isUpdateLeftover(e.path().filename().string()))
      found.push_back(e.path());
    it.increment(ec);
  }
  std::sort(found.begin(), found.end());
  // Backups whose file is gone (a swap interrupted between its two renames)
  // are the only copy: they go back first, and only the rest is deleted.
  for (const fs::path& p : found) {
    const std::string name = p.filename().string();
    const size_t old = name.find(".qv-old");
    if (old == std::string::npos || old == 0) continue;
    const fs::path target = p.parent_path() / name.substr(0, old);
    if (!existsNoFollow(target) && ::rename(p.c_str(), target.c_str()) == 0)
      logInfo("Update-Rest zurückgelegt: {}", name);
  }
  for (const fs::path& p : found) {
    if (!existsNoFollow(p)) continue;
    if (::unlink(p.c_str()) == 0) logInfo("Update-Rest entfernt: {}", p.filename().string());
  }
}

void removeUpdateLeftovers() { removeUpdateLeftoversIn(exeDirectory()); }

}  // namespace quor::update
