// The relay client against a fake relay on 127.0.0.1 (Python): its polls and
// headers, requests sealed by another implementation (@noble/ciphers under
// node) and replies opened by a third (python3-cryptography), batching,
// broken and replayed requests, odd answers and errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RemoteTestUtil.h"
#include "ScratchDir.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "http/Json.h"
#include "library/Library.h"
#include "remote/RemoteControl.h"

using namespace quor;
using namespace quor::test;
namespace fs = std::filesystem;

namespace {

// The fake relay gets these three on its command line and the client gets them in its
// configuration, so both sides must use the same constants.
constexpr const char* kRoom = "roomroomroomroom";
constexpr const char* kAppToken = "apptokenapptokenapptoken";
constexpr const char* kPhoneToken = "phonetokenphonetokenphon";
const std::atomic<bool> kNoCancel{false};

// Two lower-case digits for each byte, high half first, so 0x08 becomes 08 and a key always gives
// 64 characters.
std::string hexOf(const std::array<uint8_t, 32>& key) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t b : key) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// The result includes the surrounding quotes, so callers insert it without adding their own.
std::string jsonText(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// Each test gets its own relay process, scratch directory, library and client, so the poll log and
// the guard against replays start empty. The usual course is to seal() requests, queue() them,
// switch the client on, wait for polls or replies and then open() what came back.
class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDir("relay");
    ASSERT_FALSE(dir.empty());
    // Must come before the fork: a skipped test still runs TearDown(), which then finds relayPid
    // at -1 and has no process to end.
    if (!fs::exists(fs::path(QUOR_SOURCE_DIR) / "tests/tools/node_modules/@noble/ciphers"))
      GTEST_SKIP() << "the sealing peer is not installed (scripts/setup.sh installs it)";
    const fs::path portFile = dir / "port";
    relayPid = ::fork();
    // The child turns into the Python relay. If that fails it leaves through _exit, so it neither
    // goes on running the tests nor runs the parent's exit handlers.
    if (relayPid == 0) {
      const std::string script = std::string(QUOR_SOURCE_DIR) + "/tests/remote/fake_relay.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), portFile.c_str(), kRoom, kAppToken, kPhoneToken,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The port is not known in advance; the relay writes it to this file. The wait is bounded at
    // 200 times 25 ms, about 5 s.
    for (int i = 0; i < 200 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(portFile));
    std::ifstream(portFile) >> relayPort;
    base = "http://127.0.0.1:" + std::to_string(relayPort);
    // Gives 1, 8, 15 and so on up to 218, so all 32 bytes differ and none overflows. A mix-up in
    // the byte order of the key would show.
    for (size_t i = 0; i < 32; ++i) config.key[i] = static_cast<uint8_t>(i * 7 + 1);
    config.url = base + "/relay.php";
    config.room = kRoom;
    config.appToken = kAppToken;
    config.phoneToken = kPhoneToken;
    remote.configure(false, false, 8765, "pairingkeypairin", false, true, true, true);
  }
  void TearDown() override {
    // The client stops before its relay does, so it does not go on polling a server that is gone.
    relay.configure(false, {});
    // The check matters: kill() with -1 would signal every process this user may signal.
    if (relayPid > 0) {
      ::kill(relayPid, SIGTERM);
      ::waitpid(relayPid, nullptr, 0);
    }
    // One test logs into the scratch directory, so the file is closed before the directory is
    // removed.
    closeLogFile();
    // With an error code a failed removal is ignored instead of throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Talks to the fake relay's own control paths, not to the path the client polls. The status is
  // dropped, so a caller judges the call by the answer text alone.
  std::string control(const std::string& path, const std::string& body, const std::string& method = "POST") {
    http::Request r;
    r.url = base + path;
    r.method = method;
    r.body = body;
    int32_t status = 0;
    std::string answer;
    http::send(r, status, answer, 64u << 20, kNoCancel);
    return answer;
  }
  // The full log since the relay started, oldest first. An answer that does not parse gives an
  // empty list, which the waiting loops take as "not yet".
  std::vector<JsonValue> polls() {
    auto v = json::parse(control("/control/log", "", "GET"));
    return v ? v->items : std::vector<JsonValue>{};
  }
  // Waits until the relay has seen at least n polls (a safety bound of 40 s).
  std::vector<JsonValue> waitPolls(size_t n) {
    for (int i = 0; i < 800; ++i) {
      auto p = polls();
      if (p.size() >= n) return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the test goes on with the polls there are.
    ADD_FAILURE() << "fewer than " << n << " polls";
    return polls();
  }
  // Frames sealed by the other implementation, one per (ad, plaintext).
  std::vector<std::string> seal(const std::vector<std::pair<std::string, std::string>>& jobs) {
    const fs::path in = dir / "seal-jobs";
    {
      // The inner block closes the stream, and so flushes the file, before node reads it below.
      std::ofstream out(in, std::ios::binary);
      for (const auto& [ad, plain] : jobs) {
        std::string hex;
        // The byte has to be unsigned. A negative char would be widened, and 0xC3 would print as
        // ffffffc3, which the three-byte buffer cuts to ff.
        for (unsigned char c : plain) {
          char b[3];
          std::snprintf(b, sizeof b, "%02x", c);
          hex += b;
        }
        // One job a line. The plaintext goes as hex so that line breaks and arbitrary bytes cannot
        // disturb that format.
        out << "{\"key\":\"" << hexOf(config.key) << "\",\"ad\":" << jsonText(ad) << ",\"plain\":\"" << hex
            << "\",\"plainEncoding\":\"hex\"}\n";
      }
    }
    const std::string text = runCapture("cd '" + std::string(QUOR_SOURCE_DIR) +
                                        "/tests/tools' && node relay_seal.mjs < '" + in.string() + "'");
    std::vector<std::string> frames;
    size_t at = 0;
    while (at < text.size()) {
      // Without a final newline nl is npos: substr then takes the rest of the text, and at moves
      // to the end, which finishes the loop.
      const size_t nl = text.find('\n', at);
      frames.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    // Tests pick frames by the index of their job, so a missing line would shift all frames after
    // it.
    EXPECT_EQ(frames.size(), jobs.size());
    return frames;
  }
  // Opened by python3-cryptography; nothing when it does not authenticate.
  std::optional<std::string> open(const std::string& ad, const std::string& frame) {
    const auto v = json::parse(control("/control/open", "{\"key\":\"" + hexOf(config.key) + "\",\"ad\":" +
                                                            jsonText(ad) + ",\"frame\":\"" + frame + "\"}"));
    if (!v || v->find("plain") == nullptr) return std::nullopt;
    // Latin-1 back to bytes.
    std::string bytes;
    const std::string& t = v->find("plain")->text;
    for (size_t i = 0; i < t.size(); ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c < 0x80) {
        bytes += static_cast<char>(c);
      } else {
        // The peer returns each byte as the character of that value, and JSON carries those from
        // 0x80 up as two UTF-8 bytes. C3 A9 gives (3 << 6) | 0x29 = 0xE9, the byte that was meant.
        bytes += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3F));
        ++i;
      }
    }
    return bytes;
  }
  // The text as the inside of a JSON string.
  static std::string quoted(const std::string& text) {
    // Needed where a request is nested in a body that is itself a JSON string. Only quotes and
    // backslashes are escaped, so the text must not contain control characters.
    std::string out;
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }
  // The id is escaped, but frame and phone go in as they are, so they must not contain quotes or
  // backslashes.
  static std::string request(const std::string& id, const std::string& frame, const std::string& phone = "p1") {
    return "{\"id\":" + jsonText(id) + ",\"data\":\"" + frame + "\",\"phone\":\"" + phone + "\"}";
  }
  // The elements are pasted in as raw JSON, which lets a test queue objects that lack an id or
  // data.
  void queue(const std::vector<std::string>& elements) {
    std::string body = "[";
    for (size_t i = 0; i < elements.size(); ++i) body += (i ? "," : "") + elements[i];
    control("/control/requests", body + "]");
  }
  // The replies of one poll body: id and frame.
  static std::vector<std::pair<std::string, std::string>> replies(const JsonValue& poll) {
    std::vector<std::pair<std::string, std::string>> out;
    // The body is JSON text inside the JSON log, so it is parsed a second time. A body without
    // replies gives an empty list.
    const auto body = json::parse(poll.getString("body"));
    EXPECT_TRUE(body.has_value()) << poll.getString("body").substr(0, 200);
    if (!body) return out;
    if (const JsonValue* r = body->find("replies")) {
      for (const JsonValue& e : r->items) out.emplace_back(e.getString("id"), e.getString("data"));
    }
    return out;
  }
  // Every reply of all polls so far, in order.
  std::vector<std::pair<std::string, std::string>> allReplies() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const JsonValue& p : polls()) {
      for (auto& r : replies(p)) out.push_back(std::move(r));
    }
    return out;
  }
  // The number is counted from the start of the relay, not from the call: after three replies,
  // waiting for two more means asking for 5. The result is returned so that the test can assert on
  // it.
  bool waitReplies(size_t n) {
    for (int i = 0; i < 800; ++i) {
      if (allReplies().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The associated data a frame is sealed with, for example roomroomroomroom|req|a1. It ties the
  // frame to room, kind and id, so a frame moved to another id, or a request passed off as a
  // reply, does not open.
  std::string roomAd(const std::string& kind, const std::string& id = "") const {
    return std::string(kRoom) + kind + id;
  }

  fs::path dir;
  pid_t relayPid = -1;
  int relayPort = 0;
  std::string base;
  RelayConfig config;
  // The order of these three counts. The remote is built from the library and the client from the
  // remote, and destruction runs the other way, so the client goes first.
  Library library{"/nonexistent"};
  RemoteControl remote{library, KaraokeCheck{}};
  RelayClient relay{remote};
};

TEST_F(Relay, PollsCarryTheSealedStateThenOnlyReplies) {
  RemoteStatus s;
  s.title = "Relayed";
  remote.publish(s);
  relay.configure(true, config);
  relay.configure(true, config);  // unchanged: the same worker
  const auto p = waitPolls(2);
  EXPECT_EQ(relay.status(), RelayStatus::Connected);
  EXPECT_TRUE(p[0].find("headersOk")->boolean);
  const auto first = json::parse(p[0].getString("body"));
  ASSERT_TRUE(first);
  EXPECT_EQ(open(roomAd("|state"), std::string(first->getString("state"))), remote.stateJson());
  // The same frame with one letter less in the associated data must fail, which shows that the
  // data is really checked and not merely sent.
  EXPECT_FALSE(open(roomAd("|stat"), std::string(first->getString("state"))).has_value());
  EXPECT_EQ(p[1].getString("body"), "{\"replies\":[]}");
  // A changed state goes out with the next poll.
  s.title = "Changed";
  remote.publish(s);
  const size_t before = polls().size();
  // Two more polls, because one may already have been under way with the old state when the new
  // one was published.
  const auto later = waitPolls(before + 2);
  bool sent = false;
  for (size_t i = before; i < later.size(); ++i) {
    const auto b = json::parse(later[i].getString("body"));
    if (b && b->find("state")) sent = open(roomAd("|state"), std::string(b->getString("state"))) == remote.stateJson();
  }
  EXPECT_TRUE(sent);
  // An unchanged state goes out again once 10 s have passed since it was sent.
  const size_t quiet = polls().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(10500));
  // The key "state" stands unsealed in the body, so searching the text is enough. Polls before
  // quiet are left out, since they carried the earlier states.
  const auto resentSince = [&](const std::vector<JsonValue>& p) {
    size_t n = 0;
    for (size_t i = quiet; i < p.size(); ++i)
      if (p[i].getString("body").find("\"state\"") != std::string::npos) ++n;
    return n;
  };
  // The poll that carries it may still be on its way on a busy machine: wait
  // for it, then for one poll more, which must not carry the state again.
  for (int i = 0; i < 600 && resentSince(polls()) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(resentSince(waitPolls(polls().size() + 1)), 1u);
  // Off while off with another configuration changes nothing; off stops.
  relay.configure(false, {});
  EXPECT_EQ(relay.status(), RelayStatus::Off);
  RelayConfig other = config;
  other.room = "elsewhere";
  relay.configure(false, other);
  EXPECT_EQ(relay.status(), RelayStatus::Off);
}

TEST_F(Relay, RequestsAreAnsweredAndBrokenOnesDropped) {
  control("/control/phones", "2.9");
  const std::string cmd = "POST /api/cmd?a=vol&v=0.3 HTTP/1.1\r\nHost: relay\r\n\r\n";
  const std::string state = "GET /api/state HTTP/1.1\r\n\r\n";
  // The first two jobs are sound. Each of the others breaks one thing, and the ids b1 to b5 used
  // when queuing tell which one was let through. The fifth is sealed for "other" but queued as b3.
  const auto f = seal({{roomAd("|req|", "a1"), cmd},
                       {roomAd("|req|", "a2"), state},
                       {roomAd("|rep|", "b1"), state},        // a reply's data
                       {std::string("otherroomroomroo|req|b2"), state},  // another room
                       {roomAd("|req|", "other"), state},     // another id
                       {roomAd("|req|", "b4"), "not a request"},
                       {roomAd("|req|", "b5"), state},
                       {roomAd("|req|", ""), state}});
  // Character 45 of the base64 text covers bits 270 to 275, in bytes 33 and 34. That is within the
  // 16-byte tag after the 24-byte nonce. It is swapped for another valid letter, so the frame
  // still decodes and only the authentication can reject it.
  std::string flipped = f[6];
  flipped[45] = flipped[45] == 'A' ? 'B' : 'A';
  queue({request("a1", f[0]), request("a2", f[1], "phoneB"), request("b1", f[2]), request("b2", f[3]),
         request("b3", f[4]), request("b4", f[5]), request("b5", flipped), request("", f[7]),
         request("b6", f[1].substr(0, 10) + "=" + f[1].substr(10)), "{\"id\":\"b7\"}", "{\"data\":\"" + f[1] + "\"}"});
  relay.configure(true, config);
  ASSERT_TRUE(waitReplies(2));
  // waitReplies() returns at the second reply. This pause gives a wrongly accepted request time to
  // be answered too, before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto got = allReplies();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, "a1");
  // A reply is the status and type, a newline and then the body, which is empty for a command.
  EXPECT_EQ(open(roomAd("|rep|", "a1"), got[0].second), "204 application/json\n");
  EXPECT_FALSE(open(roomAd("|rep|", "a2"), got[0].second).has_value());
  EXPECT_EQ(got[1].first, "a2");
  EXPECT_EQ(open(roomAd("|rep|", "a2"), got[1].second), "200 application/json\n" + remote.stateJson());
  const auto commands = remote.takeCommands();
  // Only a1 was a command, and its value shows that the query string came through the sealing
  // intact.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_DOUBLE_EQ(commands[0].value, 0.3);
  // The relay reported 2.9, and the fraction is cut off, not rounded up.
  EXPECT_EQ(remote.relayPhones.load(), 2);
  // Relayed phones are counted by the relay, not among the LAN's.
  EXPECT_EQ(remote.connectedPhones(), 2);
}

TEST_F(Relay, OddIdsKeepTheBodyValidAndTheirBytesInTheData) {
  const std::string state = "GET /api/state HTTP/1.1\r\n\r\n";
  // A quote, a backslash, a line break and an id of 10,240 characters. The associated data uses
  // the plain bytes while the JSON carries them escaped, so the replies open only if the client
  // seals with the decoded id.
  const std::vector<std::string> ids = {"q\"uote", "back\\slash", "new\nline", std::string(10 * 1024, 'i')};
  std::vector<std::pair<std::string, std::string>> jobs;
  for (const auto& id : ids) jobs.push_back({roomAd("|req|", id), state});
  const auto f = seal(jobs);
  std::vector<std::string> elements;
  for (size_t i = 0; i < ids.size(); ++i) elements.push_back(request(ids[i], f[i]));
  queue(elements);
  relay.configure(true, config);
  ASSERT_TRUE(waitReplies(ids.size()));
  // The next body still parses.
  const size_t n = polls().size();
  waitPolls(n + 1);
  for (const JsonValue& p : polls()) EXPECT_TRUE(json::parse(p.getString("body")).has_value());
  const auto got = allReplies();
  ASSERT_EQ(got.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(got[i].first, ids[i]);
    EXPECT_TRUE(open(roomAd("|rep|", ids[i]), got[i].second).has_value()) << i;
  }
}

TEST_F(Relay, AReplayedRequestRunsOnce) {
  const auto f = seal({{roomAd("|req|", "r1"), "POST /api/cmd?a=play HTTP/1.1\r\n\r\n"}});
  // Twice in one go here, and once more below after the first was answered, so a repeat is tried
  // both within a batch and across polls.
  queue({request("r1", f[0]), request("r1", f[0])});
  relay.configure(true, config);
  ASSERT_TRUE(waitReplies(1));
  queue({request("r1", f[0])});
  const size_t n = polls().size();
  // Three further polls leave room for one already under way and for the one that fetches the
  // repeat, so a second reply would be in the log by now.
  waitPolls(n + 3);
  EXPECT_EQ(allReplies().size(), 1u);
  EXPECT_EQ(remote.takeCommands().size(), 1u);
}

// The guard against replays holds for the whole run, well past the 4,096
// requests it once forgot after, and across switching the relay off and on.
TEST_F(Relay, AReplayedRequestRunsOnceAfterThousandsOfOthers) {
  std::vector<std::pair<std::string, std::string>> jobs = {
      {roomAd("|req|", "first"), "POST /api/cmd?a=play HTTP/1.1\r\n\r\n"}};
  const int fillers = 4200;
  // The fillers ask for a path that is no command. They are still answered, so all 4,201 replies
  // can be waited for, but they add nothing to the commands.
  for (int i = 0; i < fillers; ++i) jobs.push_back({roomAd("|req|", "x" + std::to_string(i)), "GET /none HTTP/1.1\r\n\r\n"});
  const auto f = seal(jobs);
  // An assertion, since the loop below indexes one frame for each filler.
  ASSERT_EQ(f.size(), jobs.size());
  std::vector<std::string> elements = {request("first", f[0])};
  for (int i = 0; i < fillers; ++i) elements.push_back(request("x" + std::to_string(i), f[static_cast<size_t>(i) + 1]));
  queue(elements);
  relay.configure(true, config);
  ASSERT_TRUE(waitReplies(jobs.size()));
  // Taking the commands also empties the queue, so the zero expected at the end means that the
  // repeat did not run.
  EXPECT_EQ(remote.takeCommands().size(), 1u);
  relay.configure(false, {});
  relay.configure(true, config);
  queue({request("first", f[0])});
  const size_t n = polls().size();
  waitPolls(n + 3);
  EXPECT_EQ(allReplies().size(), jobs.size());
  EXPECT_EQ(remote.takeCommands().size(), 0u);
}

// A phone count no room holds (it once overflowed when added to the LAN
// phones) makes the whole answer unreadable: its requests do not run.
TEST_F(Relay, APhoneCountBeyondAnyRoomMakesTheAnswerUnreadable) {
  const auto f = seal({{roomAd("|req|", "p1"), "POST /api/cmd?a=play HTTP/1.1\r\n\r\n"},
                       {roomAd("|req|", "p2"), "POST /api/cmd?a=play HTTP/1.1\r\n\r\n"}});
  // The largest 32-bit integer, a number far outside the integer range, and one just above ten
  // thousand. All three answers carry p1, so a single accepted one would run it.
  for (const char* phones : {"2147483647", "1e300", "10001"})
    control("/control/answer", std::string("{\"status\":200,\"body\":\"{\\\"phones\\\":") + phones +
                                   ",\\\"requests\\\":[" + quoted(request("p1", f[0])) + "]}\"}");
  control("/control/answer", "{\"status\":200,\"body\":\"{\\\"phones\\\":3,\\\"requests\\\":[" +
                                 quoted(request("p2", f[1])) + "]}\"}");
  relay.configure(true, config);
  ASSERT_TRUE(waitReplies(1));
  // The readable answer was set last, so a reply to p1 would have come before this one.
  EXPECT_EQ(allReplies()[0].first, "p2");
  EXPECT_EQ(remote.takeCommands().size(), 1u);
}

// A relay that sends its answer a byte a second cannot hold the poll: it
// ends as an error within the poll's deadline, and the next poll goes out.
TEST_F(Relay, ATricklingAnswerEndsThePoll) {
  control("/control/answer", "{\"trickle\":3600,\"body\":\"{\\\"phones\\\":0" + std::string(3600, ' ') + "}\"}");
  relay.configure(true, config);
  const auto waitFor = [&](const std::function<bool()>& done) {
    // Waits up to 2,400 times 50 ms, two minutes, far less than the hour the whole answer would
    // take.
    for (int i = 0; i < 2400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return relay.status() == RelayStatus::Error; }));
  // rfind with position 0 tests the beginning of the text only, so the message may go on with
  // details.
  EXPECT_EQ(relay.statusText().rfind("Verbindung abgebrochen", 0), 0u) << relay.statusText();
  ASSERT_TRUE(waitFor([&] { return relay.status() == RelayStatus::Connected; }));
}

TEST_F(Relay, LargeRepliesAreBatchedUnderOneAndAHalfMegabytes) {
  // Covers of chosen sizes make replies whose frame texts are 600,000,
  // 600,000 and 400,000 characters, and one of 1,600,054 (1,200,000 bytes
  // of reply text).
  const size_t head = std::string("200 image/jpeg\n").size();
  const auto coverFor = [&](const std::string& name, size_t replyBytes) {
    const fs::path d = dir / name;
    fs::create_directories(d);
    // A cover of 449,945 bytes and the 15-byte head make 449,960. The 40 bytes of nonce and tag
    // bring that to 450,000, which is 600,000 characters of base64. For the big one, 1,200,040
    // bytes give 1,600,054 characters without padding.
    std::ofstream(d / "cover.jpg", std::ios::binary) << "\xff\xd8" << std::string(replyBytes - head - 2, '\xff');
    return d / "t.mp3";
  };
  const fs::path a = coverFor("a", 449960), b = coverFor("b", 449960), c = coverFor("c", 299960),
                 big = coverFor("big", 1200000);
  std::vector<LibraryTrack> tracks;
  for (const fs::path& p : {a, b, c, big}) {
    LibraryTrack t;
    t.path = p;
    tracks.push_back(t);
  }
  library.replaceTracks(tracks);
  const auto art = [](const fs::path& p) { return "GET /api/art?f=" + quor::urlEncode(p.string()) + " HTTP/1.1\r\n\r\n"; };
  const auto f = seal({{roomAd("|req|", "a"), art(a)},
                       {roomAd("|req|", "b"), art(b)},
                       {roomAd("|req|", "c"), art(c)},
                       {roomAd("|req|", "big"), art(big)},
                       {roomAd("|req|", "small"), "GET /api/state HTTP/1.1\r\n\r\n"}});
  // The big cover is queued only after these three are answered, so the first two batches do not
  // depend on it.
  queue({request("a", f[0]), request("b", f[1]), request("c", f[2])});
  relay.configure(true, config);
  ASSERT_TRUE(waitReplies(3));
  queue({request("big", f[3]), request("small", f[4])});
  ASSERT_TRUE(waitReplies(5));
  std::vector<std::vector<std::pair<std::string, size_t>>> perPoll;
  for (const JsonValue& p : polls()) {
    std::vector<std::pair<std::string, size_t>> r;
    for (const auto& [id, frame] : replies(p)) r.emplace_back(id, frame.size());
    // Polls without replies are skipped, so the list holds just the batches.
    if (!r.empty()) perPoll.push_back(r);
  }
  ASSERT_EQ(perPoll.size(), 4u);
  // Two replies make 1,200,000 characters. The third would bring them to 1,600,000, over the
  // limit, so it waits for the next poll.
  EXPECT_EQ(perPoll[0], (std::vector<std::pair<std::string, size_t>>{{"a", 600000}, {"b", 600000}}));
  EXPECT_EQ(perPoll[1], (std::vector<std::pair<std::string, size_t>>{{"c", 400000}}));
  // Larger than the limit on its own, this reply is still sent, but alone, and the small one
  // behind it follows in a poll of its own.
  EXPECT_EQ(perPoll[2], (std::vector<std::pair<std::string, size_t>>{{"big", 1600054}}));
  EXPECT_EQ(perPoll[3].size(), 1u);
  EXPECT_EQ(perPoll[3][0].first, "small");
}

TEST_F(Relay, OddAnswersAndErrors) {
  const fs::path logFile = dir / "log.txt";
  openLogFile(logFile);
  // Reads the file anew at each call, so it sees what was logged up to then.
  const auto logText = [&] {
    std::ifstream in(logFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // The relay gives out these answers one to a poll in this order, and its ordinary answers after
  // them. The checks below follow the same sequence, so a new answer must be added at the matching
  // place.
  control("/control/answer", "{\"status\":200,\"body\":\"not json\"}");
  control("/control/answer", "{\"status\":200,\"body\":\"[1,2]\"}");
  control("/control/answer", "{\"status\":503,\"body\":\"busy\"}");
  control("/control/answer", "{\"status\":302,\"headers\":[[\"Location\",\"file:///etc/passwd\"]]}");
  // A body of 5 MiB, more than the client takes from a poll.
  control("/control/answer", "{\"status\":200,\"size\":5242880}");
  control("/control/phones", "-3");
  relay.configure(true, config);
  const auto waitFor = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return relay.status() == RelayStatus::Error; }));
  EXPECT_EQ(relay.statusText(), "HTTP 503");
  EXPECT_EQ(remote.relayPhones.load(), 0);
  // The redirect to a file is refused by the client: another error, no new warning.
  ASSERT_TRUE(waitFor([&] { return relay.statusText() != "HTTP 503"; }));
  EXPECT_EQ(relay.status(), RelayStatus::Error);
  EXPECT_FALSE(relay.statusText().empty());
  ASSERT_TRUE(waitFor([&] { return relay.statusText().find("Antwort zu gro") != std::string::npos; }));
  ASSERT_TRUE(waitFor([&] { return relay.status() == RelayStatus::Connected; }));
  const std::string log = logText();
  EXPECT_EQ(count(log, "[warn] Fernsteuerung übers Internet: HTTP 503"), 1u);
  // Three errors in a row give one warning: only the change from working to failing is logged, not
  // each failed poll.
  EXPECT_EQ(count(log, "[warn] Fernsteuerung übers Internet:"), 1u);
  EXPECT_EQ(count(log, "[info] Fernsteuerung übers Internet: verbunden"), 2u);  // the array, then after the errors
  EXPECT_EQ(remote.relayPhones.load(), 0);  // below 0 counts as 0
  // After the errors the state goes out again at once.
  const auto p = polls();
  EXPECT_NE(p.back().getString("body").find("\"state\""), std::string::npos);
}

