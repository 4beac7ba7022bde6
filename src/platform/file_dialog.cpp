// The file dialogs on Linux.
//
// [SECTION] Pure pieces: filters, argument vectors, answers
// [SECTION] Helper processes (zenity, kdialog)
// [SECTION] Desktop portal over the session bus
// [SECTION] The dialog
//
// A file name holding a line feed cannot come back from zenity or kdialog:
// both print one path a line. The portal has no such limit.
#include "platform/file_dialog.h"

#include "app/base/Translation.h"
#include "platform/process_spawn.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

// Handed to posix_spawnp, so that a helper inherits this process's environment, including the
// display and session settings it needs.
extern char** environ;

namespace quor {

// [SECTION] Pure pieces: filters, argument vectors, answers

namespace {

constexpr const char* kStationListFilter = "Senderlisten (M3U, PLS)";
constexpr const char* kDefaultListName = "Quorvant-Sender.m3u";

// The extensions bring their own dot: ".mp3" and ".flac" with ";" give "*.mp3;*.flac". No
// extensions give an empty string.
std::string joined(const std::vector<std::string>& extensions, const char* separator) {
  std::string out;
  for (const std::string& e : extensions) {
    if (!out.empty()) out += separator;
    out += "*" + e;
  }
  return out;
}

// At most "0x", 16 hex digits and the closing zero, 19 bytes, so the buffer holds any owner.
// runPortal cuts the first two characters off again to get the bare digits.
std::string windowWord(uint64_t owner) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(owner));
  return text;
}

}  // namespace

std::string audioFilterPattern(const std::vector<std::string>& audioExtensions) {
  return joined(audioExtensions, ";");
}

// Each kind that allows several choices sets the separator to a line feed, because
// splitDialogOutput cuts there; zenity's own default is '|', which would leave all paths in one
// line.
std::vector<std::string> zenityArguments(FileDialogKind kind, uint64_t owner,
                                         const std::vector<std::string>& audioExtensions) {
  std::vector<std::string> argv{"zenity", "--file-selection"};
  switch (kind) {
    case FileDialogKind::AudioFiles:
      argv.insert(argv.end(), {"--multiple", "--separator=\n", "--file-filter=Audio | " + joined(audioExtensions, " "),
                               "--file-filter=*.* | *"});
      break;
    case FileDialogKind::Folders: argv.insert(argv.end(), {"--directory", "--multiple", "--separator=\n"}); break;
    case FileDialogKind::StationLists:
      argv.insert(argv.end(), {"--multiple", "--separator=\n",
                               std::string("--file-filter=") + kStationListFilter + " | *.m3u *.m3u8 *.pls",
                               "--file-filter=*.* | *"});
      break;
    case FileDialogKind::SaveStationList:
      argv.insert(argv.end(), {"--save", "--confirm-overwrite", std::string("--filename=") + kDefaultListName,
                               "--file-filter=M3U | *.m3u"});
      break;
  }
  if (owner != 0) argv.push_back("--attach=" + windowWord(owner));
  return argv;
}

std::vector<std::string> kdialogArguments(FileDialogKind kind, uint64_t owner,
                                          const std::vector<std::string>& audioExtensions) {
  std::vector<std::string> argv{"kdialog"};
  // The options come before the dialog kind and its positional arguments. runKdialogFolders relies
  // on the program name being first when it inserts its title at index 1.
  if (owner != 0) argv.insert(argv.end(), {"--attach", windowWord(owner)});
  switch (kind) {
    case FileDialogKind::AudioFiles:
      // --separate-output prints one path a line, as splitDialogOutput expects. The "." is the
      // folder to start in, and the line feed inside the last argument parts two filters.
      argv.insert(argv.end(), {"--getopenfilename", "--multiple", "--separate-output", ".",
                               "Audio (" + joined(audioExtensions, " ") + ")\n*.* (*)"});
      break;
    case FileDialogKind::Folders:
      // kdialog picks one folder at a time: runKdialogFolders asks again.
      argv.insert(argv.end(), {"--getexistingdirectory", "."});
      break;
    case FileDialogKind::StationLists:
      argv.insert(argv.end(), {"--getopenfilename", "--multiple", "--separate-output", ".",
                               std::string(kStationListFilter) + " (*.m3u *.m3u8 *.pls)\n*.* (*)"});
      break;
    case FileDialogKind::SaveStationList:
      argv.insert(argv.end(), {"--getsavefilename", kDefaultListName, "M3U (*.m3u)"});
      break;
  }
  return argv;
}

