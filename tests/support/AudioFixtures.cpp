/*
 * Runs external audio tools as child processes and keeps the files they make in one folder per
 * process. A request by name first makes sure the folder exists, then takes gMutex, looks in
 * gCache and builds on a miss; the encoded tones first get tone.wav through the same cache. gMutex
 * guards the folder path and the cache and stays held while a tool runs, so named and long
 * fixtures are built one at a time. Long fixtures are found again by their file on disk instead of
 * through gCache. A failing tool shows up as an empty path or an empty vector.
 */
#include "AudioFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

extern char** environ;

namespace quor::test {
namespace fs = std::filesystem;

// The caller owns the started process and has to pass its id to toolSucceeded, which reaps it.
int spawnTool(const std::vector<std::string>& argv, int stdoutFd) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn call. posix_spawnp needs
  // the list to end in a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

bool toolSucceeded(int pid) {
  // Keeps the -1 of a failed spawn away from waitpid, where it would mean any child.
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runTool(const std::vector<std::string>& argv) { return toolSucceeded(spawnTool(argv)); }

namespace {

std::mutex gMutex;
fs::path gDir;
std::map<std::string, fs::path> gCache;

void removeDir() {
  // The error_code overload keeps remove_all from throwing while the process exits.
  std::error_code ec;
  if (!gDir.empty()) fs::remove_all(gDir, ec);
}

fs::path makeDir() {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  std::string base = (root && *root ? fs::path(root) : fs::temp_directory_path()).string() + "/audio-fixtures-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy. It
  // creates the last folder only; the one named by QUOR_TEST_ROOT must already exist.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  std::atexit(removeDir);
  return fs::path(buf.data());
}

std::string s(const fs::path& p) { return p.string(); }

// Builds one fixture (gMutex held).
bool build(const std::string& name, const fs::path& out);

// Call with gMutex held. A failed build is cached as an empty path too, so a missing encoder is
// tried once per name and not again.
fs::path fixtureLocked(const std::string& name) {
  auto it = gCache.find(name);
  if (it != gCache.end()) return it->second;
  const fs::path out = gDir / name;
  fs::path result = build(name, out) && fs::exists(out) ? out : fs::path();
  gCache[name] = result;
  return result;
}

std::vector<std::string> ffmpegArgs(const fs::path& in, std::vector<std::string> codec, const fs::path& out) {
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", s(in), "-map_metadata", "-1"};
  a.insert(a.end(), codec.begin(), codec.end());
  a.push_back(s(out));
  return a;
}

// `ext` is the tail of the file name, not always a plain extension: "-alac.m4a" and ".m4a" share a
// container and differ in codec.
bool encode(const fs::path& wav, const std::string& ext, const fs::path& out) {
  if (ext == ".wav") return fs::copy_file(wav, out, fs::copy_options::overwrite_existing);
  if (ext == ".flac") return runTool({"flac", "-s", "-f", "-o", s(out), s(wav)});
  if (ext == ".mp3") return runTool({"lame", "--quiet", "-b", "192", s(wav), s(out)});
  if (ext == ".ogg") return runTool({"oggenc", "-Q", "-q", "5", "-o", s(out), s(wav)});
  if (ext == ".opus") return runTool({"opusenc", "--quiet", "--bitrate", "128", s(wav), s(out)});
  if (ext == ".m4a") return runTool(ffmpegArgs(wav, {"-c:a", "aac", "-b:a", "192k"}, out));
  if (ext == "-alac.m4a") return runTool(ffmpegArgs(wav, {"-c:a", "alac"}, out));
  if (ext == ".mp4") return runTool(ffmpegArgs(wav, {"-c:a", "aac", "-b:a", "192k", "-f", "mp4"}, out));
  if (ext == ".aac") return runTool(ffmpegArgs(wav, {"-c:a", "aac", "-b:a", "192k", "-f", "adts"}, out));
  return false;
}

bool build(const std::string& name, const fs::path& out) {
  // -R puts sox in repeatable mode, so the pink noise is the same in each run.
  if (name == "tone.wav")
    return runTool({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", s(out), "synth", "3", "sine", "440",
                    "pinknoise", "vol", "0.5"});
  if (name == "tone24.flac") {
    const fs::path wav = gDir / "tone24.wav";
    return runTool({"sox", "-R", "-n", "-r", "48000", "-c", "1", "-b", "24", s(wav), "synth", "2", "sine", "1000",
                    "vol", "0.7"}) &&
           runTool({"flac", "-s", "-f", "-o", s(out), s(wav)});
  }
  static const std::map<std::string, std::string> kEncoded = {
      {"tone.flac", ".flac"},        {"tone.mp3", ".mp3"},           {"tone.ogg", ".ogg"},
      {"tone.opus", ".opus"},        {"tone-aac.m4a", ".m4a"},       {"tone-alac.m4a", "-alac.m4a"},
      {"tone-aac.mp4", ".mp4"},      {"tone.aac", ".aac"}};
  auto it = kEncoded.find(name);
  if (it == kEncoded.end()) return false;
  // gMutex is already held and not recursive, so this has to be fixtureLocked; audioFixture would
  // deadlock here.
  const fs::path wav = fixtureLocked("tone.wav");
  return !wav.empty() && encode(wav, it->second, out);
}

}  // namespace

const fs::path& audioFixtureDir() {
  std::lock_guard lock(gMutex);
  // When the folder could not be made, gDir stays empty and the next call tries again.
  if (gDir.empty()) gDir = makeDir();
  return gDir;
}

fs::path audioFixture(const std::string& name) {
  // Takes and releases gMutex itself, so it must come before the lock below.
  audioFixtureDir();
  std::lock_guard lock(gMutex);
  return fixtureLocked(name);
}

fs::path longAudioFixture(const std::string& ext, int seconds) {
  audioFixtureDir();
  std::lock_guard lock(gMutex);
  const std::string key = "long" + std::to_string(seconds);
  const fs::path wav = gDir / (key + ".wav");
  if (!fs::exists(wav)) {
    // Two tones with a tremolo and pink noise: busy enough for the lossy
    // encoders to spend their bits.
    if (!runTool({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", s(wav), "synth", std::to_string(seconds),
                  "sine", "220-880", "pinknoise", "tremolo", "3", "40", "vol", "0.5"}))
      return {};
  }
  const fs::path out = gDir / (key + (ext == "-alac.m4a" ? ext : ext));
  // For ".wav" the output is the source file itself, so this returns before encode could copy a
  // file onto itself. With ".mp3" and 60 seconds, long60.wav is encoded to long60.mp3.
  if (fs::exists(out)) return out;
  return encode(wav, ext, out) ? out : fs::path();
}

fs::path writeFixtureBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
  // A file of the same name is overwritten. If the file cannot be opened, the stream is in a
  // failed state and the result is an empty path.
  const fs::path out = audioFixtureDir() / name;
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return f ? out : fs::path();
}

std::vector<unsigned char> readFileBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

std::vector<float> ffmpegDecode(const fs::path& path) {
  static std::mutex m;
  static int counter = 0;
  fs::path raw;
  {
    std::lock_guard lock(m);
    // The counter gives each call its own raw file, so decodes on several threads do not overwrite
    // each other's output.
    raw = audioFixtureDir() / ("ffmpeg-" + std::to_string(counter++) + ".f32");
  }
  if (!runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", s(path), "-f", "f32le", "-c:a", "pcm_f32le", s(raw)}))
    return {};
  const std::vector<unsigned char> bytes = readFileBytes(raw);
  std::error_code ec;
  fs::remove(raw, ec);
  // Whole floats only: 10 bytes give 2 floats and the last 2 bytes are dropped.
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

}  // namespace quor::test