// Ties the sealing peer to fixed expected bytes. Otherwise the peer and the program could agree
// with each other and both be wrong.
TEST_F(Relay, ThePeerGivesThePublishedVector) {
  RelayConfig v;
  for (size_t i = 0; i < 32; ++i) v.key[i] = static_cast<uint8_t>(0x80 + i);
  const fs::path in = dir / "vector-job";
  // The temporary stream is closed at the end of this statement, so the job is complete on disk
  // before node starts. Unlike the jobs of seal(), this one fixes the nonce, since the output
  // would not be comparable otherwise.
  std::ofstream(in) << "{\"key\":\"" << hexOf(v.key)
                    << "\",\"nonce\":\"404142434445464748494a4b4c4d4e4f5051525354555657\",\"adHex\":"
                       "\"50515253c0c1c2c3c4c5c6c7\",\"plain\":\"Ladies and Gentlemen of the class of '99: "
                       "If I could offer you only one tip for the future, sunscreen would be it.\"}\n";
  const std::string out = runCapture("cd '" + std::string(QUOR_SOURCE_DIR) + "/tests/tools' && node relay_seal.mjs < '" +
                                     in.string() + "'");
  const auto frame = base64Decode(out.substr(0, out.find('\n')));
  ASSERT_TRUE(frame);
  // A frame is 24 bytes of nonce, 16 of tag and then the ciphertext, which is as long as the
  // plaintext, here 114 bytes.
  ASSERT_EQ(frame->size(), 40u + 114u);
  const auto hex = [](const std::vector<uint8_t>& b, size_t from, size_t to) {
    std::string s;
    char t[3];
    for (size_t i = from; i < to; ++i) {
      std::snprintf(t, sizeof t, "%02x", b[i]);
      s += t;
    }
    return s;
  };
  EXPECT_EQ(hex(*frame, 24, 40), "c0875924c1c7987947deafd8780acf49");
  EXPECT_EQ(hex(*frame, 40, 48), "bd6d179d3e83d43b");
  // And the program opens the peer's frame.
  std::string ad = "PQRS";
  // PQRS is 50 51 52 53 in hex. With c0 to c7 appended this is the same associated data as the
  // adHex of the job.
  for (int c = 0xc0; c <= 0xc7; ++c) ad += static_cast<char>(c);
  const auto plain = openBox(v.key, ad, *frame);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->substr(0, 22), "Ladies and Gentlemen o");
}

