// The file dialog through a stand-in desktop portal on the test's session
// bus: what the program asks for and how it reads the answer.
#include "platform/file_dialog.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScopedEnv.h"

using namespace quor;

namespace {

// Two extensions are enough to tell a sent filter list from a missing one; the folder and save
// dialogs are handed the same list.
const std::vector<std::string> kAudio{".mp3", ".flac"};

// Owns org.freedesktop.portal.Desktop and answers every file chooser call
// with `response` and `uris` on the request path the caller named.
class StandInPortal {
 public:
  // The steps stop at the first that fails, leaving ok_ false and thread_ not started. The
  // destructor copes with that half-built state, so a test has to check ok() before it relies on
  // the portal.
  StandInPortal(uint32_t response, std::vector<std::string> uris) : response_(response), uris_(std::move(uris)) {
    if (sd_bus_open_user(&bus_) < 0) return;
    // Static because sd-bus keeps a pointer to the table instead of copying it.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", &StandInPortal::onCall, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", &StandInPortal::onCall, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.FileChooser", vtable, this) < 0)
      return;
    // Requested after the object is in place, so a client that sees the name also finds the
    // methods. With flags 0 the request fails while another connection owns the name, so two
    // portals cannot answer on one bus at once.
    if (sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) return;
    ok_ = true;
    // From here until the destructor's join, bus_ is used by this thread alone; an sd_bus
    // connection must not be used from two threads at once.
    thread_ = std::thread([this] {
      while (!stop_) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) break;
        // Zero means nothing was pending. The wait is capped at 100000 µs, so a set stop_ is
        // noticed within about 0.1 s.
        if (r == 0) sd_bus_wait(bus_, 100000);
      }
    });
  }
  ~StandInPortal() {
    stop_ = true;
    // Joined before the bus is closed, since the loop may still be inside a bus call.
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  bool ok() const { return ok_; }

  struct Call {
    std::string method, parent, token, currentName;
    bool multiple = false, directory = false;
    int filters = -1;  // -1: none sent
  };
  std::vector<Call> calls() {
    // calls_ grows on the bus thread, so the test gets a copy taken under the lock.
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static int onCall(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<StandInPortal*>(data);
    Call call;
    call.method = sd_bus_message_get_member(m);
    const char *parent = nullptr, *title = nullptr;
    sd_bus_message_read(m, "ss", &parent, &title);
    call.parent = parent ? parent : "";
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      const std::string k = key ? key : "";
      if (k == "handle_token" || k == "current_name") {
        const char* v = nullptr;
        sd_bus_message_read(m, "v", "s", &v);
        (k == "handle_token" ? call.token : call.currentName) = v ? v : "";
      } else if (k == "multiple" || k == "directory") {
        // sd-bus stores a "b" value through an int pointer; a bool here would be overrun.
        int v = 0;
        sd_bus_message_read(m, "v", "b", &v);
        (k == "multiple" ? call.multiple : call.directory) = v != 0;
      } else if (k == "filters") {
        sd_bus_message_enter_container(m, 'v', "a(sa(us))");
        sd_bus_message_enter_container(m, 'a', "(sa(us))");
        // An empty filter list thus counts as 0 and stays distinct from -1.
        call.filters = 0;
        while (sd_bus_message_skip(m, "(sa(us))") > 0) ++call.filters;
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
      } else {
        // Leaving a dict entry fails while its value is unread, so options of no interest are
        // skipped explicitly.
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    // The unique name ":1.42" loses its colon and becomes "1_42"; with token "t" the handle ends
    // in "/request/1_42/t". A caller can work out the same path from its own name and token.
    std::string sender = sd_bus_message_get_sender(m) + 1;
    for (char& c : sender)
      if (c == '.') c = '_';
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.token;
    {
      // Recorded before the reply leaves, so a caller that has its answer finds the call in
      // calls().
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(call);
    }
    sd_bus_reply_method_return(m, "o", handle.c_str());
    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(self->bus_, &signal, handle.c_str(), "org.freedesktop.portal.Request", "Response");
    sd_bus_message_append(signal, "u", self->response_);
    // The signal's body is "ua{sv}" with one entry, "uris", holding a variant of type "as". The
    // four closes below undo string array, variant, entry and dictionary in that order.
    sd_bus_message_open_container(signal, 'a', "{sv}");
    sd_bus_message_open_container(signal, 'e', "sv");
    sd_bus_message_append(signal, "s", "uris");
    sd_bus_message_open_container(signal, 'v', "as");
    sd_bus_message_open_container(signal, 'a', "s");
    for (const std::string& u : self->uris_) sd_bus_message_append(signal, "s", u.c_str());
    sd_bus_message_close_container(signal);
    sd_bus_message_close_container(signal);
    sd_bus_message_close_container(signal);
    sd_bus_message_close_container(signal);
    sd_bus_send(self->bus_, signal, nullptr);
    sd_bus_message_unref(signal);
    return 1;
  }

  sd_bus* bus_ = nullptr;
  bool ok_ = false;
  uint32_t response_;
  std::vector<std::string> uris_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace

TEST(FileDialogPortal, ARunningPortalAnswersInsteadOfTheHelpers) {
  // No helper program could answer: PATH holds none.
  quor::test::ScopedEnv path("PATH", "/nonexistent");
  // Three URIs go in and two paths come out: %20 turns into a space, %C3%A4 into the two bytes of
  // one UTF-8 letter, and the https entry is dropped because it names no local file.
  StandInPortal portal(0, {"file:///music/a%20b.mp3", "file:///music/%C3%A4.flac", "https://x/y.mp3"});
  ASSERT_TRUE(portal.ok());
  const auto paths = runFileDialog(0x3a00007, FileDialogKind::AudioFiles, kAudio);
  EXPECT_EQ(paths, (std::vector<std::filesystem::path>{"/music/a b.mp3", "/music/\xC3\xA4.flac"}));
  const auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "OpenFile");
  EXPECT_EQ(calls[0].parent, "x11:3a00007");
  EXPECT_TRUE(calls[0].multiple);
  EXPECT_FALSE(calls[0].directory);
  EXPECT_EQ(calls[0].filters, 2);
}

TEST(FileDialogPortal, FoldersSavingAndCancel) {
  quor::test::ScopedEnv path("PATH", "/nonexistent");
  {
    // Each portal lives in its own block, so its name is released before the next one asks for it.
    StandInPortal portal(0, {"file:///music/A", "file:///music/B"});
    ASSERT_TRUE(portal.ok());
    EXPECT_EQ(runFileDialog(0, FileDialogKind::Folders, kAudio),
              (std::vector<std::filesystem::path>{"/music/A", "/music/B"}));
    const auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].directory);
    EXPECT_EQ(calls[0].filters, -1);
    EXPECT_EQ(calls[0].parent, "");
  }
  {
    // The answer has no extension, so the expected path shows both the decoded space and the added
    // ".m3u".
    StandInPortal portal(0, {"file:///home/u/Meine%20Sender"});
    ASSERT_TRUE(portal.ok());
    EXPECT_EQ(runFileDialog(0, FileDialogKind::SaveStationList, kAudio),
              (std::vector<std::filesystem::path>{"/home/u/Meine Sender.m3u"}));
    const auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    EXPECT_EQ(calls[0].currentName, "Quorvant-Sender.m3u");
    EXPECT_FALSE(calls[0].multiple);
  }
  {
    // A URI comes along with the cancel, so an empty result shows that the response code decides
    // and not the list.
    StandInPortal portal(1, {"file:///music/never.mp3"});  // 1: the user cancelled
    ASSERT_TRUE(portal.ok());
    EXPECT_TRUE(runFileDialog(0, FileDialogKind::StationLists, kAudio).empty());
  }
}