std::vector<std::filesystem::path> splitDialogOutput(const std::string& text) {
  std::vector<std::filesystem::path> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed. Then end is the text's size and start moves one past
    // it, which ends the loop. "/a\r\n\n/b" gives "/a" and "/b".
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

std::string decodeFileUri(const std::string& uri) {
  std::string rest;
  if (uri.rfind("file:///", 0) == 0) rest = uri.substr(7);
  else if (uri.rfind("file://localhost/", 0) == 0) rest = uri.substr(16);
  else return {};
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    // A bare '?' or '#' begins a query or fragment, not part of the path. In a file name they
    // arrive as %3F and %23 and are decoded below without stopping the loop.
    if (c == '?' || c == '#') break;
    if (c != '%') {
      out += c;
      continue;
    }
    auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    // The bound covers both digits, so the low one is read only when it exists. "%C3" gives 12 and
    // 3, thus the byte 195; "%4" at the end gives -1 and refuses the whole address.
    const int hi = i + 2 < rest.size() ? hex(rest[i + 1]) : -1;
    const int lo = hi >= 0 ? hex(rest[i + 2]) : -1;
    if (hi < 0 || lo < 0) return {};  // a broken escape names no file
    const char decoded = static_cast<char>(hi * 16 + lo);
    // A zero byte would cut the path short in every system call that takes a C string.
    if (decoded == '\0') return {};
    out += decoded;
    // The two digits are skipped here, and the loop's own step passes the '%'.
    i += 2;
  }
  return out;
}

// "/m/list" becomes "/m/list.m3u", while "/m/list.pls" stays. A path ending in a slash has no file
// name and is left alone. Anything after a last dot counts as an extension, so "mix.2" stays too;
// the leading dot of ".mix" does not, and it becomes ".mix.m3u".
std::filesystem::path withListExtension(std::filesystem::path path) {
  if (!path.empty() && path.has_filename() && !path.has_extension()) path += ".m3u";
  return path;
}

// [SECTION] Helper processes (zenity, kdialog)

namespace {

// The dialog threads are detached and may still run while the process ends,
// so what they share outlives the static destructors: made once, never freed.
struct Helpers {
  // Guards pids, and also makes checking for an end, starting a helper and recording it one step
  // against endFileDialogs.
  std::mutex mutex;
  std::set<pid_t> pids;
};
Helpers& helpers() {
  static Helpers* const shared = new Helpers;
  return *shared;
}
// Raised by every end; a dialog opened before it stops (also one whose
// thread or helper was not yet running when the end came).
std::atomic<unsigned> endCount{0};
// The end count this thread's dialog was asked for at, set by runFileDialog. Being per thread, it
// lets dialogs that run side by side each compare with their own start.
thread_local unsigned startEndCount = 0;
bool endedSinceStart() { return endCount != startEndCount; }

// Runs the helper to its end; its standard output in `out`. The exit status,
// or -1 when it could not start or did not end normally.
int runHelper(const std::vector<std::string>& argv, std::string& out) {
  int fds[2];
  // Close-on-exec keeps a helper started by another thread at the same time from inheriting the
  // write end. With such a copy open, the read loop below would not see the end of the output
  // until that other helper closed too.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate on descriptor 1 does not carry close-on-exec, so the helper keeps it as its
  // standard output while the pipe's original descriptors close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Toolkit warnings of the helper are no concern of our log.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers lead into argv's strings, which stay unchanged until the spawn has returned. The
  // null entry after them ends the vector.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc;
  {
    // An end comes either before this block, and then nothing is started, or after it, and then it
    // finds the pid in the set and signals it. Without the lock a helper could start in between
    // and stay open.
    std::lock_guard lock(helpers().mutex);
    rc = endedSinceStart() ? -1 : posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    if (rc == 0) helpers().pids.insert(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Our own copy of the write end must go before reading, or read would never report the end of
  // the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    // The output is drained before waiting for the exit: a helper with more to say than the pipe
    // holds would block in its write, and waitpid would then never return.
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) out.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(helpers().mutex);
    helpers().pids.erase(pid);
  }
  // A helper ended by a signal, such as the SIGTERM of endFileDialogs, gives -1 and so counts as
  // no choice.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::filesystem::path> runHelperDialog(const std::vector<std::string>& argv) {
  std::string out;
  const int status = runHelper(argv, out);
  if (status != 0) return {};  // 1 is a cancel; anything else failed, reported the same
  return splitDialogOutput(out);
}

// kdialog has no choice of several folders: after each folder the dialog
// comes again, titled as a question, until the user cancels; what was
// chosen until then is the answer. Bounded, for a helper that answers
// without asking anyone.
std::vector<std::filesystem::path> runKdialogFolders(uint64_t owner, const std::vector<std::string>& audioExtensions) {
  constexpr size_t kMostFolders = 64;
  std::vector<std::filesystem::path> paths;
  // The end is checked before each round as well, so that a helper closed by endFileDialogs is not
  // followed by another question.
  while (paths.size() < kMostFolders && !endedSinceStart()) {
    std::vector<std::string> argv = kdialogArguments(FileDialogKind::Folders, owner, audioExtensions);
    if (!paths.empty())
      argv.insert(argv.begin() + 1,
                  {"--title", tr("Noch einen Musikordner hinzufügen? Abbrechen, wenn alle gewählt sind.")});
    std::vector<std::filesystem::path> one = runHelperDialog(argv);
    // A cancel and a failure look alike here. Either one stops the asking but keeps the folders
    // chosen before it.
    if (one.empty()) break;
    paths.insert(paths.end(), one.begin(), one.end());
  }
  return paths;
}

}  // namespace

