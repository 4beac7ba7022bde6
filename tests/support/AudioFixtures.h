// Music files generated in the test run with sox, lame, flac, opusenc,
// oggenc and ffmpeg, made once per test process into a private folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::test {

// Runs a program from an argument vector (no shell), output discarded.
// True on exit status 0.
bool runTool(const std::vector<std::string>& argv);

// The two halves of runTool for callers that read the output: starts the
// program with standard input and error on /dev/null and standard output on
// stdoutFd (/dev/null when -1); the process id, or -1 when it did not start.
int spawnTool(const std::vector<std::string>& argv, int stdoutFd = -1);
// Waits for a process from spawnTool; true on exit status 0.
bool toolSucceeded(int pid);

// This process's fixture folder: under $QUOR_TEST_ROOT when set, else a new
// private temporary folder; removed when the process ends.
const std::filesystem::path& audioFixtureDir();

// A fixture by name, generated on first use. Known names:
//   tone.wav          3 s, 44.1 kHz, stereo, 16 bit (a sine left, pink noise right)
//   tone.flac tone.mp3 tone.ogg tone.opus   the same, encoded
//   tone-aac.m4a tone-alac.m4a tone-aac.mp4 tone.aac (ADTS)   the same, encoded by ffmpeg
//   tone24.flac       2 s, 48 kHz, mono, 24 bit
// Any other name, or a failing tool, gives an empty path.
std::filesystem::path audioFixture(const std::string& name);

// A long fixture for benchmarks: `seconds` of stereo music-like sound in the
// format of `ext` (".wav", ".flac", ".mp3", ".ogg", ".opus", ".m4a", ...).
std::filesystem::path longAudioFixture(const std::string& ext, int seconds);

// Writes `bytes` to a new file in the fixture folder.
std::filesystem::path writeFixtureBytes(const std::string& name, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readFileBytes(const std::filesystem::path& path);

// FFmpeg's own decode of a file as interleaved 32-bit floats in the file's
// own format; empty on failure.
std::vector<float> ffmpegDecode(const std::filesystem::path& path);

}  // namespace quor::test
