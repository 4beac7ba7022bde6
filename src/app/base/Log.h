// The process-wide log: one line per entry, "[info] ", "[warn] " or
// "[fehler] " before the message, written to standard error and, once
// openLogFile has run, to quorvant.log. Never fails towards the caller.
//
// The log speaks the interface language, as the window does: the format
// texts are German literals, and in English each is replaced by its English
// row (TranslationExtra.cpp) before the fields are filled; text arguments are
// messages and shown through trMessage, paths and numbers as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace quor {

enum class LogLevel : int { Info = 0, Warn = 1, Error = 2 };

// The prefix of a level in the interface language ("[fehler] " is
// "[error] " in English); empty for a value outside 0..2.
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

// What a log argument is: a text is a message of its own (a reason, an error
// text), an integer may be a count; paths, other numbers and the rest are
// data and never translated.
enum class LogArg : unsigned char { Data, Message, Count };
template <typename T>
inline constexpr LogArg logArgKind = std::is_convertible_v<const T&, std::string_view> ? LogArg::Message
                                     : std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>
                                         ? LogArg::Count
                                         : LogArg::Data;

// A log line in the interface language: `fmt`'s English row in English (the
// "1|" row of `fmt` when its first count is 1, as English says "1 track"; the
// German text when it has none), the message fields shown through trMessage.
std::string logLine(std::string_view fmt, std::string* args, const LogArg* kinds, size_t count);

template <typename... Args>
std::string logText(std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return logLine(fmt, nullptr, nullptr, 0);
  } else {
    std::string parts[] = {formatArg(args)...};
    const LogArg kinds[] = {logArgKind<Args>...};
    return logLine(fmt, parts, kinds, sizeof...(Args));
  }
}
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

// `fmt` is a German literal with an English row, so that the line follows
// the interface language (a test reads every call's literal).
template <typename... Args>
void logInfo(std::string_view fmt, const Args&... args) { log(LogLevel::Info, detail::logText(fmt, args...)); }
template <typename... Args>
void logWarn(std::string_view fmt, const Args&... args) { log(LogLevel::Warn, detail::logText(fmt, args...)); }
template <typename... Args>
void logError(std::string_view fmt, const Args&... args) { log(LogLevel::Error, detail::logText(fmt, args...)); }

}  // namespace quor
