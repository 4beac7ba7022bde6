// Tag writes on a 100 MB FLAC and a large MP3 beside metaflac --set-tag,
// eyeD3 and cp on the same files in the same run: the in-place path costs
// only the head; the copy path streams the audio once. Then a title edit of
// an MP3 with a 3 MiB cover, read whole and rewritten as the tag editor
// saves, beside mid3v2 --song on a copy of it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BenchTiming.h"
#include "library/TagWriter.h"

namespace fs = std::filesystem;

namespace {

using quor::bench::bestSeconds;

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

}  // namespace

int main() {
  const fs::path work = fs::temp_directory_path() / ("quorvant-bench-tagwrite-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string wav = (work / "n.wav").string(), flac = (work / "big.flac").string(),
                    mp3 = (work / "big.mp3").string();
  if (run("sox -R -n -r 44100 -c 2 -b 24 " + wav + " synth 760 whitenoise") != 0 ||
      run("flac -s -f -o " + flac + " " + wav) != 0 || run("lame --quiet -b 320 " + wav + " " + mp3) != 0 ||
      run("eyeD3 --to-v2.4 -t Start " + mp3) != 0) {
    std::fprintf(stderr, "fixture tools failed\n");
    return 1;
  }
  fs::remove(wav);
  run("sync");  // the fixtures on disk: the in-place write must not pay for them
  std::printf("FLAC %.0f MB, MP3 %.0f MB\n", double(fs::file_size(flac)) / 1e6, double(fs::file_size(mp3)) / 1e6);
  quor::TrackTags tags;
  int n = 0;
  const double oursFlac = bestSeconds(5, [&] {
    tags.title = "Titel " + std::to_string(++n);
    quor::writeTags(flac, tags, {}, "");
  });
  const double metaflac = bestSeconds(5, [&] { run("metaflac --set-tag=TITLE=x" + std::to_string(++n) + " " + flac); });
  std::printf("in place FLAC: ours %.5f s, metaflac --set-tag %.5f s, ratio %.1fx (aim >= 1x)\n", oursFlac, metaflac,
              metaflac / oursFlac);
  const double oursMp3 = bestSeconds(5, [&] {
    tags.title = "Titel " + std::to_string(++n);
    quor::writeTags(mp3, tags, {}, "");
  });
  const double eyed3 = bestSeconds(3, [&] { run("eyeD3 -t y" + std::to_string(++n) + " " + mp3); });
  std::printf("in place MP3: ours %.5f s, eyeD3 -t %.5f s, ratio %.1fx\n", oursMp3, eyed3, eyed3 / oursMp3);

  const quor::TagRegion region = quor::tagRegion(flac);
  const std::vector<uint8_t> head = quor::readFileRange(flac, 0, size_t(region.headEnd));
  const double copy = bestSeconds(3, [&] { quor::rewriteWithTempFile(flac, head, region.headEnd); });
  const std::string other = (work / "copy.flac").string();
  const double cp = bestSeconds(3, [&] {
    run("cp " + flac + " " + other);
    run("sync " + other);
  });
  std::printf("copy path FLAC: ours %.3f s (fsynced), cp + sync %.3f s, ours/cp %.2f (aim <= 1.2)\n", copy, cp, copy / cp);

  // A 3 MiB cover: the edit reads the whole tag and keeps the picture.
  const std::string cover = (work / "cover.jpg").string(), song = (work / "cover.mp3").string(),
                    peer = (work / "cover-peer.mp3").string(), shortWav = (work / "s.wav").string();
  if (run("head -c 3145728 /dev/urandom > " + cover) != 0 ||
      run("sox -R -n -r 44100 -c 2 -b 16 " + shortWav + " synth 60 sine 440") != 0 ||
      run("lame --quiet -b 192 " + shortWav + " " + song) != 0 ||
      run("mid3v2 -t Start -a Interpret -A Album -y 2011 -T 3/12 -g Dance -p " + cover + ":Vorne:3:image/jpeg " +
          song) != 0 ||
      run("cp " + song + " " + peer) != 0) {
    std::fprintf(stderr, "cover fixture failed\n");
    return 1;
  }
  run("sync");
  const double oursCover = bestSeconds(5, [&] {
    quor::TrackTags t = quor::readTags(song);
    t.title = "Titel " + std::to_string(++n);
    quor::writeTags(song, t, {}, "");
  });
  const double mid3v2 = bestSeconds(5, [&] { run("mid3v2 --song T" + std::to_string(++n) + " " + peer); });
  std::printf("MP3 with a 3 MiB cover, title edit: ours %.5f s, mid3v2 --song %.5f s, ratio %.1fx (aim >= 1x)\n",
              oursCover, mid3v2, mid3v2 / oursCover);
  fs::remove_all(work);
  return 0;
}
