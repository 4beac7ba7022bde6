#include "VideoProbe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace quor::test {

bool captureTool(const std::vector<std::string>& argv, std::string& out) {
  out.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ProbedStream::get(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

double ProbedStream::number(const std::string& key) const {
  const std::string v = get(key);
  if (v.empty()) return 0.0;
  const size_t slash = v.find('/');
  if (slash != std::string::npos) {
    const double den = std::strtod(v.c_str() + slash + 1, nullptr);
    return den != 0.0 ? std::strtod(v.c_str(), nullptr) / den : 0.0;
  }
  return std::strtod(v.c_str(), nullptr);
}

const ProbedStream* ProbedVideo::stream(const std::string& codecType) const {
  for (const ProbedStream& s : streams)
    if (s.get("codec_type") == codecType) return &s;
  return nullptr;
}

ProbedVideo probeVideo(const std::filesystem::path& file) {
  ProbedVideo result;
  std::string out;
  if (!captureTool({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of",
                    "default", file.string()},
                   out))
    return result;
  std::istringstream lines(out);
  std::string line;
  ProbedStream* current = nullptr;
  bool inFormat = false;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") {
      result.streams.emplace_back();
      current = &result.streams.back();
    } else if (line == "[/STREAM]") {
      current = nullptr;
    } else if (line == "[FORMAT]") {
      inFormat = true;
    } else if (line == "[/FORMAT]") {
      inFormat = false;
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (current) current->fields[key] = value;
      else if (inFormat && key == "format_name") result.formatName = value;
    }
  }
  result.ok = !result.streams.empty();
  return result;
}

}  // namespace quor::test