// A caller takes this when the dialog is asked for and hands it to the longer runFileDialog on the
// dialog thread, which can then tell whether an end came in between.
unsigned fileDialogEnds() { return endCount; }

void endFileDialogs() {
  std::lock_guard lock(helpers().mutex);
  // Counted under the same lock as the spawn and before the signals, so no helper slips past both.
  // Portal dialogs have no process of ours to signal; their loop notices the changed count.
  // Nothing here waits for the dialogs to finish.
  ++endCount;
  for (pid_t pid : helpers().pids) kill(pid, SIGTERM);
}

// [SECTION] Desktop portal over the session bus

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// In microseconds, so five seconds. It bounds only the call that opens the dialog, not the time
// the user takes to choose.
constexpr uint64_t kCallTimeoutUs = 5000000;

// Closes the connection on every way out of runPortal. sd-bus accepts null here, so a failed open
// needs no case of its own.
struct BusOwner {
  sd_bus* bus = nullptr;
  ~BusOwner() { sd_bus_flush_close_unref(bus); }
};

struct PortalAnswer {
  bool done = false;
  // 0 is a choice and 1 a cancel; 2 stands for any other end and is the value until an answer has
  // been read. Only 0 yields paths.
  uint32_t response = 2;
  std::vector<std::string> uris;
};

int onResponse(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* answer = static_cast<PortalAnswer*>(data);
  // Set before the message is parsed, so that a malformed answer also ends the waiting loop in
  // runPortal. The handler runs inside sd_bus_process on the dialog thread, hence no lock.
  answer->done = true;
  if (sd_bus_message_read(m, "u", &answer->response) < 0) {
    answer->response = 2;
    return 0;
  }
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  // Entering returns 0 once the array has no more entries, which ends the loop, as a negative
  // error does.
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) break;
    if (key && std::string(key) == "uris" && sd_bus_message_enter_container(m, 'v', "as") > 0) {
      char** list = nullptr;
      // sd-bus hands over both the array and its strings, so each string is freed after copying
      // and then the array itself.
      if (sd_bus_message_read_strv(m, &list) >= 0 && list) {
        for (char** p = list; *p; ++p) {
          answer->uris.emplace_back(*p);
          free(*p);
        }
        free(list);
      }
      sd_bus_message_exit_container(m);
    } else {
      // The value of an unwanted key must still be consumed: the dictionary entry can only be left
      // once it has been read to its end.
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  return 0;
}

