// The signed release description: records, the parser with its order of
// checks, the safe relative path rule, address resolution and the plan of
// what to fetch per file. Pure code: no file or network access.
#pragma once

#include "http/Json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct VersionNumber {
  int major = 0;
  int minor = 0;
  int patch = 0;
  bool valid = false;
};

// "1.8.0", "v1.8.0", "V1.7" (patch 0); invalid unless major and minor read.
VersionNumber parseVersion(std::string_view text);
// Compares major, then minor, then patch: negative, 0 or positive.
int compareVersions(const VersionNumber& a, const VersionNumber& b);

namespace update {

struct Patch {
  std::string from;  // digest of the installed file this patch applies to
  std::string url;
  uint64_t size = 0;
};

struct FileEntry {
  std::string path;  // relative to the program folder, "/" separated
  uint64_t size = 0;
  std::string sha512;
  std::string url;
  uint64_t packed = 0;
  bool exec = false;
  std::vector<Patch> patches;
};

struct Platform {
  std::string name;
  std::string download;
  std::vector<FileEntry> files;
};

struct Manifest {
  int schema = 0;
  std::string version;
  std::string date;
  std::string page;
  std::string changelog;
  std::vector<Platform> platforms;
};

struct UpdateAction {
  const FileEntry* file = nullptr;  // points into the manifest, which outlives the plan
  bool usePatch = false;
  std::string url;  // as written in the manifest
  uint64_t bytes = 0;
};

// A JSON number from 0 to 9e15 without a fraction; nothing otherwise.
std::optional<uint64_t> jsonUnsigned(const JsonValue* value);

std::optional<Manifest> parseManifest(std::string_view text, std::string& message);
std::optional<FileEntry> parseFileEntry(const JsonValue& value, std::string& message);
const Platform* findPlatform(const Manifest& manifest, std::string_view name);
bool isSafeRelativePath(std::string_view path);
// The address to download, or empty when `url` is refused.
std::string resolveUrl(std::string_view manifestUrl, std::string_view url);

// localDigest: the installed copy's digest, empty when missing or unreadable.
using LocalDigest = std::function<std::string(const std::string& path)>;
std::vector<UpdateAction> planUpdate(const Platform& platform, const LocalDigest& localDigest);

}  // namespace update
}  // namespace quor
