// The Fernsteuerung page: what it shows with the remote off and on, the
// address it pairs with (relay link cut on the page, whole in the clipboard
// and the QR text), a new key, and the wish limit; the LAN address of a
// running server inside a private network with one private interface.
#include "../light/light_peers.h"
#include "PageDriver.h"
#include "app/base/Settings.h"
#include "library/Library.h"
#include "app/base/Translation.h"
#include "remote/Relay.h"
#include "remote/RemoteControl.h"
#include "ui/UiPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quor {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Drives the remote page by itself; the actions argument is not used by this page.
test::PageDriver remotePage() {
  return test::PageDriver([](Ui& ui, UiContext& c, UiActions&) { ui.drawRemotePage(c); });
}

// Every text handed to the clipboard (the harness's text log goes there too).
std::vector<std::string> clipboard;

// The cut happens at '#': what follows becomes "…", while an address without one, such as the LAN
// address with its key in the query, stays whole. The wish limits 0, 1, 2, 3, 5 and 10 map to rows
// 0 to 5, and a value not in that list, such as 4 or -1, falls back to row 0.
TEST(RemotePage, AddressShownWishLimitRows) {
  EXPECT_EQ(shownAddress("http://192.168.1.5:8765/?k=abc"), "http://192.168.1.5:8765/?k=abc");
  EXPECT_EQ(shownAddress("https://relay.example/p#r=1&t=2#x"), "https://relay.example/p#…");
  EXPECT_EQ(shownAddress(""), "");
  const int rows[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 4}, {10, 5}, {99, 0}, {-1, 0}};
  for (const auto& r : rows) EXPECT_EQ(wishLimitRow(r[0]), r[1]) << r[0];
}

TEST(RemotePage, OffShowsOnlyTheFirstSection) {
  test::PageDriver page = remotePage();
  ASSERT_TRUE(page.h.ok());
  page.h.settings.remote_enabled = false;
  // Overlay and link are both set, so their absence from the text shows that the main switch alone
  // hides them.
  page.h.settings.remote_qr_overlay = true;
  page.h.context.relayLink = "https://relay.example/p#room";
  const std::string text = page.text();
  EXPECT_TRUE(has(text, "Fernbedienung einschalten"));
  EXPECT_FALSE(has(text, "QR-Code im Bild"));
  EXPECT_FALSE(has(text, "relay.example"));
}

TEST(RemotePage, RelayLinkIsCutOnThePageButCopiedAndEncodedWhole) {
  test::PageDriver page = remotePage();
  ASSERT_TRUE(page.h.ok());
  Settings& s = page.h.settings;
  s.remote_enabled = true;
  s.remote_internet = true;
  // The key and the four relay values start non-empty, so the button press at the end has
  // something visible to replace and clear.
  s.remote_token = "old";
  s.remote_room = "r", s.remote_app_token = "a", s.remote_phone_token = "p", s.remote_key = "k";
  const std::string link = "https://relay.quorvant.app/p/#room=r1&t=secret&k=key";
  page.h.context.relayLink = link;
  std::string text = page.text();
  EXPECT_TRUE(has(text, "https://relay.quorvant.app/p/#…"));
  // "secret" stands behind the '#', so it must not be readable on the page, while qrText has to
  // hold the full link or a phone could not pair from the code.
  EXPECT_FALSE(has(text, "secret"));
  EXPECT_EQ(page.h.ui.qrText, link);
  EXPECT_TRUE(has(text, "Verbunden: 0"));

  ImGuiIO& io = ImGui::GetIO();
  clipboard.clear();
  // ImGui takes a plain function pointer here, so the lambda cannot capture and writes to the
  // vector at namespace level. That vector outlives a single test, hence the clear() first.
  // emplace_back copies the text, because the pointer is only lent for the call.
  io.SetClipboardTextFn = [](void*, const char* t) { clipboard.emplace_back(t); };
  page.press(test::PageDriver::id("Adresse kopieren"));
  // Searches all entries instead of taking the last one, since the text log may add its own before
  // or after the link.
  EXPECT_NE(std::find(clipboard.begin(), clipboard.end(), link), clipboard.end());

  page.press(test::PageDriver::id("Neuen Schlüssel erzeugen"));
  ASSERT_EQ(s.remote_token.size(), 16u);
  // The alphabet has no i, l, o, 0 or 1, characters that are easily confused when read off a
  // screen.
  EXPECT_EQ(s.remote_token.find_first_not_of("abcdefghjkmnpqrstuvwxyz23456789"), std::string::npos);
  // The joined string is empty only if all four relay values were cleared, so a new key also drops
  // the old relay room.
  EXPECT_EQ(s.remote_room + s.remote_app_token + s.remote_phone_token + s.remote_key, "");
}

