// The decisions behind the update toast and the "Updates" section, apart
// from drawing.
#pragma once

#include "ui/Changelog.h"
#include "update/Manifest.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

namespace update {
struct UpdateStatus;
}

// major x 1,000,000 + minor x 1,000 + patch (1.8.0 is 1008000).
int encodeVersion(const VersionNumber& v);
bool isSkippedVersion(std::string_view version, int skipped);
// Whether the toast is drawn for this status (dismissal aside).
bool updateToastWanted(const update::UpdateStatus& status, int skippedVersion, bool fullscreen, bool settingsOpen);
// The changelog's entries newer than the running version, in their order.
std::vector<ChangelogEntry> newerChangelogEntries(std::string_view changelog);
std::string updateProgressLabel(uint64_t done, uint64_t total);
float updateProgressFraction(uint64_t done, uint64_t total);
// The privacy note in the interface language, naming the host of the
// manifest address.
std::string updatePrivacyNote(std::string_view manifestUrl);

void drawUpdateProgress(const update::UpdateStatus& status, float width);

}  // namespace quor
