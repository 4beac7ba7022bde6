// The updater against a release served by a Python server on 127.0.0.1:
// manifests signed in the test (python3-nacl, once signify), packages and
// patches made by the zstd tool, digests by sha512sum, installed into a
// temporary program folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "app/base/Log.h"
#include "platform/uninstall_entry.h"
#include "update/Package.h"
#include "update/Updater.h"

// Runs the updater end to end. The fixture builds a program folder and a served folder, starts a
// Python server as a child process, and publishes packages with a signed manifest. A test then
// points QUORVANT_UPDATE_URL at it, lets an Updater check and install, and inspects the status,
// the program folder, the request log and the program's log. Checks and installs run in the
// background, so tests poll the status until it settles. Leftover cleanup, restart and the desktop
// entry are tested by direct calls.
extern char** environ;

namespace fs = std::filesystem;
using namespace quor;
using namespace quor::update;
using quor::test::ScopedEnv;

namespace {

// One script serves two purposes, chosen by its first argument: "serve" runs the release server
// and "sign" writes a signature.
const std::string kTool = std::string(QUOR_SOURCE_DIR) + "/tests/update/release_tool.py";
// 64 hex digits give the 32-byte seed of the signing key pair. Signing and keyFromSeed both start
// from it, so the test needs no stored public key.
const std::string kSeedHex(64, '1');

// Creates missing parent folders first, so tests can write nested paths directly, and replaces an
// existing file completely.
void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Returns only what the command prints to standard output; its exit status is dropped, so callers
// judge by the text.
std::string shellOutput(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  char buf[512];
  while (f && std::fgets(buf, sizeof buf, f)) out += buf;
  if (f) ::pclose(f);
  return out;
}

// Incompressible bytes, so that a patch beats the package.
std::string noise(size_t n, unsigned seed) {
  // The fixed seed yields the same bytes on each run, so package and patch sizes stay comparable.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Keeps a path with blanks together as one shell argument; the path itself must hold no single
// quote.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// The same seed gives the same pair each time, so only the public half is kept. The text must be
// valid hex of 64 digits, since the result is dereferenced and 32 bytes are read from it.
PublicKey keyFromSeed(const std::string& seedHex) {
  const std::string seed = *hexDecode(seedHex);
  PublicKey pk{};
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk.data(), sk, reinterpret_cast<const unsigned char*>(seed.data()));
  return pk;
}

// Tests fill this by position, so the field order matters: {"data.bin", new, old, false, true}
// sets breakPatch, not exec.
struct ServedFile {
  std::string path;         // in the program folder
  std::string data;         // the release's bytes
  std::string patchFrom;    // installed bytes a patch is made against; none when empty
  bool exec = false;
  bool breakPatch = false;  // the patch yields other bytes than the release's
  // The package is overwritten with that of the first file, so this has an effect only on a later
  // file.
  bool breakPackage = false;
};

// Members are public because the crash test's child, which is no fixture test, calls settle.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The call returns 1 when the library is already set up, as happens from the second test on,
    // so anything not negative is a success.
    ASSERT_EQ(sodium_init() >= 0, true);
    root = test::makeScratchDir("updater");
    ASSERT_FALSE(root.empty());
    prog = root / "prog";
    srv = root / "srv";
    fs::create_directories(prog);
    fs::create_directories(srv / "pkg");
    writeFile(prog / "quorvant", "program 1.7.0\n");
    ::chmod((prog / "quorvant").c_str(), 0755);
    startServer();
    logPath = root / "test.log";
    openLogFile(logPath);
  }
  void TearDown() override {
    closeLogFile();
    // Without a started server the id is still -1, and kill with -1 would signal every process the
    // user may signal.
    if (serverPid > 0) {
      ::kill(serverPid, SIGTERM);
      ::waitpid(serverPid, nullptr, 0);
    }
    // A test that stopped early may have left a file immutable, which would make remove_all fail.
    shellOutput("chattr -R -i " + q(root) + " 2>/dev/null");
    fs::remove_all(root);
  }

  // The server chooses its port and prints it as its first line. The child's standard output is a
  // pipe, and reading that line also waits until the server has reported.
  void startServer() {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child becomes the pipe's write end; the read end is closed there because
    // only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Named strings, because argv holds bare pointers into them until the spawn is done.
    const std::string log = (root / "requests.log").string();
    const std::string srvDir = srv.string();
    const char* argv[] = {"/usr/bin/python3", kTool.c_str(), "serve", srvDir.c_str(), log.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&serverPid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is closed by now, so a server that dies without printing ends the
    // loop instead of blocking it.
    std::string line;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipeFds[0]);
    // An empty or unreadable line gives 0, which the next assertion reports as a server that did
    // not start.
    port = std::atoi(line.c_str());
    ASSERT_GT(port, 0) << "release server did not start";
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + path; }

  // Signs srv/name with the test key (or another seed) into name.sig.
  void sign(const std::string& name, const std::string& seedHex = kSeedHex) {
    // The signature covers the exact bytes of the file, so this must run again after each rewrite
    // that is meant to stay valid.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + kTool + " sign " + seedHex + " " + q(srv / name)).c_str()), 0);
  }

  std::string sha512sum(const fs::path& p) { return shellOutput("sha512sum " + q(p)).substr(0, 128); }

  // Writes packages, patches and a signed manifest for these files.
  std::string publish(const std::string& version, const std::vector<ServedFile>& files, const std::string& extra = "") {
    std::string list;
    int n = 0;
    for (const ServedFile& f : files) {
      // Served names are numbered by position from 0, so the second file of a release is pkg/1.zst
      // and pkg/1.patch.
      const std::string id = std::to_string(n++);
      const fs::path plain = root / ("plain" + id);
      writeFile(plain, f.data);
      // Taken from the intended bytes, before any breaking, so a broken package or patch
      // contradicts the manifest.
      const std::string digest = sha512sum(plain);
      // The fatal assertions cannot be used in a function that returns a value, so a failed tool
      // run is recorded and publishing goes on.
      EXPECT_EQ(std::system(("zstd -q -19 -f " + q(plain) + " -o " + q(srv / "pkg" / (id + ".zst"))).c_str()), 0);
      if (f.breakPackage) writeFile(srv / "pkg" / (id + ".zst"), test::readWholeFile(srv / "pkg" / "0.zst"));
      std::string patches;
      if (!f.patchFrom.empty()) {
        const fs::path from = root / ("from" + id);
        writeFile(from, f.patchFrom);
        const fs::path target = root / ("target" + id);
        // A broken patch is well formed and starts from the right file, but yields five extra
        // bytes. It is therefore chosen and unpacked, and fails only on comparison with the
        // announced file.
        writeFile(target, f.breakPatch ? f.data + "wrong" : f.data);
        EXPECT_EQ(std::system(("zstd -q -19 -f --patch-from=" + q(from) + " " + q(target) + " -o " +
                               q(srv / "pkg" / (id + ".patch")))
                                  .c_str()),
                  0);
        // The starting digest is that of the installed bytes, which is what lets the planner pick
        // this patch.
        patches = R"(,"patches":[{"from":")" + sha512sum(from) + R"(","url":"pkg/)" + id + R"(.patch","size":)" +
                  std::to_string(fs::file_size(srv / "pkg" / (id + ".patch"))) + "}]";
      }
      if (!list.empty()) list += ",";
      list += R"({"path":")" + f.path + R"(","size":)" + std::to_string(f.data.size()) + R"(,"sha512":")" + digest +
              R"(","url":"pkg/)" + id + R"(.zst","packed":)" +
              std::to_string(fs::file_size(srv / "pkg" / (id + ".zst"))) + (f.exec ? R"(,"exec":true)" : "") +
              patches + "}";
    }
    // The extra text is placed before the linux-x64 entry, so it must bring its own trailing
    // comma.
    const std::string manifest = R"({"product":"Quorvant","schema":1,"version":")" + version +
                                 R"(","date":"2027-01-05","changelog":"## [)" + version + R"(]","platforms":{)" +
                                 extra + R"("linux-x64":{"files":[)" + list + "]}}}";
    writeFile(srv / "manifest.json", manifest);
    sign("manifest.json");
    return manifest;
  }

  // Returns as soon as the updater is neither checking nor installing. After 30 seconds it returns
  // the busy status as it is, so a hang shows up as a failed state check in the caller.
  static UpdateStatus settle(const Updater& u) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      // Works on one copy per round, so the state tested is the state returned.
      const UpdateStatus s = u.status();
      if ((s.state != UpdateState::Checking && s.state != UpdateState::Installing) ||
          std::chrono::steady_clock::now() > deadline)
        return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Relies on check having moved the state to Checking before it returns; otherwise settle would
  // hand back the previous result.
  UpdateStatus checkNow(Updater& u) {
    u.check(true);
    return settle(u);
  }

  // Searches all subfolders, and also counts the file .qv-write-test, which isUpdateLeftover is
  // not relied on to recognise.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(prog)) {
      if (isUpdateLeftover(e.path().filename().string()) || e.path().filename() == ".qv-write-test")
        out.push_back(e.path().string());
    }
    return out;
  }

  std::string logText() const { return test::readWholeFile(logPath); }

  fs::path root, prog, srv, logPath;
  // Stays -1 until a server runs, which TearDown uses to decide whether there is one to stop.
  pid_t serverPid = -1;
  int port = 0;
};

}  // namespace

