// The process-wide log: one line per entry, "[info] ", "[warn] " or
// "[fehler] " before the message, written to standard error and, once
// openLogFile has run, to quorvant.log. Never fails towards the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace quor {

enum class LogLevel : int { Info = 0, Warn = 1, Error = 2 };

// The prefix of a level; empty for a value outside 0..2.
std::string_view logPrefix(LogLevel level);

void log(LogLevel level, std::string_view text);

// Opens (creates or truncates) the log file. The file found there is kept
// as "<path>.1" first (at most its last MiB), so the log of the run before
// stays beside the new one. A failure is silent.
void openLogFile(const std::filesystem::path& path);
// Closes the log file (tests; the process end closes it otherwise).
void closeLogFile();

namespace detail {
std::string formatArg(std::string_view v);
std::string formatArg(const std::string& v);
std::string formatArg(const char* v);
std::string formatArg(const std::filesystem::path& v);
std::string formatArg(bool v);
std::string formatArg(char v);
std::string formatArg(long long v);
std::string formatArg(unsigned long long v);
std::string formatArg(double v);
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
std::string formatArg(T v) {
  if constexpr (std::is_signed_v<T>) return formatArg(static_cast<long long>(v));
  else return formatArg(static_cast<unsigned long long>(v));
}
template <typename T>
  requires std::is_enum_v<T>
std::string formatArg(T v) { return formatArg(static_cast<long long>(v)); }
inline std::string formatArg(float v) { return formatArg(static_cast<double>(v)); }

// Replaces "{}" fields in order; "{{" and "}}" are literal braces. Surplus
// fields stay empty, surplus arguments are dropped.
std::string formatFields(std::string_view fmt, const std::string* args, size_t count);
}  // namespace detail

// "{}" formatting as used by the log front-ends; usable for any message text.
template <typename... Args>
std::string formatText(std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return detail::formatFields(fmt, nullptr, 0);
  } else {
    const std::string parts[] = {detail::formatArg(args)...};
    return detail::formatFields(fmt, parts, sizeof...(Args));
  }
}

template <typename... Args>
void logInfo(std::string_view fmt, const Args&... args) { log(LogLevel::Info, formatText(fmt, args...)); }
template <typename... Args>
void logWarn(std::string_view fmt, const Args&... args) { log(LogLevel::Warn, formatText(fmt, args...)); }
template <typename... Args>
void logError(std::string_view fmt, const Args&... args) { log(LogLevel::Error, formatText(fmt, args...)); }

}  // namespace quor
