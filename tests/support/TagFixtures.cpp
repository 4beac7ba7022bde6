/*
 * Builds small tagged audio files with external encoders and taggers, and reads tags and durations
 * back with separate tools for comparison. tagFixture() is the way in: it looks a name up in a
 * process-wide cache, and on a miss runs the recipe for that name and stores the outcome. Recipes
 * may ask tagFixture() for covers or for another fixture to start from, so calls nest under one
 * lock. The readers share toolOutput(), which runs a program and collects what it prints.
 */
#include "TagFixtures.h"

#include "AudioFixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace quor::test {
namespace fs = std::filesystem;

// Reads to the end of the output before it waits for the process; the other order could hang once
// the output fills the pipe. When no pipe can be made it returns without writing to `ok`, so
// callers start that flag as false.
std::string toolOutput(const std::vector<std::string>& argv, bool* ok) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const int pid = spawnTool(argv, fds[1]);
  ::close(fds[1]);
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  const bool good = toolSucceeded(pid);
  if (ok) *ok = good;
  return out;
}

namespace {

// Holds failures too, as empty paths. tagFixture() reads and writes it under its lock.
std::map<std::string, fs::path> gCache;

std::string s(const fs::path& p) { return p.string(); }

// Takes the kind and the path as arguments and changes the file in place. Opus R128 gains count in
// 1/256 dB, so -1280 means -5 dB and 512 means +2 dB.
const char* const kMutagenGains = R"(
import sys
from mutagen import File
from mutagen.mp4 import MP4FreeForm
kind, path = sys.argv[1], sys.argv[2]
f = File(path)
if kind == 'm4a':
    f['----:com.apple.iTunes:replaygain_album_gain'] = [MP4FreeForm(b'-3.20 dB')]
    f['----:org.example:REPLAYGAIN_TRACK_GAIN'] = [MP4FreeForm(b'-7.12 dB')]
    f['trkn'] = [(5, 12)]
    f['disk'] = [(1, 2)]
else:
    f['R128_TRACK_GAIN'] = ['-1280']
    f['R128_ALBUM_GAIN'] = ['512']
f.save()
)";

// One branch per fixture name; an unknown name returns false. It runs under tagFixture()'s lock,
// which keeps two threads from creating the shared source WAV at the same time.
bool build(const std::string& name, const fs::path& out) {
  const fs::path dir = out.parent_path();
  const fs::path src = dir / "tag-src.wav";
  // The half-second stereo tone is made once and then reused by later recipes.
  if (!fs::exists(src) &&
      !runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", s(src), "synth", "0.5", "sine", "440"}))
    return false;
  // Calls back into tagFixture(), which builds the picture on first use.
  auto cover = [&](const char* n) { return s(tagFixture(n)); };
  const std::vector<std::string> lameTags = {"--tt", "Lame Title", "--ta", "Lame Artist", "--tl", "Lame Album",
                                             "--ty", "2003", "--tn", "3/12", "--tg", "Rock"};
  auto lame = [&](std::vector<std::string> opts) {
    std::vector<std::string> a = {"lame", "--quiet"};
    a.insert(a.end(), opts.begin(), opts.end());
    a.push_back(s(src));
    a.push_back(s(out));
    return runTool(a);
  };
  auto plain = [&](const fs::path& to) { return runTool({"lame", "--quiet", "-b", "128", s(src), s(to)}); };
  if (name == "cover.jpg") return runTool({"convert", "-size", "8x8", "xc:red", s(out)});
  if (name == "cover.png") return runTool({"convert", "-size", "6x4", "xc:blue", s(out)});
  if (name == "lame-cbr.mp3") {
    auto a = lameTags;
    a.insert(a.begin(), {"-b", "128", "--add-id3v2"});
    return lame(a);
  }
  if (name == "lame-vbr.mp3") {
    auto a = lameTags;
    a.insert(a.begin(), {"-V", "2"});
    return lame(a);
  }
  // The -t option drops the LAME info frame, and lameTags is not passed, so the file carries
  // neither.
  if (name == "lame-notag-cbr.mp3") return lame({"-b", "128", "-t"});
  if (name == "lame-v1.mp3") {
    auto a = lameTags;
    a.insert(a.begin(), {"-b", "128", "--id3v1-only"});
    return lame(a);
  }
  if (name == "lame-v2.mp3") {
    auto a = lameTags;
    a.insert(a.begin(), {"-b", "128", "--id3v2-only", "--ti", cover("cover.jpg")});
    return lame(a);
  }
  if (name == "id3v2-23.mp3")
    return plain(out) && runTool({"id3v2", "-a", "Id3v2 Artist", "-t", "Id3v2 Title", "-A", "Id3v2 Album", "-y",
                                  "1999", "-g", "17", "-T", "4/9", s(out)});
  // Both names share one recipe and differ only in the ID3 version. The PNG is added first with
  // type OTHER and the JPEG second as FRONT_COVER, so choosing by position and choosing by type
  // give different pictures.
  if (name == "eyed3-23.mp3" || name == "eyed3-24.mp3") {
    const bool v23 = name == "eyed3-23.mp3";
    return plain(out) &&
           runTool({"eyeD3", "--quiet", "--no-color", v23 ? "--to-v2.3" : "--to-v2.4", "-t", "Eye Title", "-a",
                    "Eye Artist", "-A", "Eye Album", "-b", "Eye Album Artist", "-n", "7", "-N", "10", "-d", "2",
                    "-D", "3", "-G", "Dance", "--release-year", "2011", "--user-text-frame",
                    "REPLAYGAIN_TRACK_GAIN:-7.12 dB", "--user-text-frame", "replaygain_album_gain:+2.50 dB",
                    "--add-image", cover("cover.png") + ":OTHER:Andere", "--add-image", cover("cover.jpg") + ":FRONT_COVER:Vorne",
                    s(out)});
  }
  if (name == "tagged.flac")
    return runTool({"flac", "--silent", "-f", "--tag=TITLE=Flac Title", "--tag=artist=Flac Artist",
                    "--tag=ALBUM=Flac Album", "--tag=DATE=2019-04-01", "--tag=TRACKNUMBER=4",
                    "--tag=TRACKTOTAL=10", "--tag=GENRE=(13)", "--tag=REPLAYGAIN_TRACK_GAIN=-6.54 dB",
                    "--picture=" + cover("cover.jpg"), "-o", s(out), s(src)});
  // Encodes without tags, then lets metaflac add them. Type 0 (other) comes before type 3 (front
  // cover), and the title begins with a space that a reader may or may not keep.
  if (name == "metaflac.flac")
    return runTool({"flac", "--silent", "-f", "-o", s(out), s(src)}) &&
           runTool({"metaflac", "--set-tag=TITLE= Spaced", "--set-tag=ALBUMARTIST=Meta AA",
                    "--set-tag=DISCNUMBER=2/3", "--set-tag=YEAR=ca. 1975", "--import-picture-from=0||||" +
                    cover("cover.png"), "--import-picture-from=3||||" + cover("cover.jpg"), "--add-padding=8192",
                    s(out)});
  if (name == "tagged.ogg")
    return runTool({"oggenc", "--quiet", "-t", "Ogg Title", "-a", "Ogg Artist", "-l", "Ogg Album", "-N", "5",
                    "-G", "Jazz", "-d", "2020", "-o", s(out), s(src)});
  if (name == "tagged.opus")
    return runTool({"opusenc", "--quiet", "--title", "Opus Title", "--artist", "Opus Artist", "--picture",
                    cover("cover.jpg"), s(src), s(out)});
  // The cover is copied without re-encoding, and attached_pic marks it as artwork instead of an
  // ordinary video track.
  if (name == "aac.m4a" || name == "alac.m4a")
    return runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", s(src), "-i", cover("cover.jpg"), "-map", "0:a",
                    "-map", "1:v", "-c:a", name == "aac.m4a" ? "aac" : "alac", "-c:v", "copy", "-disposition:v",
                    "attached_pic", "-metadata", "title=Mp4 Title", "-metadata", "artist=Mp4 Artist", "-metadata",
                    "album=Mp4 Album", "-metadata", "album_artist=Mp4 AA", "-metadata", "date=2021-07-08",
                    "-metadata", "genre=Electronic", "-metadata", "track=2/11", "-metadata", "disc=1/2", s(out)});
  if (name == "list.wav")
    return runTool({"sox", s(src), "--comment", "odd", s(out)});
  if (name == "r128.opus" || name == "r128.flac" || name == "gain.m4a") {
    const std::string base = name == "r128.opus" ? "tagged.opus" : name == "r128.flac" ? "tagged.flac" : "aac.m4a";
    std::error_code ec;
    // Works on a copy, so the cached base fixture keeps its own tags. If the base could not be
    // built its path is empty, the copy fails and so does this recipe.
    fs::copy_file(tagFixture(base), out, fs::copy_options::overwrite_existing, ec);
    return !ec && runTool({"/usr/bin/python3", "-c", kMutagenGains, name == "gain.m4a" ? "m4a" : "vc", s(out)});
  }
  return false;
}

}  // namespace

