// The self-updater: checks the signed manifest on a worker, installs the
// changed files with backups and rollback, and leaves the restart to the
// application object. The interface reads a status snapshot every frame.
#pragma once

#include "app/base/Folders.h"
#include "app/base/Version.h"
#include "update/Manifest.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quor::update {

// The version of this build.
inline constexpr const char* kRunningVersion = kProgramVersion;
inline constexpr const char* kDefaultManifestUrl = "https://update.quorvant.app/manifest.json";
inline constexpr const char* kDefaultReleasePage = "https://quorvant.app/";
inline constexpr const char* kPlatformName = "linux-x64";
inline constexpr const char* kProgramFileName = "quorvant";
inline constexpr uint64_t kMaxManifestBytes = 1048576;
inline constexpr uint64_t kMaxSignatureBytes = 1024;

using PublicKey = std::array<unsigned char, 32>;
// The publisher's Ed25519 key. Compiled in on purpose: it is the trust
// anchor, and anything that could replace it (a setting, a variable, a file
// in the data folder) would let whoever writes there install code.
extern const PublicKey kPublisherKey;

enum class UpdateState : int {
  NotChecked = 0,
  Checking = 1,
  UpToDate = 2,
  Available = 3,
  Installing = 4,
  Installed = 5,
  Error = 6,
};

struct UpdateStatus {
  UpdateState state = UpdateState::NotChecked;
  bool manual = false;
  bool canSelfInstall = false;
  bool installFailed = false;
  std::string version;
  std::string date;
  std::string changelog;
  std::string pageUrl;
  uint64_t totalBytes = 0;
  uint64_t doneBytes = 0;
  std::string message;
};

class Updater;

struct InstallThreadArgs {
  Updater* updater = nullptr;
  Manifest manifest;
};

class Updater {
 public:
  // The manifest address comes from QUORVANT_UPDATE_URL when set and not
  // empty, else the built-in one.
  explicit Updater(const PublicKey& publicKey = kPublisherKey, std::filesystem::path programPath = exePath());
  ~Updater();  // cancels a running download and joins the worker
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The manifest address in force for this run.
  const std::string& manifestUrlInUse() const { return manifestUrl; }

  // Starts a check; nothing while one runs, an install runs or one is done.
  void check(bool manual);
  // Installs the available release; nothing unless one is available and
  // this installation can replace its own files.
  void install();
  // Stops a running installation: its download ends, nothing is swapped, and
  // the state becomes an error with "abgebrochen"; nothing otherwise.
  void cancelInstall();
  UpdateStatus status() const;

  // The longest the manifest or its signature may take to arrive: a server
  // that trickles must not leave the check running for ever.
  static constexpr int32_t kCheckDeadlineSeconds = 30;

  // Called at each step of the swap with the target and the step: 0 after
  // its backup was made, 1 after the new file took its place. Lets a test
  // stop the process at a chosen point; set before install.
  using SwapHook = std::function<void(const std::filesystem::path& target, int step)>;
  void setSwapHook(SwapHook hook) { swapHook_ = std::move(hook); }

  std::filesystem::path programFolder() const;

 private:
  void startWorker(std::function<void()> work);
  void runCheck();
  void runInstall(InstallThreadArgs args);
  void setError(const std::string& text, bool installFailed);
  bool selfInstallPossible() const;

  mutable std::mutex mutex;
  UpdateStatus status_;  // under the mutex; status() hands out copies
  std::optional<Manifest> manifest;

  std::string manifestUrl;
  std::filesystem::path exePath_;
  PublicKey publicKey_;
  SwapHook swapHook_;
  std::atomic<bool> cancel{false};  // the destructor's, and a cancelled installation's
  std::jthread worker;
};

// GET with "Cache-Control: no-cache" into `out`, at most `maxBytes`;
// progress gets each chunk's size. Returns the message, empty on success.
// totalSeconds above 0 limits the whole request.
std::string download(const std::string& url, uint64_t maxBytes, std::string& out, const std::atomic<bool>& cancel,
                     const std::function<void(size_t)>& progress = {}, int32_t totalSeconds = 0);

// True when the detached signature text (hex, trailing line ends and
// blanks allowed) is a valid Ed25519 signature of `message` under `key`.
bool verifySignatureText(std::string_view signatureText, std::string_view message, const PublicKey& key);

// The program folder; empty when the program path is unknown.
std::filesystem::path exeDirectory(const std::filesystem::path& programPath = exePath());
std::string readWholeFile(const std::filesystem::path& path);
bool writeWholeFile(const std::filesystem::path& path, std::string_view data);
// Ends with ".qv-new" or contains ".qv-old".
bool isUpdateLeftover(std::string_view fileName);
void removeNewFiles(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& written);

// Starts "quorvant --after-update" from the program folder; false (logged)
// when it cannot be started.
bool restartAfterUpdate();
// The same for a given program folder; the process id, or -1.
int restartProgramIn(const std::filesystem::path& folder);

// Clears what an interrupted or finished update left in the program folder
// and its subfolders (links are not followed). A backup whose file is gone
// is put back instead of deleted, so the only copy never disappears.
void removeUpdateLeftovers();
void removeUpdateLeftoversIn(const std::filesystem::path& folder);

}  // namespace quor::update
