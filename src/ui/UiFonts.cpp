// Font bakes for the interface.
//
// [SECTION] Code points
// [SECTION] Interface font coverage
// [SECTION] Fallback fonts
// [SECTION] Baking
// [SECTION] Current bake and rebuilds
#include "ui/UiFonts.h"

#include "app/base/FileRead.h"
#include "app/base/Log.h"
#include "render/EmbeddedResources.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <mutex>

// A private copy of the TrueType reader the library bakes with, to ask the
// interface font which characters it has.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace quor {

ImFont* monoFont = nullptr;

// [SECTION] Code points

uint32_t nextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += length;
  return cp;
}

namespace {

void appendRange(std::vector<uint32_t>& out, uint32_t first, uint32_t last) {
  for (uint32_t c = first; c <= last; ++c) out.push_back(c);
}

std::vector<uint32_t> latin1() {
  std::vector<uint32_t> out;
  appendRange(out, 0x20, 0xFF);
  return out;
}

std::vector<uint32_t> unite(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<uint32_t> out;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::vector<uint32_t> intersect(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<uint32_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The library's range list: pairs of first and last, ending in 0. It holds
// 16-bit characters only.
std::vector<ImWchar> toRanges(const std::vector<uint32_t>& codePoints) {
  std::vector<ImWchar> out;
  for (size_t i = 0; i < codePoints.size();) {
    const uint32_t first = codePoints[i];
    size_t j = i;
    while (j + 1 < codePoints.size() && codePoints[j + 1] == codePoints[j] + 1) ++j;
    const uint32_t last = codePoints[j];
    i = j + 1;
    if (first == 0 || first > 0xFFFF) continue;
    out.push_back(static_cast<ImWchar>(first));
    out.push_back(static_cast<ImWchar>(std::min<uint32_t>(last, 0xFFFF)));
  }
  out.push_back(0);
  return out;
}

}  // namespace

const std::vector<uint32_t>& baseCodePoints() {
  static const std::vector<uint32_t> points = [] {
    std::vector<uint32_t> out;
    appendRange(out, 0x20, 0xFF);      // Latin-1
    appendRange(out, 0x100, 0x24F);    // Latin Extended-A and -B
    appendRange(out, 0x370, 0x3FF);    // Greek
    appendRange(out, 0x400, 0x4FF);    // Cyrillic
    appendRange(out, 0x2000, 0x206F);  // general punctuation
    out.push_back(0x20AC);             // euro sign
    appendRange(out, 0x2190, 0x21FF);  // arrows
    out.push_back(0x2212);             // minus sign
    appendRange(out, 0x25A0, 0x25FF);  // geometric shapes
    // The replacement character: the library draws it for every character it
    // cannot hold (above U+FFFF, such as emoji) and for broken UTF-8, one per
    // character; baked, it is also the fallback glyph instead of "?".
    out.push_back(0xFFFD);
    std::sort(out.begin(), out.end());
    return out;
  }();
  return points;
}

// [SECTION] Interface font coverage

std::vector<uint32_t> missingFromInterfaceFont(const std::vector<uint32_t>& codePoints) {
  const EmbeddedResource* font = findResource("fonts/ui.ttf");
  stbtt_fontinfo info{};
  const auto* bytes = font ? static_cast<const unsigned char*>(font->data) : nullptr;
  const bool usable = font && font->size > 0 && stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0));
  std::vector<uint32_t> out;
  for (uint32_t cp : codePoints) {
    // The library's own default font has plain ASCII only.
    const bool has = usable ? stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) != 0 : cp >= 0x20 && cp < 0x7F;
    if (!has) out.push_back(cp);
  }
  return out;
}

// [SECTION] Fallback fonts

namespace {

std::mutex gFontconfigMutex;

bool readableFontFile(const std::string& file) {
  // The atlas reads TrueType and OpenType outlines; bitmap and Type 1 fonts are left out.
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = file.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "ttf" || ext == "ttc" || ext == "otf";
}

}  // namespace

