// Tag writes on a 100 MB FLAC and a large MP3 beside metaflac --set-tag,
// eyeD3 and cp on the same files in the same run: the in-place path costs
// only the head; the copy path streams the audio once. Then the tag editor's
// title edit of 30 padded and 30 unpadded MP3s with a 3 MiB cover beside
// mutagen (with an fsync per file) and mid3v2 --song on copies of them, in
// alternating rounds. `--covers` runs the cover part alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "BenchTiming.h"
#include "library/TagSave.h"
#include "library/TagWriter.h"
#include "library/TrackTags.h"

namespace fs = std::filesystem;

namespace {

using quor::bench::bestSeconds;

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = fs::temp_directory_path() / ("quorvant-bench-tagwrite-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const bool coversOnly = argc > 1 && std::string(argv[1]) == "--covers";
  if (!coversOnly) {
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
  }

  // Title edits of MP3s with a 3 MiB cover (a common rip), as the tag
  // editor saves them (backups off, as the reference keeps none), beside
  // mutagen doing the same edit and fsyncing each file, and mid3v2 --song.
  // 30 files whose tag has room for the edit and 30 without padding, made
  // anew from the same two originals before every round.
  const fs::path covers = work / "covers";
  fs::create_directories(covers);
  const std::string picture = (work / "picture.jpg").string(), shortWav = (work / "s.wav").string(),
                    padded = (covers / "padded.mp3").string(), unpadded = (covers / "unpadded.mp3").string();
  const std::string py = "/usr/bin/python3 -c '"
                         "import sys\n"
                         "from mutagen.id3 import ID3\n"
                         "t = ID3(sys.argv[1])\n"
                         "t.save(sys.argv[1], padding=lambda info: 0)\n"
                         "' ";
  if (run("convert -seed 7 -size 1900x1900 xc:gray +noise Random -quality 96 " + picture) != 0 ||
      run("sox -R -n -r 44100 -c 2 -b 16 " + shortWav + " synth 60 sine 440") != 0 ||
      run("lame --quiet -b 192 " + shortWav + " " + padded) != 0 ||
      run("mid3v2 -t Start -a Interpret -A Album -y 2011 -T 3/12 -g Dance -p " + picture + ":Vorne:3:image/jpeg " +
          padded) != 0 ||
      run("cp " + padded + " " + unpadded) != 0 || run(py + unpadded) != 0) {
    std::fprintf(stderr, "cover fixture failed (convert, sox, lame, mid3v2, mutagen)\n");
    return 1;
  }
  // The fixture is what it says: a picture of at least 3 MiB, embedded
  // whole in both originals, one with padding after the frames, one without.
  const uint64_t pictureSize = fs::file_size(picture);
  for (const std::string& original : {padded, unpadded}) {
    const quor::TrackTags t = quor::readTags(original);
    const std::vector<uint8_t> embedded = quor::findCover(original);
    if (pictureSize < 3u * 1024 * 1024 || !t.hasCover || embedded.size() != pictureSize) {
      std::fprintf(stderr, "cover fixture is not a 3 MiB picture in the tag: %s (picture %llu bytes, embedded %zu)\n",
                   original.c_str(), static_cast<unsigned long long>(pictureSize), embedded.size());
      return 1;
    }
  }
  const auto paddingOf = [&](const std::string& file) {
    const std::vector<uint8_t> h = quor::readFileRange(file, 0, 10);
    const uint64_t tagSize = 10 + ((uint64_t(h[6]) << 21) | (uint64_t(h[7]) << 14) | (uint64_t(h[8]) << 7) | h[9]);
    const std::vector<uint8_t> tag = quor::readFileRange(file, 0, size_t(tagSize));
    uint64_t zeros = 0;
    while (zeros < tag.size() && tag[tag.size() - 1 - zeros] == 0) ++zeros;
    return zeros;
  };
  std::printf("cover fixture: picture %.2f MiB in each tag; padding %llu bytes and %llu bytes\n",
              double(pictureSize) / 1048576.0, static_cast<unsigned long long>(paddingOf(padded)),
              static_cast<unsigned long long>(paddingOf(unpadded)));
  if (paddingOf(padded) < 64 || paddingOf(unpadded) != 0) {
    std::fprintf(stderr, "cover fixture: the padded original needs room for the edit, the other none\n");
    return 1;
  }

  constexpr int kFiles = 30, kRounds = 3;
  const auto makeSet = [&](const std::string& name) {
    std::vector<std::string> files;
    const fs::path dir = covers / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < kFiles; ++i) {
      for (const std::string& original : {padded, unpadded}) {
        const fs::path f = dir / (fs::path(original).stem().string() + std::to_string(i) + ".mp3");
        fs::copy_file(original, f);
        files.push_back(f.string());
      }
    }
    run("sync");
    return files;  // padded and unpadded alternate
  };
  const std::string mutagenEdit =
      "import os, sys, time\n"
      "from mutagen.id3 import ID3, TIT2\n"
      "title = sys.argv[1]\n"
      "for group in (0, 1):\n"
      "    w0, c0 = time.perf_counter(), time.process_time()\n"
      "    for path in sys.argv[2 + group::2]:\n"
      "        t = ID3(path)\n"
      "        t.setall('TIT2', [TIT2(encoding=3, text=title)])\n"
      "        t.save(path)\n"
      "        fd = os.open(path, os.O_RDONLY)\n"
      "        os.fsync(fd)\n"
      "        os.close(fd)\n"
      "    print(time.perf_counter() - w0, time.process_time() - c0)\n";
  const std::string script = (work / "mutagen_edit.py").string();
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(mutagenEdit.c_str(), f);
    std::fclose(f);
  }
  struct Times {
    double wall = 0, cpu = 0;
  };
  const auto processSeconds = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
  };
  // The least a save that never leaves a cut file must do when the tag
  // grows: the whole file written anew beside the old one, fsynced, renamed
  // over it, the folder fsynced; no tag work at all.
  const auto bareCopy = [](const std::string& file) {
    const std::string tmp = file + ".copy";
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) return false;
    std::vector<uint8_t> all(size_t(st.st_size));
    const bool read = ::pread(in, all.data(), all.size(), 0) == ssize_t(all.size());
    ::close(in);
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (!read || out < 0) return false;
    const uint8_t grown[16] = {};
    bool ok = ::write(out, all.data(), 16) == 16 && ::write(out, grown, sizeof grown) == ssize_t(sizeof grown) &&
              ::write(out, all.data() + 16, all.size() - 16) == ssize_t(all.size() - 16) && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok && ::rename(tmp.c_str(), file.c_str()) == 0;
    const int dir = ::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return ok;
  };
  std::vector<Times> ours[2], mutagen[2], mid3v2[2], copies;
  for (int round = 0; round < kRounds; ++round) {
    char title[32];
    std::snprintf(title, sizeof title, "Titel %04d", round);
    // Ours and mutagen take turns going first, so that neither always
    // meets a cache the other warmed.
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 0)) {
        const std::vector<std::string> files = makeSet("ours");
        for (int group = 0; group < 2; ++group) {
          const auto w0 = std::chrono::steady_clock::now();
          const double c0 = processSeconds();
          for (size_t i = size_t(group); i < files.size(); i += 2) {
            const std::vector<std::string> errors = quor::runTagSave({{files[i]}, {{0, title}}, {}, {}});
            if (!errors.empty()) {
              std::fprintf(stderr, "save failed: %s\n", errors.front().c_str());
              return 1;
            }
          }
          ours[group].push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(),
                                 processSeconds() - c0});
        }
        // Every file has the new title and still its whole picture.
        for (const std::string& f : files) {
          if (quor::readTags(f).title != title || quor::findCover(f).size() != pictureSize) {
            std::fprintf(stderr, "our save lost the title or the picture: %s\n", f.c_str());
            return 1;
          }
        }
      } else {
        const std::vector<std::string> files = makeSet("mutagen");
        std::string cmd = "/usr/bin/python3 " + script + " '" + title + "'";
        for (const std::string& f : files) cmd += " " + f;
        FILE* out = ::popen(cmd.c_str(), "r");
        double w = 0, c = 0;
        for (int group = 0; group < 2; ++group) {
          if (!out || std::fscanf(out, "%lf %lf", &w, &c) != 2) {
            std::fprintf(stderr, "mutagen edit failed\n");
            return 1;
          }
          mutagen[group].push_back({w, c});
        }
        ::pclose(out);
      }
    }
    {
      const std::vector<std::string> files = makeSet("copy");
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = processSeconds();
      for (size_t i = 1; i < files.size(); i += 2) {
        if (!bareCopy(files[i])) {
          std::fprintf(stderr, "the bare copy failed: %s\n", files[i].c_str());
          return 1;
        }
      }
      copies.push_back(
          {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(), processSeconds() - c0});
    }
    // mid3v2 --song: one process per file, as a user would run it.
    const std::vector<std::string> files = makeSet("mid3v2");
    for (int group = 0; group < 2; ++group) {
      rusage before{}, after{};
      ::getrusage(RUSAGE_CHILDREN, &before);
      const auto w0 = std::chrono::steady_clock::now();
      for (size_t i = size_t(group); i < files.size(); i += 2) run("mid3v2 --song '" + std::string(title) + "' " + files[i]);
      ::getrusage(RUSAGE_CHILDREN, &after);
      const auto cpuOf = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
      };
      mid3v2[group].push_back(
          {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(), cpuOf(after) - cpuOf(before)});
    }
  }
  const auto median = [](std::vector<Times> v, bool cpu) {
    std::vector<double> x;
    for (const Times& t : v) x.push_back(cpu ? t.cpu : t.wall);
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
  };
  std::printf("title edit of %d MP3s with a 3 MiB cover, medians of %d rounds (ratio: reference / ours, aim >= 1x)\n",
              kFiles, kRounds);
  for (int group = 0; group < 2; ++group) {
    const double ow = median(ours[group], false), oc = median(ours[group], true);
    const double mw = median(mutagen[group], false), mc = median(mutagen[group], true);
    const double dw = median(mid3v2[group], false), dc = median(mid3v2[group], true);
    std::printf("  %-9s ours wall %.3f s cpu %.3f s | mutagen + fsync wall %.3f s (%.2fx) cpu %.3f s (%.2fx) | "
                "mid3v2 --song wall %.3f s (%.2fx) cpu %.3f s (%.2fx)\n",
                group == 0 ? "padded" : "unpadded", ow, oc, mw, mw / ow, mc, mc / oc, dw, dw / ow, dc, dc / oc);
  }
  const double cw = median(copies, false), cc = median(copies, true);
  std::printf("  unpadded: a bare copy of each file (write, fsync, rename, folder fsync; no tag work) wall %.3f s cpu "
              "%.3f s, ours / bare copy %.2f wall, %.2f cpu\n",
              cw, cc, median(ours[1], false) / cw, median(ours[1], true) / cc);
  fs::remove_all(work);
  return 0;
}