TEST_F(UpdaterTest, SignatureDecidesBeforeAnythingIsRead) {
  const std::string manifest = publish("1.8.0", {{"quorvant", "program 1.8.0\n"}});
  const std::string sig = test::readWholeFile(srv / "manifest.json.sig");
  // A signature has 64 bytes, hence 128 hex digits; cutting there drops whatever the tool wrote
  // after them.
  const std::string hex = sig.substr(0, 128);
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  struct Case {
    const char* name;
    std::string sigText;
    std::string manifestText;
    UpdateState want;
  };
  std::string changed = manifest;
  // Turns the version into 2.8.0. The text remains a valid manifest, so only the signature can
  // cause the refusal.
  changed[changed.find("1.8.0")] = '2';
  // Blanks, line feeds and carriage returns after the digits are tolerated, a tab is not. The 126
  // digits make 63 bytes, and two more than 128 make 65.
  const Case cases[] = {
      {"line feed", hex + "\n", manifest, UpdateState::Available},
      {"carriage return", hex + "\r\n", manifest, UpdateState::Available},
      {"blanks", hex + "  \n ", manifest, UpdateState::Available},
      {"upper case", [&] { std::string u = hex; for (char& c : u) c = static_cast<char>(std::toupper(c)); return u; }(),
       manifest, UpdateState::Available},
      {"tab", hex + "\t", manifest, UpdateState::Error},
      {"63 bytes", hex.substr(0, 126), manifest, UpdateState::Error},
      {"65 bytes", hex + "00", manifest, UpdateState::Error},
      {"one changed byte", hex, changed, UpdateState::Error},
      {"not hex", std::string(128, 'z'), manifest, UpdateState::Error},
  };
  for (const Case& c : cases) {
    writeFile(srv / "manifest.json", c.manifestText);
    writeFile(srv / "manifest.json.sig", c.sigText);
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    const UpdateStatus s = checkNow(u);
    EXPECT_EQ(s.state, c.want) << c.name;
    if (c.want == UpdateState::Error) {
      EXPECT_EQ(s.message, "Signatur des Manifests ist ungültig") << c.name;
      // This flag marks a failed install; a failed check leaves it off although both end in the
      // state Error.
      EXPECT_FALSE(s.installFailed);
    }
  }
  // The right signature under another key.
  writeFile(srv / "manifest.json", manifest);
  writeFile(srv / "manifest.json.sig", sig);
  // Both files are back in their valid form, so only the differing key explains the refusal.
  Updater other(keyFromSeed(std::string(64, '2')), prog / "quorvant");
  EXPECT_EQ(checkNow(other).message, "Signatur des Manifests ist ungültig");
  // Nor does the built-in key accept a test signature.
  Updater builtIn(kPublisherKey, prog / "quorvant");
  EXPECT_EQ(checkNow(builtIn).message, "Signatur des Manifests ist ungültig");
  EXPECT_NE(logText().find("[warn] Update: Signatur des Manifests ist ungültig"), std::string::npos);
}