std::vector<FallbackFont> findFallbackFonts(const std::vector<uint32_t>& missing) {
  std::vector<FallbackFont> out;
  if (missing.empty()) return out;
  std::lock_guard lock(gFontconfigMutex);
  if (!FcInit()) return out;
  FcCharSet* wanted = FcCharSetCreate();
  for (uint32_t cp : missing) FcCharSetAddChar(wanted, cp);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  std::vector<uint32_t> left = missing;
  for (int i = 0; sorted && i < sorted->nfont && !left.empty(); ++i) {
    FcPattern* font = sorted->fonts[i];
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FallbackFont fallback{reinterpret_cast<const char*>(file), index, {}};
    if (!readableFontFile(fallback.file)) continue;
    std::vector<uint32_t> rest;
    for (uint32_t cp : left) (FcCharSetHasChar(charset, cp) ? fallback.codePoints : rest).push_back(cp);
    if (fallback.codePoints.empty()) continue;
    left = std::move(rest);
    out.push_back(std::move(fallback));
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(wanted);
  return out;
}

// [SECTION] Baking

namespace {

// Font collections of every script (Noto CJK) run to a few tens of megabytes.
constexpr size_t kMaxFontFileBytes = 64u << 20;

// A fallback font read whole for one bake (the atlas does not own its bytes);
// nothing keeps it after the bake: a later bake, rare, reads it again.
struct LoadedFallback {
  std::vector<uint8_t> bytes;
  int index;
  std::vector<uint32_t> codePoints;
};

struct FontBake {
  float scale = 1;
  std::unique_ptr<ImFontAtlas> atlas = std::make_unique<ImFontAtlas>();
  std::list<std::vector<ImWchar>> ranges;  // the atlas points into these
  std::vector<uint32_t> noted;
  UiFonts fonts;

  const ImWchar* keepRanges(const std::vector<uint32_t>& codePoints) {
    ranges.push_back(toRanges(codePoints));
    return ranges.back().data();
  }
};

ImFont* addEmbedded(FontBake& bake, const char* resource, float pixels, int oversample,
                    const std::vector<uint32_t>& codePoints) {
  const EmbeddedResource* font = findResource(resource);
  if (!font || font->size == 0) return nullptr;
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the embedded bytes live for the whole run
  config.OversampleH = oversample;
  config.OversampleV = 1;
  config.PixelSnapH = false;
  return bake.atlas->AddFontFromMemoryTTF(const_cast<void*>(font->data), static_cast<int>(font->size), pixels,
                                          &config, bake.keepRanges(codePoints));
}

void mergeFallbacks(FontBake& bake, const std::vector<LoadedFallback>& fallbacks, float pixels,
                    const std::vector<uint32_t>& codePoints) {
  for (const LoadedFallback& fallback : fallbacks) {
    const std::vector<uint32_t> take = intersect(fallback.codePoints, codePoints);
    if (take.empty()) continue;
    ImFontConfig config;
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = fallback.index;
    config.OversampleH = 1;
    config.OversampleV = 1;
    bake.atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(fallback.bytes.data()),
                                     static_cast<int>(fallback.bytes.size()), pixels, &config,
                                     bake.keepRanges(take));
  }
}

ImFont* addInterfaceFont(FontBake& bake, float size, int oversample, const std::vector<uint32_t>& codePoints,
                         const std::vector<LoadedFallback>& fallbacks) {
  const float pixels = size * bake.scale;
  ImFont* font = addEmbedded(bake, "fonts/ui.ttf", pixels, oversample, codePoints);
  if (!font) {
    ImFontConfig config;
    config.SizePixels = pixels;
    font = bake.atlas->AddFontDefault(&config);
  }
  mergeFallbacks(bake, fallbacks, pixels, codePoints);
  return font;
}

std::unique_ptr<FontBake> bakeFonts(float scale, std::vector<uint32_t> noted) {
  auto bake = std::make_unique<FontBake>();
  bake->scale = scale;
  bake->noted = std::move(noted);
  const std::vector<uint32_t> all = unite(baseCodePoints(), bake->noted);
  const std::vector<uint32_t> display = unite(latin1(), bake->noted);

  std::vector<LoadedFallback> fallbacks;
  for (FallbackFont& found : findFallbackFonts(missingFromInterfaceFont(all))) {
    std::vector<uint8_t> bytes;
    if (const std::string why = readRegularFile(found.file, kMaxFontFileBytes, bytes); !why.empty()) {
      logWarn("Ersatzschrift {}: {}", found.file, why);
      continue;
    }
    if (bytes.empty()) continue;
    fallbacks.push_back({std::move(bytes), found.index, std::move(found.codePoints)});
  }

  UiFonts& f = bake->fonts;
  f.ui = addInterfaceFont(*bake, kFontUi, 2, all, fallbacks);
  f.small = addInterfaceFont(*bake, kFontSmall, 2, all, fallbacks);
  f.large = addInterfaceFont(*bake, kFontLarge, 2, all, fallbacks);
  f.title = addInterfaceFont(*bake, kFontTitle, 2, all, fallbacks);
  f.mono = addEmbedded(*bake, "fonts/mono.ttf", kFontMono * scale, 2, latin1());
  f.display = addInterfaceFont(*bake, kFontDisplay, 1, display, fallbacks);
  f.scale = scale;
  if (!bake->atlas->Build()) return nullptr;
  // The atlas copied every font file it was given; once the glyphs are baked
  // the copies serve nothing (a later bake makes a new atlas from the sources).
  // The fallback files it read from go with `fallbacks`.
  bake->atlas->ClearInputData();
  return bake;
}

// [SECTION] Current bake and rebuilds

std::unique_ptr<FontBake> gCurrent;
UiFonts gFonts;
float gWantedScale = 1;
std::bitset<0x10000> gKnown;
std::vector<uint32_t> gNoted;  // ascending
bool gNotedPending = false;
std::future<std::unique_ptr<FontBake>> gWorker;
double gLastBakeStart = -1e9;

void install(std::unique_ptr<FontBake> bake) {
  if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts = bake->atlas.get();
  gFonts = bake->fonts;
  monoFont = gFonts.mono;
  gCurrent = std::move(bake);  // the previous atlas goes; no frame refers to it between frames
}

std::unique_ptr<FontBake> bakeOrKeep(float scale) {
  auto bake = bakeFonts(scale, gNoted);
  if (!bake) logWarn("Schriften für Skalierung {} konnten nicht erzeugt werden", scale);
  return bake;
}

}  // namespace

