// [SECTION] Helpers: method calls with a time limit, variant values
// [SECTION] Bus

#include "platform/mpris.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quor::mpris {

// [SECTION] Helpers: method calls with a time limit, variant values

namespace {

// In microseconds, so one second. It applies to each call: reading a player whose identity is not
// yet known makes two calls and can take twice as long.
constexpr uint64_t kCallTimeoutUs = 1000000;
constexpr const char* kObject = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerIface = "org.mpris.MediaPlayer2.Player";

// Prefers the bus error's message, then its name, then the text for the errno value, which sd-bus
// returns negated. The callers use an empty string for success, so an empty message is passed over
// here.
std::string errorOf(int r, const sd_bus_error* e) {
  if (e && sd_bus_error_is_set(e)) {
    std::string t = e->message ? e->message : (e->name ? e->name : "");
    if (!t.empty()) return t;
  }
  return std::strerror(r < 0 ? -r : r);
}

// Owns one message reference.
struct Message {
  sd_bus_message* m = nullptr;
  ~Message() { sd_bus_message_unref(m); }
};

// One method call; fills reply. args appends the call's arguments.
template <typename Append>
std::string call(sd_bus* bus, const char* dest, const char* path, const char* iface, const char* member,
                 Append append, Message& reply) {
  Message msg;
  int r = sd_bus_message_new_method_call(bus, &msg.m, dest, path, iface, member);
  if (r >= 0) r = append(msg.m);
  if (r < 0) return errorOf(r, nullptr);
  sd_bus_error err = SD_BUS_ERROR_NULL;
  r = sd_bus_call(bus, msg.m, kCallTimeoutUs, &err, &reply.m);
  // The text is copied out before sd_bus_error_free releases the strings it comes from.
  std::string text = r < 0 ? errorOf(r, &err) : std::string();
  sd_bus_error_free(&err);
  return text;
}

// Only the member that fits the variant's type is filled; the others keep their defaults, so a
// caller can tell a missing number by isNumber.
struct Value {
  std::string text;
  std::vector<std::string> texts;
  bool isNumber = false;
  int64_t number = 0;
};

// Reads one variant ("v") at the cursor into v; unknown contents are skipped.
int readVariant(sd_bus_message* m, Value& v) {
  char type = 0;
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, &type, &contents);
  // A peek result of 0 means the end of the container, which is an error here because a value was
  // expected.
  if (r <= 0 || type != SD_BUS_TYPE_VARIANT || !contents) return r < 0 ? r : -EINVAL;
  r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents);
  if (r < 0) return r;
  std::string c = contents;
  if (c == "s" || c == "o") {
    const char* s = nullptr;
    r = sd_bus_message_read_basic(m, c[0], &s);
    if (r >= 0 && s) v.text = s;
  } else if (c == "as") {
    // sd_bus_message_read_strv hands over the array and its strings, so both are freed here. The
    // single string read above belongs to the message and is only copied.
    char** list = nullptr;
    r = sd_bus_message_read_strv(m, &list);
    if (r >= 0 && list) {
      for (char** p = list; *p; ++p) {
        v.texts.emplace_back(*p);
        std::free(*p);
      }
      std::free(list);
    }
  } else if (c == "x" || c == "t") {
    // One 64-bit buffer serves both types. An unsigned value above the int64_t range turns
    // negative.
    uint64_t n = 0;
    r = sd_bus_message_read_basic(m, c[0], &n);
    v.isNumber = r >= 0;
    v.number = static_cast<int64_t>(n);
  } else if (c == "i" || c == "u") {
    uint32_t n = 0;
    r = sd_bus_message_read_basic(m, c[0], &n);
    v.isNumber = r >= 0;
    // The signed type has to pass through int32_t to keep its sign: the bits 0xFFFFFFFF become -1
    // for "i" but 4294967295 for "u".
    v.number = c == "i" ? static_cast<int64_t>(static_cast<int32_t>(n)) : static_cast<int64_t>(n);
  } else if (c == "d") {
    double d = 0;
    r = sd_bus_message_read_basic(m, 'd', &d);
    v.isNumber = r >= 0;
    v.number = static_cast<int64_t>(d);
  } else {
    // The cursor is already inside the variant, so its contents are skipped, not "v". Leaving the
    // container fails while anything in it is unread.
    r = sd_bus_message_skip(m, contents);
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Walks an a{sv} dictionary at the cursor, calling fn(key, message) with
// the cursor on each value (a variant), which fn must consume.
template <typename Fn>
int forEachEntry(sd_bus_message* m, Fn fn) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  // Returns 0 at the end of the array, which ends the loop normally; a negative result is an error
  // and is passed on below.
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    r = sd_bus_message_read_basic(m, 's', &key);
    if (r < 0) return r;
    r = fn(std::string(key ? key : ""), m);
    if (r < 0) return r;
    r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    // Empty parts leave no stray separator: "A", "" and "B" give "A, B".
    if (p.empty()) continue;
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

}  // namespace

// [SECTION] Bus

Bus::~Bus() { close(); }

std::string Bus::open() {
  close();
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) return errorOf(r, nullptr);
  bus_ = bus;
  return {};
}