TEST_F(UpdaterTest, SignatureMadeBySignifyVerifies) {
  // The tool is optional on a build machine, so its absence skips the test and does not fail it.
  if (std::system("command -v signify-openbsd >/dev/null") != 0) GTEST_SKIP() << "signify-openbsd missing";
  publish("1.8.0", {{"quorvant", "program 1.8.0\n"}});
  const std::string base = (root / "signify").string();
  // With -n the key is generated without a passphrase, so the command cannot stop to ask for one.
  ASSERT_EQ(std::system(("signify-openbsd -G -n -p " + base + ".pub -s " + base + ".sec >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("signify-openbsd -S -s " + base + ".sec -m " + q(srv / "manifest.json") + " -x " + base +
                         ".sig")
                            .c_str()),
            0);
  // Both files: a comment line, then base64 of "Ed", an 8-byte key id and
  // the key (32 bytes) or the signature (64 bytes).
  auto payload = [&](const std::string& file) {
    // Takes the second line, decodes it and starts at byte 11, behind the 2 + 8 bytes in front. A
    // key line of 42 bytes leaves 32, or 64 hex digits; a signature line of 74 leaves 64, or 128.
    return shellOutput("sed -n 2p " + file + " | base64 -d | tail -c +11 | od -An -v -tx1 | tr -d ' \\n'");
  };
  const std::string pubHex = payload(base + ".pub");
  const std::string sigHex = payload(base + ".sig");
  ASSERT_EQ(pubHex.size(), 64u);
  ASSERT_EQ(sigHex.size(), 128u);
  // Replaces the signature publish made with the test key; the manifest must stay untouched, since
  // signify signed those bytes.
  writeFile(srv / "manifest.json.sig", sigHex + "\n");
  PublicKey key{};
  const std::string raw = *hexDecode(pubHex);
  std::copy(raw.begin(), raw.end(), key.begin());
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  Updater u(key, prog / "quorvant");
  EXPECT_EQ(checkNow(u).state, UpdateState::Available);
}

