#include "radio/StationDirectory.h"

namespace quor {

// The directory client is not built yet; there is nobody to tell.
void reportStationClick(const std::string&) {}

}  // namespace quor
