// Tagged music files made in the test run by the common taggers and
// encoders (lame, id3v2, eyeD3, flac/metaflac, oggenc, opusenc, ffmpeg, sox,
// mutagen), and the independent readings of them by mutagen and ffprobe.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quor::test {

// Runs a program (no shell) and returns its standard output; ok tells
// whether it exited with status 0.
std::string toolOutput(const std::vector<std::string>& argv, bool* ok = nullptr);

// Known names (all half a second of 44.1 kHz stereo sound):
//   cover.jpg, cover.png         small images made by ImageMagick
//   lame-cbr.mp3                 lame -b 128 with title/artist/album/year/track 3/12/genre (v1+v2)
//   lame-vbr.mp3                 lame -V 2 (Xing) with tags
//   lame-notag-cbr.mp3           lame -b 128 -t: no Xing header, no tags
//   lame-v1.mp3 lame-v2.mp3      --id3v1-only, --id3v2-only with --ti cover.jpg
//   id3v2-23.mp3                 id3v2 tool: v2.3 and v1
//   eyed3-23.mp3 eyed3-24.mp3    eyeD3 --to-v2.3 / --v2 with gain frames and a type 0 and type 3 picture
//   tagged.flac                  flac --tag --picture
//   metaflac.flac                metaflac --set-tag, --import-picture-from, --add-padding
//   tagged.ogg tagged.opus       oggenc -t -a -l -N -G -d; opusenc --title --artist --picture
//   aac.m4a alac.m4a             ffmpeg with -metadata and an attached picture
//   list.wav                     sox WAV with a LIST chunk
//   r128.opus r128.flac gain.m4a  R128 and freeform gains written by mutagen
// Any other name or a failing tool gives an empty path.
std::filesystem::path tagFixture(const std::string& name);
// Every name tagFixture knows.
const std::vector<std::string>& tagFixtureNames();

// mutagen's reading of the files: one map of field name to text per file.
std::vector<std::map<std::string, std::string>> mutagenTags(const std::vector<std::filesystem::path>& files);

// ffprobe's format duration in seconds, or -1.
double ffprobeDuration(const std::filesystem::path& file);

}  // namespace quor::test