TEST_F(UpdaterTest, CheckFailuresAndVersions) {
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  // Exactly 1 MiB (padded with blanks, which JSON allows) and one byte more.
  std::string manifest = publish("1.8.0", {{"quorvant", "x"}});
  // The blanks belong to the signed bytes, so the padded file has to be signed again.
  manifest.resize(kMaxManifestBytes, ' ');
  writeFile(srv / "manifest.json", manifest);
  sign("manifest.json");
  {
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    EXPECT_EQ(checkNow(u).state, UpdateState::Available);
  }
  // The longer file is correctly signed too, so the size limit alone can refuse it.
  writeFile(srv / "manifest.json", manifest + " ");
  sign("manifest.json");
  {
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    EXPECT_EQ(checkNow(u).message, "Manifest nicht erreichbar: Antwort zu groß");
  }
  publish("1.8.0", {{"quorvant", "x"}});
  // publish wrote a fresh signature, and removing it leaves a reachable manifest whose second
  // request gets a 404.
  fs::remove(srv / "manifest.json.sig");
  {
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    EXPECT_EQ(checkNow(u).message, "Signatur nicht erreichbar: Server antwortet mit HTTP 404");
  }
  // Signed properly, because the parser's message can appear only once the signature has been
  // accepted.
  writeFile(srv / "manifest.json", R"({"product":"Quorvant","schema":1})");
  sign("manifest.json");
  {
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    EXPECT_EQ(checkNow(u).message, "Manifest unbrauchbar: Manifest ohne Version");
  }

  // With files off, the release lists the platform but no file for it.
  struct Case {
    const char* version;
    std::string extra;
    bool files;
    UpdateState want;
  };
  // The rows are judged against the running version 1.7.0: 1.7 counts as equal, v1.7.1 as newer. A
  // version that cannot be read, or a newer one without files, is reported as up to date and not
  // as an error.
  const Case cases[] = {
      {"1.7.0", "", true, UpdateState::UpToDate}, {"1.6.9", "", true, UpdateState::UpToDate},
      {"1.7", "", true, UpdateState::UpToDate},   {"v1.7.1", "", true, UpdateState::Available},
      {"1.8", "", true, UpdateState::Available},  {"1.8", "", false, UpdateState::UpToDate},
      {"1.x", "", true, UpdateState::UpToDate},
  };
  for (const Case& c : cases) {
    publish(c.version, c.files ? std::vector<ServedFile>{{"quorvant", "y"}} : std::vector<ServedFile>{});
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    const UpdateStatus s = checkNow(u);
    EXPECT_EQ(s.state, c.want) << c.version;
    if (s.state == UpdateState::Available) {
      // The text is passed on as published, so "v1.7.1" keeps its letter.
      EXPECT_EQ(s.version, c.version);
      EXPECT_EQ(s.date, "2027-01-05");
      // The published manifest names no page, so the default takes its place.
      EXPECT_EQ(s.pageUrl, kDefaultReleasePage);
      EXPECT_TRUE(s.canSelfInstall);
    } else {
      EXPECT_EQ(s.version, "");
    }
  }
  // Only another platform has files.
  writeFile(srv / "manifest.json",
            R"({"product":"Quorvant","schema":1,"version":"2.0","page":"https://example.org/r",)"
            R"("platforms":{"windows-x64":{"files":[{"path":"a","size":1,"packed":1,"url":"a","sha512":")" +
                std::string(128, 'a') + R"("}]}}})");
  sign("manifest.json");
  Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
  // Version 2.0 is newer, but its files are for windows-x64, so there is nothing to offer here.
  EXPECT_EQ(checkNow(u).state, UpdateState::UpToDate);
  // Requests ask caches for a fresh copy.
  EXPECT_NE(test::readWholeFile(root / "requests.log").find("GET /manifest.json no-cache"), std::string::npos);
}