// Lists the audio fixtures only; the two cover pictures are ingredients and do not appear.
const std::vector<std::string>& tagFixtureNames() {
  static const std::vector<std::string> names = {
      "lame-cbr.mp3", "lame-vbr.mp3", "lame-notag-cbr.mp3", "lame-v1.mp3", "lame-v2.mp3", "id3v2-23.mp3",
      "eyed3-23.mp3", "eyed3-24.mp3", "tagged.flac", "metaflac.flac", "tagged.ogg", "tagged.opus",
      "aac.m4a", "alac.m4a", "list.wav", "r128.opus", "r128.flac", "gain.m4a"};
  return names;
}

fs::path tagFixture(const std::string& name) {
  // Recursive because build() calls tagFixture() again on the same thread; a plain mutex would
  // deadlock there.
  static std::recursive_mutex mutex;
  std::lock_guard lock(mutex);
  if (auto it = gCache.find(name); it != gCache.end()) return it->second;
  const fs::path out = audioFixtureDir() / ("tags-" + name);
  fs::path result = build(name, out) && fs::exists(out) ? out : fs::path();
  // A failure is stored as well, so a missing tool is not tried again for this name in the same
  // process.
  gCache[name] = result;
  return result;
}

// Returns one map per file in the order given, or nothing when the script fails. An empty line in
// the output closes a file's map, so a file without tags still gets an empty one.
std::vector<std::map<std::string, std::string>> mutagenTags(const std::vector<fs::path>& files) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/mutagen_tags.py"};
  for (const fs::path& f : files) argv.push_back(s(f));
  bool ok = false;
  const std::string out = toolOutput(argv, &ok);
  std::vector<std::map<std::string, std::string>> result;
  if (!ok) return result;
  std::istringstream in(out);
  std::string line;
  std::map<std::string, std::string> cur;
  while (std::getline(in, line)) {
    if (line.empty()) {
      result.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    // Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". A repeated key
    // keeps its last value.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) cur[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

// Gives seconds, or -1 when ffprobe fails. The output options strip the section wrapper and the
// key, which leaves a bare number for atof.
double ffprobeDuration(const fs::path& file) {
  bool ok = false;
  const std::string out = toolOutput(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", s(file)}, &ok);
  if (!ok) return -1;
  return std::atof(out.c_str());
}

}  // namespace quor::test