TEST(RemotePage, WishLimitOutsideTheListShowsAnyAndChoosingStores) {
  test::PageDriver page = remotePage();
  ASSERT_TRUE(page.h.ok());
  Settings& s = page.h.settings;
  s.remote_enabled = true;
  s.remote_party = true;
  // 4 is not on offer, so wishLimitRow(4) gives row 0, "Beliebig viele". Choosing "5" below must
  // store the value 5 and not its row index 4.
  s.remote_wish_limit = 4;
  EXPECT_TRUE(has(page.text(), "Beliebig viele"));
  page.choose(test::PageDriver::id("##wishlimit"), "5");
  EXPECT_EQ(s.remote_wish_limit, 5);
  // The wish limit belongs to party mode and disappears from the page with it.
  s.remote_party = false;
  EXPECT_FALSE(has(page.text(), "Wünsche je Gast"));
}

TEST(RemotePage, AServerThatDidNotStartIsReported) {
  test::PageDriver page = remotePage();
  ASSERT_TRUE(page.h.ok());
  Library library{"/nonexistent"};
  // configure() is never called, so no server runs although the setting says the remote is on. The
  // page has to report that mismatch and offer no address to copy. The library path does not exist
  // because no songs are needed.
  RemoteControl remote{library, KaraokeCheck{}};
  page.h.settings.remote_enabled = true;
  page.h.context.remote = &remote;
  const std::string text = page.text();
  EXPECT_TRUE(has(text, "Der Webserver ließ sich nicht starten (Port belegt?)."));
  EXPECT_FALSE(has(text, "Adresse kopieren"));
}

// The relay texts name the host of the endpoint in force, and the relay line
// shows the relay's state with it.
TEST(RemotePage, RelayTextsNameTheEndpointHost) {
  test::PageDriver page = remotePage();
  ASSERT_TRUE(page.h.ok());
  Library library{"/nonexistent"};
  RemoteControl remote{library, KaraokeCheck{}};
  // The relay client is built on remote, and remote on library, so this order of declaration also
  // destroys them in the right order.
  RelayClient relay{remote};
  Settings& s = page.h.settings;
  s.remote_enabled = true;
  s.remote_internet = true;
  page.h.context.remote = &remote;
  page.h.context.relay = &relay;
  // A host other than the usual one, port included: a name fixed in the texts would show up in the
  // quorvant.app check below.
  page.h.context.relayHost = "127.0.0.1:8088";
  page.h.context.relayLink = "http://127.0.0.1:8088/#r=room&t=tok&k=key";
  const std::string text = page.text();
  EXPECT_TRUE(has(text, "Auch übers Internet erreichbar (127.0.0.1:8088)")) << text;
  EXPECT_TRUE(has(text, "Ende-zu-Ende-verschlüsselt – 127.0.0.1:8088 leitet nur weiter"));
  EXPECT_TRUE(has(text, "Verbinde mit 127.0.0.1:8088 …"));
  EXPECT_FALSE(has(text, "quorvant.app"));
  EXPECT_FALSE(has(text, "Kein Relay angegeben"));
}

