// library.tsv: the music folders and every track between runs.
//
// [SECTION] Field encodings
// [SECTION] Writer
// [SECTION] Reader
// [SECTION] Load and save
#include "library/Library.h"

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "platform/memory_release.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace quor {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kHeader = "#Quorvant-Library 2";
// A library.tsv from this size on (some 40,000 tracks) hands the memory of
// its text back after a save.
constexpr size_t kReleaseAfterSave = size_t(8) << 20;

// %.15g into `buf`: the text of every fractional number of library.tsv.
std::string_view number15(char (&buf)[64], double value) {
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string_view(buf, size_t(r.ptr - buf));
}
}  // namespace

// [SECTION] Field encodings

std::string unescapeLibraryField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char n = text[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

std::string formatNumber15(double value) {
  char buf[64];
  return std::string(number15(buf, value));
}

namespace {

// Optional '-' (when allowed), then digits up to the first other character;
// 0 without digits or on overflow.
template <class Int>
Int parseInteger(std::string_view text) {
  bool negative = false;
  size_t i = 0;
  if constexpr (std::is_signed_v<Int>) {
    if (!text.empty() && text[0] == '-') negative = true, i = 1;
  }
  size_t end = i;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == i) return 0;
  Int value = 0;
  std::string digits(text.substr(negative ? 0 : i, end - (negative ? 0 : i)));
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return r.ec == std::errc() ? value : Int(0);
}

// Like an input stream in the classic locale: leading white space skipped,
// trailing text ignored, 0 when nothing can be read.
double parseDoubleField(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool plus = false;
  if (i < text.size() && text[i] == '+') plus = true, ++i;
  const size_t digitsAt = i + (i < text.size() && text[i] == '-' && !plus ? 1 : 0);
  if (digitsAt >= text.size() || !((text[digitsAt] >= '0' && text[digitsAt] <= '9') || text[digitsAt] == '.')) return 0;
  double v = 0;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
  return r.ec == std::errc() ? v : 0.0;
}

}  // namespace

int32_t parseIntField(std::string_view text) { return parseInteger<int32_t>(text); }

std::optional<float> parseGainField(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return static_cast<float>(parseDoubleField(text));
}

// [SECTION] Writer

namespace {

// The writer's one walk over the list, run twice: first only counting the
// bytes, then appending them to a text reserved to exactly that size. A
// library of 100,000 tracks writes some 20 MB; a text that outgrew a guess
// would be copied into one twice its size while the first is still held.
class LibraryText {
 public:
  explicit LibraryText(std::string* out) : out_(out) {}
  size_t length() const { return length_; }

  void put(std::string_view v) {
    if (out_) out_->append(v);
    else length_ += v.size();
  }
  void put(char c) {
    if (out_) *out_ += c;
    else ++length_;
  }
  // A backslash, tab, line feed or carriage return as a backslash and a
  // letter (unescapeLibraryField reads them back); the runs between them
  // as they are.
  void putEscaped(std::string_view v) {
    size_t from = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      const char letter = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : 0;
      if (letter == 0) continue;
      put(v.substr(from, i - from));
      put('\\');
      put(letter);
      from = i + 1;
    }
    put(v.substr(from));
  }
  template <class Integer>
  void putInteger(Integer v) {
    char buf[24];
    put(std::string_view(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
  }
  void putNumber15(double v) {
    char buf[64];
    put(number15(buf, v));
  }
  void putGain(const std::optional<float>& gain) {
    if (gain) putNumber15(double(*gain));
  }

 private:
  std::string* out_;
  size_t length_ = 0;
};

void writeLibraryText(LibraryText& out, const std::vector<fs::path>& folders, const LibrarySnapshot& list) {
  out.put(kHeader);
  out.put('\n');
  for (const fs::path& f : folders) {
    out.put("F\t");
    out.putEscaped(pathToUtf8(f));
    out.put('\n');
  }
  for (const LibraryTrack& t : list) {
    out.put("T\t");
    out.putEscaped(t.path.native());
    out.put('\t');
    out.putInteger(t.mtime);
    out.put('\t');
    out.putInteger(t.size);
    out.put('\t');
    out.putNumber15(t.addedAt);
    out.put('\t');
    out.putInteger(t.playCount);
    out.put('\t');
    out.putNumber15(t.lastPlayed);
    out.put('\t');
    out.putNumber15(t.tags.duration);
    out.put(t.tags.hasCover ? "\t1\t" : "\t0\t");
    out.putInteger(t.tags.track);
    out.put('\t');
    out.putInteger(t.tags.trackTotal);
    out.put('\t');
    out.putInteger(t.tags.disc);
    out.put('\t');
    out.putInteger(t.tags.discTotal);
    for (const std::string* s : {&t.tags.year, &t.tags.genre, &t.tags.title, &t.tags.artist, &t.tags.album,
                                 &t.tags.albumArtist}) {
      out.put('\t');
      out.putEscaped(*s);
    }
    out.put("\nG\t");
    out.putGain(t.tags.trackGain);
    out.put('\t');
    out.putGain(t.tags.albumGain);
    out.put('\t');
    out.putGain(t.measuredGain);
    out.put('\n');
  }
}

}  // namespace

std::string serializeLibrary(const std::vector<fs::path>& folders, const LibrarySnapshot& list) {
  LibraryText count(nullptr);
  writeLibraryText(count, folders, list);
  std::string text;
  text.reserve(count.length());
  LibraryText out(&text);
  writeLibraryText(out, folders, list);
  return text;
}

// [SECTION] Reader

void parseLibrary(std::string_view text, std::vector<fs::path>& folders, LibrarySnapshot& list) {
  const bool versionOk = text.substr(0, kHeader.size()) == kHeader;
  std::vector<std::string_view> f;
  bool haveTrack = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    f.clear();
    for (size_t a = 0;;) {
      const size_t tab = line.find('\t', a);
      f.push_back(line.substr(a, tab == std::string_view::npos ? std::string_view::npos : tab - a));
      if (tab == std::string_view::npos) break;
      a = tab + 1;
    }
    if (f.size() == 2 && f[0] == "F") {
      folders.push_back(pathFromUtf8(unescapeLibraryField(f[1])));
    } else if (f.size() == 19 && f[0] == "T") {
      LibraryTrack t;
      t.path = pathFromUtf8(unescapeLibraryField(f[1]));
      t.mtime = versionOk ? parseInteger<int64_t>(f[2]) : 0;
      t.size = parseInteger<uint64_t>(f[3]);
      t.addedAt = parseDoubleField(f[4]);
      t.playCount = parseIntField(f[5]);
      t.lastPlayed = parseDoubleField(f[6]);
      t.tags.duration = parseDoubleField(f[7]);
      t.tags.hasCover = f[8] == "1";
      t.tags.track = parseIntField(f[9]);
      t.tags.trackTotal = parseIntField(f[10]);
      t.tags.disc = parseIntField(f[11]);
      t.tags.discTotal = parseIntField(f[12]);
      t.tags.year = unescapeLibraryField(f[13]);
      t.tags.genre = unescapeLibraryField(f[14]);
      t.tags.title = unescapeLibraryField(f[15]);
      t.tags.artist = unescapeLibraryField(f[16]);
      t.tags.album = unescapeLibraryField(f[17]);
      t.tags.albumArtist = unescapeLibraryField(f[18]);
      list.push_back(std::move(t));
      haveTrack = true;
    } else if (f.size() == 4 && f[0] == "G" && haveTrack) {
      LibraryTrack& t = list.back();
      t.tags.trackGain = parseGainField(f[1]);
      t.tags.albumGain = parseGainField(f[2]);
      t.measuredGain = parseGainField(f[3]);
    }
    if (eol == text.size()) break;
  }
}

