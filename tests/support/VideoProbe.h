// What ffprobe says about an exported video, for the export and encoder tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quor::test {

// Runs a program from an argument vector (no shell) and returns its standard
// output; false when it cannot start or exits with a status other than 0.
bool captureTool(const std::vector<std::string>& argv, std::string& out);

struct ProbedStream {
  std::map<std::string, std::string> fields;  // ffprobe's key=value lines
  std::string get(const std::string& key) const;
  double number(const std::string& key) const;  // 0 when missing; "a/b" divided
};

struct ProbedVideo {
  bool ok = false;
  std::string formatName;  // the container, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  std::vector<ProbedStream> streams;
  const ProbedStream* stream(const std::string& codecType) const;  // first of the kind
};

// ffprobe -count_frames over every stream (decodes the whole file).
ProbedVideo probeVideo(const std::filesystem::path& file);

}  // namespace quor::test