// While no relay is named the page says that a relay address is needed and
// that none comes with the program; the QR code keeps the LAN address.
TEST(RemotePage, WithoutARelayThePageSaysWhatIsMissing) {
  struct Case {
    int language;
    const char* label;
    const char* needed;
    const char* missing;
  };
  const Case cases[] = {
      {1, "Auch übers Internet erreichbar", "Dafür braucht Quorvant die Adresse eines Relays",
       "Kein Relay angegeben – der QR-Code zeigt die Adresse im lokalen Netz."},
      {2, "Also reachable over the internet", "For this Quorvant needs the address of a relay",
       "No relay given – the QR code shows the address on the local network."},
  };
  for (const Case& c : cases) {
    applyUiLanguage(c.language);
    test::PageDriver page = remotePage();
    ASSERT_TRUE(page.h.ok());
    page.h.settings.remote_enabled = true;
    // First pass with internet access off: the page explains that a relay is needed and names the
    // variable, but gives no warning yet. Switching it on below adds the warning, because the
    // context has no relay link.
    page.h.settings.remote_internet = false;
    std::string text = page.text();
    EXPECT_TRUE(has(text, c.label)) << text;
    EXPECT_TRUE(has(text, c.needed));
    EXPECT_TRUE(has(text, "QUORVANT_RELAY_URL"));
    EXPECT_FALSE(has(text, c.missing));
    page.h.settings.remote_internet = true;
    text = page.text();
    EXPECT_TRUE(has(text, c.missing)) << text;
    EXPECT_FALSE(has(text, "(relay"));
  }
  applyUiLanguage(1);
}

// [Private network with one private address]

TEST(RemotePageNamespace, LanAddressTestsPassInAPrivateNetwork) {
  // The child process started below runs the same binary, so this check keeps the test from
  // starting itself again.
  if (test::insideLanNamespace()) GTEST_SKIP() << "already inside";
  // A trial run: unshare fails where user or network namespaces are not permitted, and the test is
  // then skipped instead of failing.
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private network namespace here";
  char self[4096] = {};
  // readlink does not terminate the string; the zeroed buffer and the size less one guarantee a
  // final zero.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // Inside the namespace the process counts as root and may create interfaces. Both ends of the
  // veth pair are brought up, since one end has no carrier while the other is down. The steps are
  // chained with &&, so the first failure decides the exit code, and exec passes on the exit code
  // of the inner test run.
  const std::string cmd =
      "unshare -rn sh -c 'ip link set lo up && ip link add q0 type veth peer name q1 && "
      "ip addr add 192.168.77.5/24 dev q0 && ip link set q0 up && ip link set q1 up && "
      "QUOR_LAN_NETNS=1 exec \"" + std::string(self) + "\" --gtest_filter=RemotePageLan.*'";
  const int rc = std::system(cmd.c_str());
  // ip exits with 2 when the kernel refuses a request, whereas failed tests exit with 1, so a
  // missing veth driver is told apart from a real failure.
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 2) GTEST_SKIP() << "no veth pair here";
  // WEXITSTATUS only means something after a normal exit, so a child killed by a signal fails
  // here.
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
}

TEST(RemotePageLan, RunningServerPairsWithTheWholeLanAddress) {
  if (!test::insideLanNamespace()) GTEST_SKIP() << "runs inside RemotePageNamespace";
  test::PageDriver page = remotePage();
  ASSERT_TRUE(page.h.ok());
  Library library{"/nonexistent"};
  RemoteControl remote{library, KaraokeCheck{}};
  // Port and key passed here must reappear in the address below, joined with the interface's
  // 192.168.77.5.
  remote.configure(true, false, 18765, "abcdefghjkmnpqrs", false, true, true, true);
  ASSERT_TRUE(remote.serverRunning());
  page.h.settings.remote_enabled = true;
  page.h.context.remote = &remote;
  const std::string address = "http://192.168.77.5:18765/?k=abcdefghjkmnpqrs";
  const std::string text = page.text();
  EXPECT_TRUE(has(text, address));
  // The address contains no '#', so page and QR code show the same text.
  EXPECT_EQ(page.h.ui.qrText, address);
  EXPECT_TRUE(has(text, "Handy und PC müssen im selben Netz sein."));
  EXPECT_FALSE(has(text, "Kein lokales Netz gefunden"));
  // What holds on Linux: no prompt, a firewall must let the port through.
  EXPECT_TRUE(has(text, "Linux fragt nicht nach einer Freigabe")) << text;
  EXPECT_TRUE(has(text, "(TCP 18765)"));
  EXPECT_FALSE(has(text, "Windows"));
}

}  // namespace
}  // namespace quor
