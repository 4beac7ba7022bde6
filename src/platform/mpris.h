// MPRIS 2 over the D-Bus session bus (sd-bus): which other media players
// exist, what they play, and the play/pause, next and previous commands.
// One Bus belongs to one thread; every call waits at most a second for the
// player, so a hung player cannot stall its caller for long.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct sd_bus;

namespace quor::mpris {

inline constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";

struct PlayerInfo {
  std::string busName;
  std::string identity;  // the player's own display name ("Identity"), may be empty
  std::string title;
  std::string artist;    // the artists joined with ", "
  std::string album;
  std::string artUrl;
  std::string status;    // "Playing", "Paused", "Stopped"; empty when not told
  bool hasPosition = false;
  int64_t positionUs = 0;
  int64_t lengthUs = 0;  // 0 = unknown
};

enum class Command { PlayPause, Next, Previous };

class Bus {
 public:
  Bus() = default;
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Connects to the session bus. Returns an error text, empty on success.
  std::string open();
  bool isOpen() const { return bus_ != nullptr; }
  void close();

  // The bus names of MPRIS players, sorted, without ownName and its
  // ".instance…" variants. Returns an error text (the bus is then unusable).
  std::string listPlayers(const std::string& ownName, std::vector<std::string>& out);
  // Reads one player's state. An error (the player left, did not answer)
  // concerns that player only.
  std::string readPlayer(const std::string& busName, PlayerInfo& out);
  std::string send(const std::string& busName, Command command);
  // Handles and discards whatever the bus sent on its own (name signals).
  void flush();

 private:
  sd_bus* bus_ = nullptr;
  std::map<std::string, std::string> identities_;  // busName -> Identity, asked once
};

}  // namespace quor::mpris
