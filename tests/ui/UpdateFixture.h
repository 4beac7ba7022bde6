// An updater that checked a release served on 127.0.0.1 and signed in the
// test, for the interface tests of the update toast and section.
#pragma once

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "update/Package.h"
#include "update/Updater.h"

namespace quor::test {

namespace fs = std::filesystem;
using update::UpdateState;

// A served, signed release and an updater that checked it.
struct CheckedUpdater {
  // matchInstalled: the release's one file is the installed one, so an
  // installation has nothing to fetch.
  // holdPackage: the package request is held open until the server stops
  // (an installation that stays in progress); otherwise it is not found.
  explicit CheckedUpdater(const std::string& version, bool serveSignature = true, bool matchInstalled = false,
                          bool holdPackage = false) {
    dir = makeScratchDir("update-ui");
    fs::create_directories(dir / "prog");
    std::ofstream(dir / "prog" / "quorvant") << "program";
    manifest = R"({"product":"Quorvant","schema":1,"version":")" + version +
               R"(","changelog":"## [1.9.0]\n### Neu\n- Alpha\n## [1.8.0]\n### Neu\n- Beta\n## [1.7.0]\n### Neu\n- Old\n",)"
               R"("platforms":{"linux-x64":{"files":[{"path":"quorvant","size":1,"packed":1,"url":"q.zst","sha512":")" +
               (matchInstalled ? update::sha512Hex("program") : std::string(128, 'a')) + R"("}]}}})";
    unsigned char seed[32] = {7};
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(key.data(), sk, seed);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(), sk);
    signature = hexEncode(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig));
    server = std::make_unique<LocalHttpServer>([this, serveSignature, holdPackage](const HttpRequestSeen& r,
                                                                                 HttpConnection& c) {
      if (r.target == "/m.json") c.respond(200, manifest);
      else if (r.target == "/q.zst" && holdPackage) c.pause(60000);
      else if (r.target == "/m.json.sig" && serveSignature) c.respond(200, signature);
      else c.respond(404, "");
    });
    ScopedEnv env("QUORVANT_UPDATE_URL", server->url("/m.json"));
    updater = std::make_unique<update::Updater>(key, dir / "prog" / "quorvant");
    updater->check(true);
    for (int i = 0; i < 1000 && updater->status().state == UpdateState::Checking; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~CheckedUpdater() {
    updater.reset();
    server.reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string manifest, signature;
  update::PublicKey key{};
  std::unique_ptr<LocalHttpServer> server;
  std::unique_ptr<update::Updater> updater;
};


inline update::UpdateState settle(const update::Updater& u) {
  for (int i = 0; i < 1000; ++i) {
    const UpdateState s = u.status().state;
    if (s != UpdateState::Checking && s != UpdateState::Installing) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return u.status().state;
}

}  // namespace quor::test