// Writes one filter as its name and a list of pairs, where 0 marks the text as a glob pattern. The
// first error stays in r and skips all later steps.
int appendFilter(sd_bus_message* m, const std::string& name, const std::vector<std::string>& globs) {
  int r = sd_bus_message_open_container(m, 'r', "sa(us)");
  if (r >= 0) r = sd_bus_message_append(m, "s", name.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
  for (const std::string& g : globs)
    if (r >= 0) r = sd_bus_message_append(m, "(us)", 0u, g.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int appendOptions(sd_bus_message* m, FileDialogKind kind, const std::string& token,
                  const std::vector<std::string>& audioExtensions) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
  const bool save = kind == FileDialogKind::SaveStationList;
  // sd-bus takes a boolean as an int through its variable arguments, hence the 1.
  if (!save && r >= 0) r = sd_bus_message_append(m, "{sv}", "multiple", "b", 1);
  if (kind == FileDialogKind::Folders && r >= 0) r = sd_bus_message_append(m, "{sv}", "directory", "b", 1);
  if (save && r >= 0) r = sd_bus_message_append(m, "{sv}", "current_name", "s", kDefaultListName);
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  if (kind == FileDialogKind::AudioFiles) {
    std::vector<std::string> globs;
    for (const std::string& e : audioExtensions) globs.push_back("*" + e);
    filters = {{"Audio", globs}, {"*.*", {"*"}}};
  } else if (kind == FileDialogKind::StationLists) {
    filters = {{kStationListFilter, {"*.m3u", "*.m3u8", "*.pls"}}, {"*.*", {"*"}}};
  } else if (save) {
    filters = {{"M3U", {"*.m3u"}}};
  }
  if (!filters.empty() && r >= 0) {
    // The number of filters varies, so this entry is built by hand: dictionary entry, variant,
    // array. The three closes below undo them from the inside out. Folders have no filters and
    // skip this part.
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "filters");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
    for (const auto& [name, globs] : filters)
      if (r >= 0) r = appendFilter(m, name, globs);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// Nothing when no portal runs on the session bus or it refuses the call, so
// that a helper dialog takes over; else the portal's answer. A portal that
// is merely installed is not started for a dialog: it may have no backend
// for this desktop and never answer.
std::optional<std::vector<std::filesystem::path>> runPortal(uint64_t owner, FileDialogKind kind,
                                                            const std::vector<std::string>& audioExtensions) {
  BusOwner b;
  if (sd_bus_open_user(&b.bus) < 0) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Asks the bus itself who holds the name, since a call to the portal's own name could start it.
  int r = sd_bus_call_method(b.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", &error, &reply, "s", kPortal);
  int hasOwner = 0;
  if (r >= 0) r = sd_bus_message_read(reply, "b", &hasOwner);
  sd_bus_message_unref(reply);
  reply = nullptr;
  sd_bus_error_free(&error);
  if (r < 0 || !hasOwner) return std::nullopt;

  const char* unique = nullptr;
  if (sd_bus_get_unique_name(b.bus, &unique) < 0 || !unique) return std::nullopt;
  // The request path is predicted from the bus name, in which ':' and '.' may not stand in a path.
  // With ":1.42", process 900 and the third dialog it ends in "/request/1_42/quorvant900_3".
  std::string sender = unique[0] == ':' ? unique + 1 : unique;
  for (char& c : sender)
    if (c == '.') c = '_';
  static std::atomic<unsigned> counter{0};
  const std::string token = "quorvant" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;

  // The answer may come before the call returns: listen first.
  PortalAnswer answer;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(b.bus, &slot, kPortal, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                          onResponse, &answer) < 0)
    return std::nullopt;

  const bool save = kind == FileDialogKind::SaveStationList;
  sd_bus_message* call = nullptr;
  r = sd_bus_message_new_method_call(b.bus, &call, kPortal, kPortalPath, "org.freedesktop.portal.FileChooser",
                                     save ? "SaveFile" : "OpenFile");
  // The portal wants the window in hex without "0x": owner 0x3a gives "x11:3a". An empty string
  // means no parent window.
  const std::string parent = owner != 0 ? "x11:" + windowWord(owner).substr(2) : std::string();
  if (r >= 0) r = sd_bus_message_append(call, "ss", parent.c_str(), "Quorvant");
  if (r >= 0) r = appendOptions(call, kind, token, audioExtensions);
  // This only waits for the portal to accept the request. A Response signal arriving meanwhile is
  // queued, and onResponse sees it in the loop below.
  if (r >= 0) r = sd_bus_call(b.bus, call, kCallTimeoutUs, &error, &reply);
  sd_bus_message_unref(call);
  const char* returned = nullptr;
  if (r >= 0) r = sd_bus_message_read(reply, "o", &returned);
  // The text read belongs to the reply, so it is copied before the reply is released.
  const std::string returnedHandle = r >= 0 && returned ? returned : "";
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  // No dialog was accepted, so the empty optional lets runFileDialog try a helper instead.
  if (r < 0) {
    sd_bus_slot_unref(slot);
    return std::nullopt;
  }
  if (!returnedHandle.empty() && returnedHandle != handle) {
    // An older portal picks its own request path.
    sd_bus_slot_unref(slot);
    slot = nullptr;
    handle = returnedHandle;
    // The portal has already accepted the dialog. Should listening fail now, an empty list is
    // returned rather than no value, so that no second dialog opens beside it.
    if (sd_bus_match_signal(b.bus, &slot, kPortal, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                            onResponse, &answer) < 0)
      return std::vector<std::filesystem::path>{};
  }
  while (!answer.done) {
    if (endedSinceStart()) {
      // Asks the portal to take down the dialog, which would otherwise stay on screen after this
      // thread has given up on it.
      sd_bus_call_method(b.bus, kPortal, handle.c_str(), "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                         "");
      break;
    }
    // A positive result means a message was handled and more may be queued, so the loop goes on at
    // once. On 0 it sleeps for at most half a second, which is also how soon an end is noticed.
    r = sd_bus_process(b.bus, nullptr);
    if (r < 0) break;
    if (r == 0 && sd_bus_wait(b.bus, 500000) < 0) break;
  }
  sd_bus_slot_unref(slot);
  std::vector<std::filesystem::path> paths;
  if (answer.done && answer.response == 0) {
    for (const std::string& uri : answer.uris) {
      // Addresses that decode to nothing, such as one on another host, are left out without
      // failing the rest.
      const std::string path = decodeFileUri(uri);
      if (!path.empty()) paths.emplace_back(path);
    }
  }
  return paths;
}

}  // namespace

// [SECTION] The dialog

std::vector<std::filesystem::path> runFileDialog(uint64_t owner, FileDialogKind kind,
                                                 const std::vector<std::string>& audioExtensions) {
  // Takes the count as it is now, so ends from before this call do not stop the dialog.
  return runFileDialog(owner, kind, audioExtensions, fileDialogEnds());
}

std::vector<std::filesystem::path> runFileDialog(uint64_t owner, FileDialogKind kind,
                                                 const std::vector<std::string>& audioExtensions,
                                                 unsigned endsAtOpen) {
  // Must come before any dialog starts: runPortal and runHelper both compare against it on this
  // thread.
  startEndCount = endsAtOpen;
  std::vector<std::filesystem::path> paths;
  // The test is whether the portal took the dialog, not whether it gave paths. A cancel there
  // returns an empty list and ends the chain, while no value moves on to zenity and then kdialog.
  // With none of them the result stays empty.
  if (auto portal = runPortal(owner, kind, audioExtensions)) paths = std::move(*portal);
  else if (findInPath("zenity")) paths = runHelperDialog(zenityArguments(kind, owner, audioExtensions));
  else if (findInPath("kdialog") && kind == FileDialogKind::Folders) paths = runKdialogFolders(owner, audioExtensions);
  else if (findInPath("kdialog")) paths = runHelperDialog(kdialogArguments(kind, owner, audioExtensions));
  if (kind == FileDialogKind::SaveStationList) {
    // A save has a single target, so anything past the first path is dropped before the extension
    // is added.
    if (paths.size() > 1) paths.resize(1);
    for (auto& p : paths) p = withListExtension(p);
  }
  return paths;
}

}  // namespace quor