TEST_F(UpdaterTest, InstallsPatchesAndPackagesOfChangedFilesOnly) {
  // Random bytes hardly compress, so a package costs about 200000 bytes while a patch needs little
  // more than the new tail.
  const std::string oldLib = noise(200000, 1) + "old tail";
  writeFile(prog / "lib/libdata.so", oldLib);
  writeFile(prog / "share/same.txt", "unchanged");
  const fs::path entry = uninstallEntryPath();
  ASSERT_FALSE(entry.empty());
  // A second group follows the version line, so the test can see that the line is replaced in
  // place and not appended at the end of the file.
  writeFile(entry, "[Desktop Entry]\nName=Quorvant\nExec=\"" + (prog / "quorvant").string() +
                       "\" %F\nX-Quorvant-Version=1.7.0\n\n[Desktop Action x]\nExec=y\n");
  const std::string newLib = oldLib.substr(0, 200000) + "new tail, a bit longer";
  // The order fixes the served numbers: the program is 0, the library 1, the unchanged file 2 and
  // the new one 3.
  publish("1.8.0", {{"quorvant", "program 1.8.0\n", "", true},
                    {"lib/libdata.so", newLib, oldLib},
                    {"share/same.txt", "unchanged"},
                    {"share/sub/new.txt", "brand new"}});
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
  ASSERT_EQ(checkNow(u).state, UpdateState::Available);
  u.install();
  const UpdateStatus s = settle(u);
  ASSERT_EQ(s.state, UpdateState::Installed) << s.message;
  // The total covers what was planned for download, and on success the counter has to reach it
  // exactly.
  EXPECT_EQ(s.doneBytes, s.totalBytes);
  EXPECT_LT(s.totalBytes, 2000u);  // the library came as a small patch
  EXPECT_EQ(test::readWholeFile(prog / "quorvant"), "program 1.8.0\n");
  EXPECT_EQ(test::readWholeFile(prog / "lib/libdata.so"), newLib);
  EXPECT_EQ(test::readWholeFile(prog / "share/sub/new.txt"), "brand new");
  struct stat st {};
  ASSERT_EQ(::stat((prog / "quorvant").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits; the program was published with
  // exec set and must stay executable.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(leftovers().empty());
  const std::string requests = test::readWholeFile(root / "requests.log");
  EXPECT_EQ(requests.find("same"), std::string::npos);
  EXPECT_NE(requests.find("GET /pkg/1.patch"), std::string::npos);
  // A patch that works must make the full package unnecessary, so that package is never requested.
  EXPECT_EQ(requests.find("GET /pkg/1.zst"), std::string::npos);
  // Three of the four listed files differ or are missing; share/same.txt is not counted.
  EXPECT_NE(logText().find("Update auf 1.8.0 installiert (3 Dateien)"), std::string::npos);
  const std::string entryText = test::readWholeFile(entry);
  EXPECT_NE(entryText.find("X-Quorvant-Version=1.8.0\n\n[Desktop Action x]"), std::string::npos) << entryText;
  // Installed lasts; neither a check nor an install changes it.
  u.check(true);
  u.install();
  // Read without waiting, because neither call may start any work in this state.
  EXPECT_EQ(u.status().state, UpdateState::Installed);
}

TEST_F(UpdaterTest, BrokenPatchFallsBackToThePackage) {
  const std::string old = noise(100000, 2);
  writeFile(prog / "data.bin", old);
  // The positional values mean no exec flag but a broken patch, made against exactly the installed
  // bytes so that it is tried first.
  publish("1.8.0", {{"data.bin", old + "b", old, false, true}});
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
  ASSERT_EQ(checkNow(u).state, UpdateState::Available);
  u.install();
  const UpdateStatus s = settle(u);
  ASSERT_EQ(s.state, UpdateState::Installed) << s.message;
  EXPECT_EQ(test::readWholeFile(prog / "data.bin"), old + "b");
  const uint64_t patch = fs::file_size(srv / "pkg/0.patch"), pkg = fs::file_size(srv / "pkg/0.zst");
  // The plan held only the patch; falling back adds the package to the total, and the bytes spent
  // on the useless patch stay counted on both sides.
  EXPECT_EQ(s.totalBytes, patch + pkg);
  EXPECT_EQ(s.doneBytes, patch + pkg);
  EXPECT_NE(logText().find("Update: Patch für data.bin unbrauchbar ("), std::string::npos);
}

TEST_F(UpdaterTest, FailedInstallLeavesTheFolderAsItWas) {
  writeFile(prog / "a.txt", "a old");
  writeFile(prog / "b.txt", "b old");
  writeFile(prog / "c.txt", "c old");
  // The package of c.txt holds the bytes of a.txt. "a new" and "c new" are both five characters
  // long, so the length gives nothing away and only the digest differs.
  publish("1.8.0", {{"a.txt", "a new"}, {"b.txt", "b new"}, {"c.txt", "c new", "", false, false, true}});
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  {
    // A package whose bytes are not the announced file.
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    ASSERT_EQ(checkNow(u).state, UpdateState::Available);
    u.install();
    const UpdateStatus s = settle(u);
    EXPECT_EQ(s.state, UpdateState::Error);
    EXPECT_TRUE(s.installFailed);
    EXPECT_EQ(s.message, "c.txt: Prüfsumme stimmt nicht");
    // The package of a.txt was fine, yet the file must stay old, because a release is installed as
    // a whole or not at all.
    EXPECT_EQ(test::readWholeFile(prog / "a.txt"), "a old");
    EXPECT_TRUE(leftovers().empty());
  }
  // The swap fails on the second of three files: the first is put back.
  publish("1.8.0", {{"a.txt", "a new"}, {"b.txt", "b new"}, {"c.txt", "c new"}});
  // Setting the flag needs sufficient rights and a file system that knows it; where it fails, the
  // second half is skipped.
  if (std::system(("chattr +i " + q(prog / "b.txt") + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no immutable files here";
  Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
  ASSERT_EQ(checkNow(u).state, UpdateState::Available);
  u.install();
  const UpdateStatus s = settle(u);
  // Cleared right after the install has settled and before the checks, so a failing check leaves
  // no immutable file behind.
  std::system(("chattr -i " + q(prog / "b.txt")).c_str());
  EXPECT_EQ(s.state, UpdateState::Error);
  // Only the start is compared, since the rest depends on the system's reason.
  EXPECT_EQ(s.message.rfind("kann b.txt nicht ersetzen: ", 0), 0u) << s.message;
  EXPECT_EQ(test::readWholeFile(prog / "a.txt"), "a old");
  EXPECT_EQ(test::readWholeFile(prog / "b.txt"), "b old");
  EXPECT_EQ(test::readWholeFile(prog / "c.txt"), "c old");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdaterTest, NothingToFetchAndRefusedInstalls) {
  // The published bytes equal those SetUp installed, so the version is newer but no file differs.
  publish("1.8.0", {{"quorvant", "program 1.7.0\n"}});
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  {
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    u.install();  // nothing available yet
    EXPECT_EQ(u.status().state, UpdateState::NotChecked);
    ASSERT_EQ(checkNow(u).state, UpdateState::Available);
    u.install();
    // An empty plan still runs through to Installed, and the log reports 0 files.
    EXPECT_EQ(settle(u).state, UpdateState::Installed);
    EXPECT_NE(logText().find("Update auf 1.8.0 installiert (0 Dateien)"), std::string::npos);
  }
  // Started through a link, the program cannot replace itself.
  fs::create_symlink(prog / "quorvant", root / "link");
  // The path handed over is the link itself, not the program it points to.
  Updater linked(keyFromSeed(kSeedHex), root / "link");
  const UpdateStatus s = checkNow(linked);
  EXPECT_EQ(s.state, UpdateState::Available);
  EXPECT_FALSE(s.canSelfInstall);
  linked.install();
  // install must be a no-op here: the update stays on offer, and no error is raised.
  EXPECT_EQ(linked.status().state, UpdateState::Available);
  EXPECT_NE(logText().find("Update: Version 1.8.0 verfügbar (nur manuell installierbar)"), std::string::npos);
}

// A release server that trickles: a manifest sent a byte a second ends the
// check within its deadline, after which a new check can start; a package
// sent that way is what the user can cancel, which leaves the folder as it
// was and lets the next check run.
TEST_F(UpdaterTest, TricklingServersEndTheCheckAndAnInstallCanBeCancelled) {
  publish("1.8.0", {{"quorvant", "program 1.8.0\n"}});
  // The handler runs outside the test's thread, so this flag is read and changed only under the
  // mutex; packageStarted is atomic for the same reason.
  bool trickleManifest = true;
  std::atomic<bool> packageStarted{false};
  std::mutex m;
  test::LocalHttpServer server([&](const test::HttpRequestSeen& r, test::HttpConnection& c) {
    const std::string path = r.target.substr(1);
    const std::string data = test::readWholeFile(srv / path);
    // Packages are always slow, the manifest only while the flag is set, and the signature never.
    bool slow = path.starts_with("pkg/");
    {
      std::lock_guard lock(m);
      slow = slow || (trickleManifest && path == "manifest.json");
    }
    if (!slow) {
      c.respond(200, data);
      return;
    }
    // The full length is announced at once, so the client knows that more is coming and keeps
    // waiting.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n");
    // Set once the header is out, which tells the test that the download is under way.
    if (path.starts_with("pkg/")) packageStarted = true;
    for (char ch : data)
      if (!c.write(std::string(1, ch)) || !c.pause(1000)) break;
    c.close();
  });
  // Points at this in-process server instead of the fixture's Python server; both serve the same
  // folder.
  ScopedEnv env("QUORVANT_UPDATE_URL", server.url("/manifest.json"));
  Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
  u.check(true);
  // settle gives up after 30 seconds, which may be too short for the check's own deadline, so this
  // test waits by itself. The limit also bounds the later wait for the package.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (u.status().state == UpdateState::Checking && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  UpdateStatus s = u.status();
  ASSERT_EQ(s.state, UpdateState::Error);
  EXPECT_FALSE(s.installFailed);
  EXPECT_EQ(s.message.rfind("Manifest nicht erreichbar: Verbindung abgebrochen", 0), 0u) << s.message;
  {
    std::lock_guard lock(m);
    trickleManifest = false;
  }
  ASSERT_EQ(checkNow(u).state, UpdateState::Available);

  u.install();
  // Read right after the call, so install must set the state before it returns.
  ASSERT_EQ(u.status().state, UpdateState::Installing);
  // Cancelling only after the package has begun makes sure that a running transfer is interrupted,
  // not a job that has yet to start.
  while (!packageStarted.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  u.cancelInstall();
  s = settle(u);
  EXPECT_EQ(s.state, UpdateState::Error);
  EXPECT_TRUE(s.installFailed);
  EXPECT_EQ(s.message, "quorvant: abgebrochen");
  EXPECT_EQ(test::readWholeFile(prog / "quorvant"), "program 1.7.0\n");
  EXPECT_TRUE(leftovers().empty());
  // The same Updater is used again: a cancelled install must not block later checks.
  EXPECT_EQ(checkNow(u).state, UpdateState::Available);
}

// A link inside the program folder must not carry a correctly signed file
// out of it, neither as a folder on the way nor as the file itself; the
// install is refused before anything is fetched or written.
TEST_F(UpdaterTest, LinksInTheProgramFolderRefuseTheInstall) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  writeFile(outside / "kept.txt", "kept");
  struct Case {
    const char* path;
    const char* link;    // made in the program folder
    fs::path pointsTo;
  };
  // The first two put a link on the way to the file, at the top and one level down; the last two
  // make the file itself a link.
  const Case cases[] = {
      {"data/x.txt", "data", outside},
      {"share/data/x.txt", "share/data", outside},
      {"kept.txt", "kept.txt", outside / "kept.txt"},
      {"share/inner.txt", "share/inner.txt", prog / "quorvant"},  // even a link that stays inside
  };
  ScopedEnv env("QUORVANT_UPDATE_URL", url("manifest.json"));
  for (const Case& c : cases) {
    fs::create_directories((prog / c.link).parent_path());
    fs::create_symlink(c.pointsTo, prog / c.link);
    // The harmless program file comes first in the list, so its unchanged content shows that the
    // bad path is found before any swap.
    publish("1.8.0", {{"quorvant", "program 1.8.0\n"}, {c.path, "from the release"}});
    Updater u(keyFromSeed(kSeedHex), prog / "quorvant");
    ASSERT_EQ(checkNow(u).state, UpdateState::Available) << c.path;
    u.install();
    const UpdateStatus s = settle(u);
    EXPECT_EQ(s.state, UpdateState::Error) << c.path;
    EXPECT_TRUE(s.installFailed) << c.path;
    EXPECT_EQ(s.message, std::string(c.path) + ": unzulässiger Dateipfad");
    EXPECT_EQ(test::readWholeFile(prog / "quorvant"), "program 1.7.0\n") << c.path;
    EXPECT_EQ(test::readWholeFile(outside / "kept.txt"), "kept") << c.path;
    EXPECT_FALSE(fs::exists(outside / "x.txt")) << c.path;
    EXPECT_FALSE(fs::exists(outside / "x.txt.qv-new")) << c.path;
    EXPECT_TRUE(leftovers().empty()) << c.path;
    // Removes the link and not its target, so the next case starts with a program folder free of
    // links.
    fs::remove(prog / c.link);
  }
  // Checked after all cases: not one package was requested, so the refusal comes ahead of the
  // downloads.
  EXPECT_EQ(test::readWholeFile(root / "requests.log").find("GET /pkg/"), std::string::npos);
}

// The half of the crash test that runs in a child process: it installs and
// kills itself in the middle of the swap.
TEST(UpdaterCrash, Child) {
  const char* folder = std::getenv("QUOR_UPDATE_CRASH_PROG");
  // In a normal run the variable is unset and the test skips itself; the parent test sets it for
  // the child only.
  if (!folder) GTEST_SKIP() << "runs only as the child of the crash test";
  Updater u(keyFromSeed(kSeedHex), fs::path(folder) / "quorvant");
  u.check(true);
  // Exit codes 3 and 4 tell the parent whether the check failed or the install survived; both
  // differ from death by signal.
  if (UpdaterTest::settle(u).state != UpdateState::Available) std::_Exit(3);
  u.setSwapHook([](const fs::path& target, int step) {
    // SIGKILL cannot be caught, so no destructor or rollback runs, much like a power cut for the
    // process. By step 0 of b.txt, a.txt has already been swapped.
    if (target.filename() == "b.txt" && step == 0) ::raise(SIGKILL);
  });
  u.install();
  UpdaterTest::settle(u);
  // Reached only if the hook did not fire, and then ends the child without the framework's own
  // reporting.
  std::_Exit(4);
}

TEST_F(UpdaterTest, KilledMidSwapNextStartFindsEveryFile) {
  writeFile(prog / "a.txt", "a old");
  writeFile(prog / "b.txt", "b old");
  writeFile(prog / "c.txt", "c old");
  publish("1.8.0", {{"a.txt", "a new"}, {"b.txt", "b new"}, {"c.txt", "c new"}});
  // The running test binary starts itself again, and the filter narrows the child to the one test
  // that does the crash.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=UpdaterCrash.Child";
  const std::string progEnv = "QUOR_UPDATE_CRASH_PROG=" + prog.string();
  const std::string urlEnv = "QUORVANT_UPDATE_URL=" + url("manifest.json");
  // The list holds pointers only, so the two strings above must live until the spawn. It has to
  // end with a null pointer.
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(const_cast<char*>(progEnv.c_str()));
  envp.push_back(const_cast<char*>(urlEnv.c_str()));
  envp.push_back(nullptr);
  const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exit with 3 or 4 would mean that the child never reached the swap of b.txt, and the checks
  // below would be meaningless.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  // Killed with a backup made for b.txt: every file is there, old or new.
  EXPECT_EQ(test::readWholeFile(prog / "a.txt"), "a new");
  EXPECT_EQ(test::readWholeFile(prog / "b.txt"), "b old");
  EXPECT_EQ(test::readWholeFile(prog / "c.txt"), "c old");
  EXPECT_FALSE(leftovers().empty());
  // Does by hand what a later start would do; it must clear the remains without touching the
  // finished or the untouched files.
  removeUpdateLeftoversIn(prog);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(test::readWholeFile(prog / "b.txt"), "b old");
  EXPECT_EQ(test::readWholeFile(prog / "c.txt"), "c old");
}

// A backup is deleted when its file exists and put back under the plain name when it does not.
// Files ending in .qv-new go in either case, as the installed name never depends on them.
TEST_F(UpdaterTest, LeftoversGoButNeverTheOnlyCopy) {
  writeFile(prog / "a.dll", "a");
  writeFile(prog / "a.dll.qv-old", "stale a");
  writeFile(prog / "a.dll.qv-old3", "stale a 3");
  writeFile(prog / "b.txt.qv-new", "half written");
  writeFile(prog / "gone.txt.qv-old", "the only copy");
  // A backup with a number behind its suffix is restored like a plain one, also in a subfolder.
  writeFile(prog / "sub/deep.so.qv-old1", "only deep copy");
  writeFile(prog / "sub/x.qv-new", "x");
  // The suffix has to match to its end, so a name that merely begins like it is kept.
  writeFile(prog / "keep.qv-newer", "not ours");
  fs::create_directories(root / "outside");
  writeFile(root / "outside/o.qv-new", "outside");
  // The cleanup must not follow this link, or it would delete files that lie outside the program
  // folder.
  fs::create_directory_symlink(root / "outside", prog / "linked");
  removeUpdateLeftoversIn(prog);
  EXPECT_EQ(test::readWholeFile(prog / "a.dll"), "a");
  EXPECT_EQ(test::readWholeFile(prog / "gone.txt"), "the only copy");
  EXPECT_EQ(test::readWholeFile(prog / "sub/deep.so"), "only deep copy");
  EXPECT_TRUE(fs::exists(prog / "keep.qv-newer"));
  EXPECT_TRUE(fs::exists(root / "outside/o.qv-new"));
  // The backup of gone.txt is absent too, because its content now lives under the plain name.
  for (const char* name : {"a.dll.qv-old", "a.dll.qv-old3", "b.txt.qv-new", "sub/x.qv-new", "gone.txt.qv-old"})
    EXPECT_FALSE(fs::exists(prog / name)) << name;
  EXPECT_NE(logText().find("Update-Rest entfernt: a.dll.qv-old"), std::string::npos);
}

TEST_F(UpdaterTest, RestartedProgramInheritsNoDescriptorAndGetsTheLock) {
  // The probe stands in for the program: it records its descriptors, its
  // folder and arguments, then waits for the lock the old program holds.
  fs::copy_file(QUOR_RESTART_PROBE, prog / "quorvant", fs::copy_options::overwrite_existing);
  const fs::path lockFile = root / "lock";
  const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);  // inheritable on purpose
  ASSERT_GE(lockFd, 0);
  // Such a lock belongs to the open file and not to the process. If the restarted program
  // inherited the descriptor, the lock would outlast the close below and the probe could not get
  // it.
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
  ScopedEnv env("QUOR_PROBE_LOCK", lockFile.string());
  const int pid = restartProgramIn(prog);
  ASSERT_GT(pid, 0);
  ::close(lockFd);  // the old program ends
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The probe tries 200 times with pauses of 50 ms, about 10 seconds, and exits with 0 only if it
  // got the lock.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Finding the file here also proves the working folder, since the probe writes it under a
  // relative name.
  EXPECT_EQ(test::readWholeFile(prog / "probe.txt"), "args: --after-update\nfds: 0 1 2\nlock: taken\n");

  fs::remove(prog / "quorvant");
  EXPECT_EQ(restartProgramIn(prog), -1);
  // Error 2 is the system's code for a file that does not exist.
  EXPECT_NE(logText().find("Neustart nach dem Update fehlgeschlagen (Fehler 2)"), std::string::npos);
}

TEST(UninstallEntry, VersionOnlyForThisInstallation) {
  // The folder comes from the Exec line of the [Desktop Entry] group, with quotes and arguments
  // stripped. A bare program name or an Exec line in another group gives an empty path.
  EXPECT_EQ(installLocationFromEntry("[Desktop Entry]\nExec=/opt/q/quorvant %F\n"), fs::path("/opt/q"));
  EXPECT_EQ(installLocationFromEntry("[Desktop Entry]\nExec=\"/opt/my q/quorvant\" %F\n"), fs::path("/opt/my q"));
  EXPECT_EQ(installLocationFromEntry("[Desktop Entry]\nExec=quorvant\n"), fs::path());
  EXPECT_EQ(installLocationFromEntry("[Other]\nExec=/a/b\n[Desktop Entry]\n"), fs::path());
  // An entry without a version line gets one added at the end of its group.
  EXPECT_EQ(entryWithVersion("[Desktop Entry]\nName=Q\n", "1.8.0"), "[Desktop Entry]\nName=Q\nX-Quorvant-Version=1.8.0\n");

  const fs::path dir = test::makeScratchDir("uninstall");
  fs::create_directories(dir / "prog");
  fs::create_directories(dir / "elsewhere");
  // Belongs to an installation in another folder, so its text must come back unchanged to the
  // byte.
  const std::string other = "[Desktop Entry]\nExec=" + (dir / "elsewhere/quorvant").string() + "\nX-Quorvant-Version=1\n";
  writeFile(dir / "e.desktop", other);
  setUninstallDisplayVersion(dir / "e.desktop", dir / "prog", "1.8.0");
  EXPECT_EQ(test::readWholeFile(dir / "e.desktop"), other);
  // A missing entry is left missing; updating must not create one.
  setUninstallDisplayVersion(dir / "missing.desktop", dir / "prog", "1.8.0");
  EXPECT_FALSE(fs::exists(dir / "missing.desktop"));
  // The same folder under another name counts.
  fs::create_directory_symlink(dir / "prog", dir / "alias");
  // The entry names the folder through a link, so a plain comparison of path texts would wrongly
  // take it for another installation.
  writeFile(dir / "e.desktop", "[Desktop Entry]\nExec=" + (dir / "alias/quorvant").string() + "\nX-Quorvant-Version=1\n");
  setUninstallDisplayVersion(dir / "e.desktop", dir / "prog", "1.8.0");
  EXPECT_NE(test::readWholeFile(dir / "e.desktop").find("X-Quorvant-Version=1.8.0\n"), std::string::npos);
  // This test uses no fixture, so it has to remove its scratch folder itself.
  fs::remove_all(dir);
}