const UiFonts& uiFonts() { return gFonts; }

ImFont* fontForPixels(float pixels) {
  for (ImFont* font : {gFonts.small, gFonts.ui, gFonts.large, gFonts.title, gFonts.display}) {
    if (font && font->FontSize + 0.01f >= pixels) return font;
  }
  return gFonts.display ? gFonts.display : ImGui::GetFont();
}

ImFont* fontForText(float pixels, std::string_view text) {
  ImFont* font = fontForPixels(pixels);
  if (font != gFonts.display || !gFonts.title) return font;
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = nextCodePoint(text, i);
    if (c <= 0xFFFF && !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) return gFonts.title;
  }
  return font;
}

ImFontAtlas* bakeInitialFonts(float scale) {
  if (gKnown.none()) {
    for (uint32_t cp : baseCodePoints()) gKnown.set(cp);
  }
  gWantedScale = scale;
  auto bake = bakeOrKeep(scale);
  if (!bake) return nullptr;
  install(std::move(bake));
  return gCurrent->atlas.get();
}

void requestFontScale(float scale) { gWantedScale = scale; }

void noteShownText(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    const uint32_t cp = nextCodePoint(utf8, i);
    if (cp > 0xFFFF || cp == 0xFFFD || gKnown.test(cp)) continue;
    gKnown.set(cp);
    gNoted.insert(std::lower_bound(gNoted.begin(), gNoted.end(), cp), cp);
    gNotedPending = true;
  }
}

bool fontsCover(std::string_view utf8) {
  if (!gFonts.ui) return false;
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t cp = nextCodePoint(utf8, i);
    if (cp < 0x20) continue;
    if (cp > 0xFFFF || !gFonts.ui->FindGlyphNoFallback(static_cast<ImWchar>(cp))) return false;
  }
  return true;
}

bool prepareFonts(double nowSeconds) {
  bool changed = false;
  if (gWorker.valid() && gWorker.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    auto bake = gWorker.get();
    if (bake && gCurrent && bake->scale == gWantedScale) {
      install(std::move(bake));
      changed = true;
    }
  }
  if (gCurrent && gWantedScale != gCurrent->scale) {
    if (gWorker.valid()) gWorker.get();  // baked for the old scale
    if (auto bake = bakeOrKeep(gWantedScale)) {
      install(std::move(bake));
      changed = true;
    } else {
      gWantedScale = gCurrent->scale;
    }
    gNotedPending = false;
  }
  if (gCurrent && gNotedPending && !gWorker.valid() && nowSeconds - gLastBakeStart >= 1.0) {
    gLastBakeStart = nowSeconds;
    gNotedPending = false;
    gWorker = std::async(std::launch::async, bakeFonts, gWantedScale, gNoted);
  }
  return changed;
}

void releaseUploadedFontPixels() {
  if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->ClearTexData();
}

void releaseFonts() {
  if (gWorker.valid()) gWorker.get();
  gCurrent.reset();
  gFonts = {};
  monoFont = nullptr;
}

}  // namespace quor
