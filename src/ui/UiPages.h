// The pieces of the Raumlicht, Fernsteuerung, Info and Kaffee pages that are
// worth having on their own: the decisions behind what they show and store,
// and the blocks another page or overlay draws too.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct HueLight;
struct Settings;
struct UiContext;
class RoomLight;
class Ui;

// [SECTION] Raumlicht

// Row of the own-effect list shown for a `wled_effect` value (0..7 show
// row value + 1, anything else row 0, "Auto").
int wledEffectRow(int wledEffect);
// Whether `id` is one of the comma-separated ids of `hueLights`.
bool hueLampSelected(std::string_view hueLights, std::string_view id);
// `hue_lights` after lamp `toggled` of `lamps` was set to `selected`: the
// listed lamps in list order, ids of unlisted lamps dropped.
std::string rebuildHueLights(const std::vector<HueLight>& lamps, std::string_view hueLights, size_t toggled,
                             bool selected);
// The operating-mode block of the WLED strip, its rows at `column`.
void drawWledModeSection(const Ui& ui, Settings& settings, const RoomLight& light, float column);
// One labelled LED-count field of the frame layout; true when it changed.
bool ledCountInput(const char* label, const char* id, int& value);

// [SECTION] Fernsteuerung

// The address the page and the card pair with: the relay link, else the
// first LAN address while the server runs, else empty.
std::string pairingAddress(const UiContext& context);
// How the page prints an address: a relay link up to its first "#", then
// "#…" (behind it are the room and the keys); anything else whole.
std::string shownAddress(std::string_view address);
// Index into "Beliebig viele", 1, 2, 3, 5, 10 for a stored wish limit.
int wishLimitRow(int limit);

// [SECTION] Info and Kaffee

struct CreditRow {
  const char* name;
  const char* url;          // https only
  const char* description;  // German, shown through tr
};
extern const std::span<const CreditRow> softwareCredits;  // what the build links
extern const CreditRow serviceCredits[5];
inline constexpr const char* kDonationUrl = "https://quorvant.app/kaffee";
// The donation page for `amount` euros ("/2EUR"), or the page alone at 0.
std::string donationUrl(int amount);
struct ChangelogEntry;
// "Version 1.7.0  ·  07.12.2026  ·  installiert" (translated), "In Arbeit" for Unreleased.
std::string changelogHeader(const ChangelogEntry& entry);
// One credits row: the name as a link, the description at column x.
void linkText(float column, const char* name, const char* url, const char* description);
void drawCoffeePage(Ui& ui);

}  // namespace quor
