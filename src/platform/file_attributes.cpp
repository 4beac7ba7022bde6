/*
 * Mirrors the extended attributes of one open file onto another. The names on both files are
 * listed before anything is written; then each source value is read and set on the target, and
 * last the names found only on the target are removed. The first error ends the work and leaves
 * the changes made so far in place.
 */
#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

namespace {

// The attribute names of an open file; false on an error other than "none
// supported here" (which gives no names).
bool attributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // A null buffer only asks for the size. The list may grow before the second call, so ERANGE
    // starts over, at most eight times.
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(size_t(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return false;
    // The names lie back to back, each ended by a zero byte: for "user.a" and "user.b" the second
    // starts at 7.
    for (size_t at = 0; at < size_t(got);) {
      const std::string_view name(list.data() + at);
      if (!name.empty()) names.emplace_back(name);
      at += name.size() + 1;
    }
    return true;
  }
  errno = ERANGE;
  return false;
}

bool attributeValue(int fd, const std::string& name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(size_t(size));
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(size_t(got));
    return true;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

bool copyExtendedAttributes(int from, int to) {
  std::vector<std::string> names, present;
  if (!attributeNames(from, names) || !attributeNames(to, present)) return false;
  std::vector<char> value;
  for (const std::string& name : names) {
    if (!attributeValue(from, name, value)) return false;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const std::string& name : present) {
    bool kept = false;
    for (const std::string& n : names) kept = kept || n == name;
    // ENODATA means the attribute has already gone, which is the wanted state.
    if (!kept && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  return true;
}

}  // namespace quor