void Bus::close() {
  if (bus_) sd_bus_flush_close_unref(bus_);
  bus_ = nullptr;
  // Names learned on one connection are not carried over to the next, where another player may own
  // the same bus name.
  identities_.clear();
}

void Bus::flush() {
  if (!bus_) return;
  // While sd_bus_call waits for its reply, other incoming messages are queued; this works them
  // off. The bound of 64 keeps a steady stream of messages from holding the caller, and the rest
  // waits for the next flush.
  for (int i = 0; i < 64 && sd_bus_process(bus_, nullptr) > 0; ++i) {
  }
}

std::string Bus::listPlayers(const std::string& ownName, std::vector<std::string>& out) {
  out.clear();
  if (!bus_) return "kein Sitzungsbus";
  Message reply;
  std::string err = call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListNames", [](sd_bus_message*) { return 0; }, reply);
  if (!err.empty()) return err;
  char** names = nullptr;
  int r = sd_bus_message_read_strv(reply.m, &names);
  if (r < 0) return errorOf(r, nullptr);
  const std::string ownInstance = ownName + ".";
  for (char** p = names; p && *p; ++p) {
    // Copied and freed before the filters, so that a skipped name is not leaked.
    std::string n = *p;
    std::free(*p);
    if (n.rfind(kPrefix, 0) != 0 || n.size() == std::strlen(kPrefix)) continue;
    // The dot keeps the match to whole name parts: for an own name ending in ".app", a name ending
    // in ".app.instance7" is left out but ".apple" stays.
    if (n == ownName || n.rfind(ownInstance, 0) == 0) continue;
    out.push_back(std::move(n));
  }
  std::free(names);
  // The bus promises no order for ListNames; sorting keeps the list steady between calls.
  std::sort(out.begin(), out.end());
  // Forget the names of players that left.
  for (auto it = identities_.begin(); it != identities_.end();) {
    if (std::find(out.begin(), out.end(), it->first) == out.end()) it = identities_.erase(it);
    else ++it;
  }
  return {};
}

std::string Bus::readPlayer(const std::string& busName, PlayerInfo& out) {
  // Reset first, so nothing of an earlier player remains. After an error the record may be partly
  // filled.
  out = PlayerInfo{};
  out.busName = busName;
  if (!bus_) return "kein Sitzungsbus";
  Message reply;
  std::string err = call(bus_, busName.c_str(), kObject, "org.freedesktop.DBus.Properties", "GetAll",
                         [](sd_bus_message* m) { return sd_bus_message_append(m, "s", kPlayerIface); }, reply);
  if (!err.empty()) return err;
  int r = forEachEntry(reply.m, [&](const std::string& key, sd_bus_message* m) -> int {
    if (key == "Metadata") {
      int rr = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "a{sv}");
      // Metadata of another type is skipped as a whole, so the properties after it are still read.
      if (rr <= 0) return rr < 0 ? sd_bus_message_skip(m, "v") : rr;
      rr = forEachEntry(m, [&](const std::string& k, sd_bus_message* mm) -> int {
        Value v;
        int q = readVariant(mm, v);
        if (q < 0) return q;
        // The artist is normally a list, but a plain string is accepted too. A negative length is
        // raised to 0.
        if (k == "xesam:title") out.title = v.text;
        else if (k == "xesam:artist") out.artist = v.texts.empty() ? v.text : joined(v.texts);
        else if (k == "xesam:album") out.album = v.text;
        else if (k == "mpris:artUrl") out.artUrl = v.text;
        else if (k == "mpris:length" && v.isNumber) out.lengthUs = std::max<int64_t>(v.number, 0);
        return 0;
      });
      if (rr < 0) return rr;
      return sd_bus_message_exit_container(m);
    }
    Value v;
    int rr = readVariant(m, v);
    if (rr < 0) return rr;
    if (key == "PlaybackStatus") out.status = v.text;
    else if (key == "Position" && v.isNumber) {
      // Tells a track at position 0 from a player that reports no position.
      out.hasPosition = true;
      out.positionUs = v.number;
    }
    return 0;
  });
  if (r < 0) return errorOf(r, nullptr);

  auto known = identities_.find(busName);
  if (known != identities_.end()) {
    out.identity = known->second;
  } else {
    Message idReply;
    std::string idErr = call(
        bus_, busName.c_str(), kObject, "org.freedesktop.DBus.Properties", "Get",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.mpris.MediaPlayer2", "Identity"); },
        idReply);
    Value v;
    if (idErr.empty() && readVariant(idReply.m, v) >= 0) out.identity = v.text;
    // Stored even when the call failed or the name is empty, so a player that does not answer
    // costs this extra wait only once. The entry goes when listPlayers no longer finds the player,
    // or on close.
    identities_[busName] = out.identity;
  }
  return {};
}

std::string Bus::send(const std::string& busName, Command command) {
  if (!bus_) return "kein Sitzungsbus";
  // Any command other than PlayPause and Next is sent as Previous, so a new one needs its own case
  // here.
  const char* member = command == Command::PlayPause ? "PlayPause" : command == Command::Next ? "Next" : "Previous";
  Message reply;
  return call(bus_, busName.c_str(), kObject, kPlayerIface, member, [](sd_bus_message*) { return 0; }, reply);
}

}  // namespace quor::mpris
