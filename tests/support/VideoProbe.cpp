/*
 * Runs command-line tools and turns ffprobe's text report into streams whose fields a test can
 * look up by name. probeVideo collects the text through captureTool, then files each key=value
 * line under the section it stands in. Values stay strings until number converts one, and a
 * missing field reads as an empty string or 0 rather than an error.
 */
#include "VideoProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "AudioFixtures.h"

namespace quor::test {

bool captureTool(const std::vector<std::string>& argv, std::string& out) {
  out.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const int pid = spawnTool(argv, fds[1]);
  // The parent's copy of the write end must go before reading: while it is open, read never
  // reports the end and the loop hangs.
  close(fds[1]);
  if (pid < 0) {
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
  return toolSucceeded(pid);
}

std::string ProbedStream::get(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

double ProbedStream::number(const std::string& key) const {
  const std::string v = get(key);
  if (v.empty()) return 0.0;
  // "30000/1001" gives about 29.97; "0/0" gives 0 instead of a division by zero.
  const size_t slash = v.find('/');
  if (slash != std::string::npos) {
    const double den = std::strtod(v.c_str() + slash + 1, nullptr);
    return den != 0.0 ? std::strtod(v.c_str(), nullptr) / den : 0.0;
  }
  return std::strtod(v.c_str(), nullptr);
}

// The result points into streams, so it dies with this object or when streams changes.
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
      // Valid only until the next emplace_back, which may move the streams; each new section sets
      // it again.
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