// [SECTION] Load and save

void Library::load() {
  std::ifstream in(dataFolder / "library.tsv", std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<fs::path> folderList;
  LibrarySnapshot list;
  parseLibrary(text, folderList, list);
  prepareSearch(list);
  std::lock_guard lock(mutex);
  musicFolders = std::move(folderList);
  tracks = std::make_shared<const LibrarySnapshot>(std::move(list));
  ++generationCounter;
  ++tracksCounter;
}

void Library::save() {
  std::lock_guard write(writeMutex);
  // The folders and the published list as they are now; the text is made
  // after the mutex is released (a published list never changes), so that
  // nobody waits for the 20 MB of a library of 100,000 tracks.
  std::vector<fs::path> folders;
  std::shared_ptr<const LibrarySnapshot> list;
  {
    std::lock_guard lock(mutex);
    if (!dirty) return;
    folders = musicFolders;
    list = tracks;
    dirty = false;
  }
  std::string text = serializeLibrary(folders, *list);
  list.reset();
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  // Written through library.tsv.tmp, flushed to disk and moved over; a
  // failure leaves the old file and marks the library dirty again, so the
  // next save (or the destructor's) retries.
  std::string why;
  const bool written = replaceFileContents(dataFolder / "library.tsv", text, 0644, &why);
  // The text of a large library (20 MB at 100,000 tracks) would otherwise
  // stay resident after it is freed, for as long as the program runs.
  const bool large = text.size() >= kReleaseAfterSave;
  std::string().swap(text);
  if (large) releaseFreedMemory();
  std::lock_guard lock(mutex);
  if (!written) {
    dirty = true;
    // Saves follow every queue change: a full disk is told once, not each time.
    if (!saveFailing) {
      logWarn("Bibliothek konnte nicht gespeichert werden: {}", why);
      saveFailureNotice = why;
    }
    saveFailing = true;
    return;
  }
  saveFailing = false;
}

void Library::saveInBackground() {
  {
    std::lock_guard lock(saveRequestMutex);
    saveAsked = true;
  }
  if (!saveThread.joinable()) saveThread = std::jthread([this](std::stop_token stop) { saveLoop(stop); });
  saveRequest.notify_all();
}

void Library::saveLoop(std::stop_token stop) {
  std::unique_lock lock(saveRequestMutex);
  while (saveRequest.wait(lock, stop, [this] { return saveAsked; })) {
    saveAsked = false;
    saveBusy = true;
    lock.unlock();
    save();
    lock.lock();
    saveBusy = false;
    saveRequest.notify_all();
  }
}

void Library::awaitBackgroundSave() {
  std::unique_lock lock(saveRequestMutex);
  saveRequest.wait(lock, [this] { return !saveBusy && !saveAsked; });
}

void Library::keepSaved(Clock::time_point now) {
  const bool scanEnded = scanSeen && !scanning;
  scanSeen = scanning;
  // A kill after a scan or during a long measurement must not cost what
  // was found or measured.
  if (!scanEnded && now - lastKeptSave < std::chrono::minutes(1)) return;
  lastKeptSave = now;
  bool changed;
  {
    std::lock_guard lock(mutex);
    changed = dirty;
  }
  if (changed) saveInBackground();
}

std::string Library::takeSaveFailure() {
  std::lock_guard lock(mutex);
  std::string out;
  out.swap(saveFailureNotice);
  return out;
}

}  // namespace quor