TEST_F(Relay, AFloodOfRequestsIsCappedAndOffStopsAHeldPoll) {
  // 24 replies of 1,600,054 characters each would be 38 MB: 20 fit the cap.
  const fs::path d = dir / "flood";
  fs::create_directories(d);
  // The size is the same sum as in the test above: 15 bytes of reply head and the two leading
  // bytes are taken off 1,200,000.
  std::ofstream(d / "cover.jpg", std::ios::binary) << "\xff\xd8" << std::string(1200000 - 15 - 2, '\xff');
  LibraryTrack t;
  t.path = d / "t.mp3";
  library.replaceTracks({t});
  const std::string art = "GET /api/art?f=" + quor::urlEncode(t.path.string()) + " HTTP/1.1\r\n\r\n";
  std::vector<std::pair<std::string, std::string>> jobs;
  for (int i = 0; i < 24; ++i) jobs.push_back({roomAd("|req|", "f" + std::to_string(i)), art});
  const auto f = seal(jobs);
  std::vector<std::string> elements;
  for (int i = 0; i < 24; ++i) elements.push_back(request("f" + std::to_string(i), f[static_cast<size_t>(i)]));
  queue(elements);
  relay.configure(true, config);
  const auto repliesSoFar = [&] {
    size_t n = 0;
    // Counts the elements listed for each poll. Fetching and parsing the full log at each turn
    // would move up to 32 million characters of frames.
    const auto v = json::parse(control("/control/brief", "", "GET"));
    if (v) {
      for (const JsonValue& poll : v->items) n += poll.items.size();
    }
    return n;
  };
  for (int i = 0; i < 800 && repliesSoFar() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Twenty replies are 32,001,080 characters, and a twenty-first would make 33,601,134. A changed
  // cap or frame size therefore shows up in this number.
  EXPECT_EQ(repliesSoFar(), 20u);
  const size_t polled = polls().size();
  // Two more polls show that the four requests over the cap are dropped for good and not answered
  // later.
  waitPolls(polled + 2);
  EXPECT_EQ(repliesSoFar(), 20u);

  // A poll the relay holds for a minute ends when the relay is switched off.
  control("/control/answer", "{\"hold\":60}");
  // Waits for another poll to reach the relay before switching off, so that the client has gone on
  // polling after the hold was set.
  waitPolls(polls().size() + 1);
  relay.configure(false, {});
  EXPECT_EQ(relay.status(), RelayStatus::Off);
}

}  // namespace
