// The phone remote's side of the frame loop: applies the settings to the
// remote control and the relay, keeps the pairing key and the relay's
// credentials in the settings, runs what phones queued, and publishes the
// now-playing status every 0.3 s. Main thread only: this is the one place
// where phone input reaches the player, the queue, the volume and the modes.
#pragma once

#include "remote/Relay.h"
#include "remote/RemoteControl.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quor {

struct Settings;
class MediaController;

// One wished track to announce on screen.
struct WishAnnouncement {
  std::string guestName;
  std::string title;
  std::string artist;
  std::filesystem::path path;
  int position = 0;  // distance from the current queue entry, 1 = next; 0 unknown
};

struct RemoteBridge {
  Settings& settings;
  MediaController& media;
  RemoteControl& remote;
  RelayClient* relay = nullptr;
  bool fresh = false;   // "--fresh": the server never runs
  bool german = true;   // the interface language
  std::function<RelayConfig()> relayConfig;  // built from the settings after the credentials
  std::function<void(const WishAnnouncement&)> announce;
  double* lastPublish = nullptr;  // the frame time of the last publication
};

// One frame's work, given the frame time in seconds.
void updateRemoteBridge(RemoteBridge& bridge, double frameTime);

// Runs one phone command on the player, the queue or the settings.
void runRemoteCommand(const RemoteCommand& command, MediaController& media, Settings& settings,
                      const std::function<void(const WishAnnouncement&)>& announce);

// The now-playing snapshot for the phones; `unixNow` carries another
// player's position forward.
RemoteStatus buildRemoteStatus(MediaController& media, const Settings& settings, bool german, double unixNow);

// A room of 16 characters, tokens of at least 16 and a key of 32 bytes, made
// anew where the settings lack them.
void ensureRelayCredentials(Settings& settings);

}  // namespace quor
