/*
 * Runs a real icecast2 server on a loopback port, feeds its mounts from ffmpeg processes and
 * steers it with curl requests to its status and admin pages. The constructor sets port_ only once
 * the server has proved to be its own, and the other methods build their addresses from that port.
 * Each source joins an ffmpeg process, the pipe with its progress lines and a thread reading that
 * pipe; they are taken down in that order, because the thread ends when ffmpeg closes its end. A
 * process that has already been reaped gets the pid -1, so that it is not signalled again.
 */
#include "IcecastPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>

#include "AudioFixtures.h"
#include "RadioTestKit.h"
#include "ScratchDir.h"

namespace quor::test {

namespace {

// Written into the server's configuration and used again in the ffmpeg address and the curl calls,
// so both sides agree.
constexpr const char* kSourcePassword = "quor-source";
constexpr const char* kAdminPassword = "quor-admin";

// Binds to port 0, which makes the kernel choose, and reads the choice back with getsockname. The
// socket is closed before returning, so the port is only a likely candidate and not a reservation.
// Returns 0 if either call fails.
uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Returns whatever curl printed, which may be empty after a failure or the five-second limit.
// Callers therefore look for a marker that must be present rather than for an error.
std::string curlOut(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::vector<std::string> argv = {"curl", "-s", "-m", "5", "--noproxy", "*"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The parent's copy of the write end is closed right after this; with it open, the read loop
  // would not see the end of the output.
  const int pid = spawnTool(argv, fds[1]);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(fds[0]);
  // Comes after the pipe is drained, since a child with more output than the pipe holds blocks
  // until somebody reads. The result is dropped because callers judge by the text.
  toolSucceeded(pid);
  return out;
}

void stopProcess(int pid) {
  // A guard with weight: kill() with 0 signals the whole process group, and with -1 every process
  // the caller may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Gives the process 100 rounds of 20 ms, about two seconds, to end by itself before SIGKILL. The
  // pid must be a child not yet reaped, otherwise the loop runs out and the signal goes to a
  // number the kernel may have reused.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

IcecastPeer::IcecastPeer() {
  dir_ = makeScratchDir("icecast");
  if (dir_.empty()) return;
  // Made before the chown, so that the log folder changes owner as well.
  std::filesystem::create_directories(dir_ / "log");
  // icecast2 refuses to run as root; it changes to its own user, which must
  // be able to write its log folder.
  runTool({"chown", "-R", "icecast2:icecast", dir_.string()});
  runTool({"chmod", "755", dir_.string()});
  // The port is free when chosen but may be taken before icecast binds it,
  // by a peer of a test running beside this one: the status page then comes
  // from that other server. Our server names its own folder as location.
  const std::string location = dir_.filename().string();
  for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
    const uint16_t port = freePort();
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before icecast2 reads it. The metadata interval of 1600 bytes is 0.1 s at 16000 bytes a
    // second, that is 128 kbit/s.
    std::ofstream(dir_ / "icecast.xml")
        << "<icecast><location>" << location << "</location>"
           "<limits><clients>50</clients><sources>8</sources><queue-size>524288</queue-size>"
           "<client-timeout>30</client-timeout><header-timeout>15</header-timeout><source-timeout>10</source-timeout>"
           "<burst-size>65535</burst-size></limits>"
           "<authentication><source-password>" << kSourcePassword << "</source-password>"
           "<relay-password>" << kSourcePassword << "</relay-password><admin-user>admin</admin-user>"
           "<admin-password>" << kAdminPassword << "</admin-password></authentication>"
           "<hostname>127.0.0.1</hostname><listen-socket><port>" << port << "</port>"
           "<bind-address>127.0.0.1</bind-address></listen-socket><fileserve>1</fileserve>"
           "<paths><basedir>/usr/share/icecast2</basedir><logdir>" << (dir_ / "log").string() << "</logdir>"
           "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>"
           "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>"
           // Titles come at most 0.1 s of bytes late, not a whole second.
           "<mount><mount-name>/live.mp3</mount-name><mp3-metadata-interval>1600</mp3-metadata-interval></mount>"
           "<security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner>"
           "</security></icecast>\n";
    pid_ = spawnTool({"icecast2", "-c", (dir_ / "icecast.xml").string()});
    if (pid_ <= 0) return;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    bool exited = false;
    const bool ours = waitUntil([&] {
      // waitpid also reaps the process, so the result is kept in `exited`. It ends the wait early
      // and makes `ours` false even though the condition was met.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) exited = true;
      return exited || curlOut({base + "/status-json.xsl"}).find("\"" + location + "\"") != std::string::npos;
    }, 30) && !exited;
    if (ours) {
      port_ = port;
    } else {
      // Still running but not recognised as ours: stopped here, so that the next attempt with a
      // new port does not leave it behind.
      if (!exited) stopProcess(pid_);
      pid_ = -1;
    }
  }
}

IcecastPeer::~IcecastPeer() {
  stopping_.store(true);
  // Sources go before the server. The descriptor is closed only after the join, because the reader
  // uses it until then.
  for (auto& s : sources_) {
    stopProcess(s->pid);
    if (s->reader.joinable()) s->reader.join();
    if (s->progressFd >= 0) ::close(s->progressFd);
  }
  stopProcess(pid_);
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

// `path` has to begin with a slash, as it follows the port directly.
std::string IcecastPeer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns true once the admin statistics list the mount. A source that fails is kept in sources_
// all the same, so its thread and descriptor are still cleaned up. onSeconds may be empty; it is
// called on the reader thread and not on the caller's.
bool IcecastPeer::addSource(const std::string& mount, const std::string& audioExpr,
                            const std::vector<std::string>& codecArgs, const std::string& contentType,
                            const std::string& format, std::function<void(double)> onSeconds) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // ffmpeg takes the proxy variables, but not the loopback range that the
  // test environment exempts from them; it only ever talks to 127.0.0.1.
  std::vector<std::string> argv = {"env", "-u", "http_proxy", "-u", "HTTP_PROXY", "ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", audioExpr,
                                   "-progress", "pipe:1", "-stats_period", "0.1", "-flush_packets", "1"};
  argv.insert(argv.end(), codecArgs.begin(), codecArgs.end());
  for (const std::string& a : {std::string("-content_type"), contentType, std::string("-ice_name"),
                               std::string("Test FM"), std::string("-f"), format,
                               "icecast://source:" + std::string(kSourcePassword) + "@127.0.0.1:" +
                                   std::to_string(port_) + mount})
    argv.push_back(a);
  auto source = std::make_unique<Source>();
  source->mount = mount;
  source->pid = spawnTool(argv, fds[1]);
  ::close(fds[1]);
  source->progressFd = fds[0];
  const int fd = fds[0];
  // Captures copies only, so the thread does not depend on the Source, which is moved into
  // sources_ below.
  source->reader = std::thread([fd, onSeconds] {
    // ffmpeg's progress lines: "out_time_us=N" among others.
    std::string pending;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
      // A read may end in the middle of a line or bring several; the unfinished rest waits in
      // `pending` for the next one.
      pending.append(buf, size_t(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (onSeconds && line.rfind("out_time_us=", 0) == 0) {
          try {
            // The prefix is 12 characters long: "out_time_us=1500000" leaves "1500000" and reports
            // 1.5 seconds. A value that is no number makes stoll throw; the catch drops that line,
            // as an exception leaving the thread would end the program.
            onSeconds(double(std::stoll(line.substr(12))) / 1e6);
          } catch (...) {
          }
        }
      }
    }
  });
  const int pid = source->pid;
  sources_.push_back(std::move(source));
  // Checked only after the source is stored: destroying a std::thread that was not joined would
  // terminate the program.
  if (pid <= 0) return false;
  bool exited = false;
  int status = 0;
  const bool up = waitUntil([&] {
    if (::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return exited || curlOut({"-u", std::string("admin:") + kAdminPassword, url("/admin/stats")}).find(
                         "mount=\"" + mount + "\"") != std::string::npos;
  }, 30) && !exited;
  if (!up) {
    // Why, for the test's output: ffmpeg's end and icecast's own words.
    std::ifstream in(dir_ / "log" / "error.log");
    std::string log{std::istreambuf_iterator<char>(in), {}};
    // Keeps the last 2000 bytes, where the newest messages are.
    if (log.size() > 2000) log.erase(0, log.size() - 2000);
    std::fprintf(stderr, "icecast peer: mount %s did not come up (%s); icecast's error log ends:\n%s\n", mount.c_str(),
                 exited ? ("ffmpeg ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)).c_str()
                        : "ffmpeg still running",
                 log.c_str());
    if (exited) sources_.back()->pid = -1;
  }
  return up;
}

bool IcecastPeer::stopSource(const std::string& mount) {
  for (auto it = sources_.begin(); it != sources_.end(); ++it) {
    Source& s = **it;
    if (s.mount != mount) continue;
    stopProcess(s.pid);
    if (s.reader.joinable()) s.reader.join();
    if (s.progressFd >= 0) ::close(s.progressFd);
    // Destroys the Source that `s` refers to, so the wait below uses `mount` instead.
    sources_.erase(it);
    return waitUntil([&] {
      const std::string stats = curlOut({"-u", std::string("admin:") + kAdminPassword, url("/admin/stats")});
      // The root element must be there too: an empty answer from a failed request also lacks the
      // mount and would pass for success.
      return stats.find("<icestats") != std::string::npos && stats.find("mount=\"" + mount + "\"") == std::string::npos;
    }, 30);
  }
  return false;
}

// With -G the encoded fields go into the query string, so a title holding "&" is sent as %26 and
// does not start a new field.
bool IcecastPeer::setTitle(const std::string& mount, const std::string& title) const {
  const std::string out = curlOut({"-G", "-u", std::string("admin:") + kAdminPassword, "--data-urlencode",
                                   "mount=" + mount, "--data-urlencode", "mode=updinfo", "--data-urlencode",
                                   "song=" + title, url("/admin/metadata")});
  return out.find("<return>1</return>") != std::string::npos;
}

std::vector<std::string> IcecastPeer::listeners(const std::string& mount) const {
  const std::string xml =
      curlOut({"-G", "-u", std::string("admin:") + kAdminPassword, "--data-urlencode", "mount=" + mount,
               url("/admin/listclients")});
  std::vector<std::string> ids;
  // Only listeners connected for a second or more: icecast 2.4 drops the
  // whole mount when a listener is killed before its answer went out.
  static const std::regex id("<Connected>([1-9][0-9]*)</Connected><ID>([0-9]+)</ID>");
  // The first group only filters, the second is the id: "<Connected>12</Connected><ID>7</ID>"
  // yields "7", while a listener at 0 seconds is left out.
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), id); it != std::sregex_iterator(); ++it)
    ids.push_back((*it)[2]);
  return ids;
}

// Takes an id as listeners() returns it, for the same mount; true only if icecast confirms the
// kill.
bool IcecastPeer::killListener(const std::string& mount, const std::string& id) const {
  const std::string out =
      curlOut({"-G", "-u", std::string("admin:") + kAdminPassword, "--data-urlencode", "mount=" + mount,
               "--data-urlencode", "id=" + id, url("/admin/killclient")});
  return out.find("<return>1</return>") != std::string::npos;
}

}  // namespace quor::test
