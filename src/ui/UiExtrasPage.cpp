// The settings page Wecker & Co.: the sleep timer, the alarm clock and the
// video export of the current title. The timer and the export are requests to
// the frame loop; the alarm fields are edited in place.
#include "app/base/Settings.h"
#include "app/base/Timers.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "platform/wake_timer.h"
#include "ui/SettingsPages.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace quor {

namespace {

// Draws three sections that pass their results on in different ways. Sleep timer and export only
// leave a request in the actions, and what they show comes back through the context as remaining
// time and progress. The alarm controls write to the settings directly, and nextAlarmLine() runs
// after them, so its line already reflects an edit made in the same frame. The day buttons start
// with Monday, as do the bits of alarm_days, whereas the C library's weekday starts with Sunday;
// the two name tables must not be swapped.
constexpr const char* kDayButtons[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
// By the C library's weekday number, 0 = Sunday.
constexpr const char* kWeekdays[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

}  // namespace

// Returns an empty string when no alarm is due or the time cannot be converted, and the page then
// leaves the line out. The time is shown in the local zone.
std::string nextAlarmLine(const Settings& settings, int64_t now) {
  const std::optional<int64_t> ring =
      nextAlarmTime(settings.alarm_enabled, settings.alarm_minutes, settings.alarm_days, now);
  if (!ring) return {};
  const std::time_t t = static_cast<std::time_t>(*ring);
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[128];
  // The clamp keeps the table index valid. A translation must keep the order of weekday, hour and
  // minute, since the arguments are matched by position.
  formatCut(text, sizeof text, tr("Nächster Wecker: %s, %02d:%02d Uhr"), tr(kWeekdays[std::clamp(local.tm_wday, 0, 6)]),
            local.tm_hour, local.tm_min);
  return text;
}

void Ui::drawExtrasPage(UiContext& context, UiActions& actions) {
  Settings& st = context.settings;
  const float s = uiScale;
  const float x = 150 * s;

  sectionTitle(tr("Schlaf-Timer"));
  for (int minutes : {15, 30, 45, 60, 90}) {
    char label[32];
    std::snprintf(label, sizeof label, "%d min", minutes);
    if (ImGui::Button(label)) actions.sleepMinutes = minutes;
    ImGui::SameLine();
  }
  // A negative remainder means that no timer is set; 0 still counts as running.
  const bool sleeping = context.sleepRemaining >= 0;
  ImGui::BeginDisabled(!sleeping);
  // A request of 0 minutes switches the timer off.
  if (ImGui::Button(tr("Aus##sleep"))) actions.sleepMinutes = 0;
  ImGui::EndDisabled();
  if (sleeping) {
    // Fractions of a second are dropped: 754.9 becomes 754 and shows as 12:34.
    const int r = static_cast<int>(context.sleepRemaining);
    char text[96];
    formatCut(text, sizeof text, tr("Noch %d:%02d – in der letzten Minute werden Ton und Bild langsam dunkel."), r / 60,
              r % 60);
    hintText(text);
  } else {
    hintText(tr("Taste Z stellt ihn schnell: 15, 30, 60, 90 Minuten, aus."));
  }

  sectionTitle(tr("Wecker"));
  ImGui::Checkbox(tr("Wecker einschalten"), &st.alarm_enabled);
  // Disabled controls are still drawn and keep their values, so switching the alarm off loses none
  // of its setup. The block reaches to the end of the alarm section.
  ImGui::BeginDisabled(!st.alarm_enabled);
  labelRow(tr("Uhrzeit"), x);
  {
    // The alarm time is stored as minutes since midnight: 455 is split into 7 and 35, and joined
    // again below.
    int hour = st.alarm_minutes / 60;
    int minute = st.alarm_minutes % 60;
    ImGui::SetNextItemWidth(70 * s);
    bool changed = ImGui::DragInt("##ahour", &hour, 0.1f, 0, 23, "%02d");
    ImGui::SameLine(0, 4 * s);
    ImGui::TextUnformatted(":");
    ImGui::SameLine(0, 4 * s);
    ImGui::SetNextItemWidth(70 * s);
    changed |= ImGui::DragInt("##amin", &minute, 0.2f, 0, 59, "%02d");
    // A number typed into a drag field can exceed its limits, so both parts are clamped before
    // joining; the result stays between 0 and 1439.
    if (changed) st.alarm_minutes = std::clamp(hour, 0, 23) * 60 + std::clamp(minute, 0, 59);
  }
  labelRow(tr("Tage"), x);
  for (int i = 0; i < 7; ++i) {
    if (i > 0) ImGui::SameLine(0, 3 * s);
    // Bit i stands for button i, with bit 0 for Monday: 31 means Monday to Friday. A click on
    // Saturday flips bit 5 alone and gives 63.
    const bool set = (st.alarm_days >> i) & 1;
    // The index keeps the buttons' IDs apart even if a translation gives two days the same short
    // name.
    ImGui::PushID(i);
    ImGui::PushStyleColor(ImGuiCol_Button, set ? ImVec4(0.416f, 0.659f, 1.0f, 1.0f) : ImVec4(1, 1, 1, 0.06f));
    // 34 s fits the German two-letter names; a longer translation widens its button.
    const char* day = tr(kDayButtons[i]);
    const float width = std::max(34 * s, ImGui::CalcTextSize(day).x + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button(day, ImVec2(width, 0))) st.alarm_days ^= 1 << i;
    ImGui::PopStyleColor();
    ImGui::PopID();
  }
  labelRow(tr("Musik"), x);
  ImGui::SetNextItemWidth(260 * s);
  // An empty address means that the playlist continues. Address and name are therefore set and
  // cleared together.
  const bool station = !st.alarm_station_url.empty();
  // The preview uses the stored name, so a chosen station still shows when it is no longer among
  // the favourites or no media controller exists.
  if (ImGui::BeginCombo("##alarmsrc", station ? st.alarm_station_name.c_str() : tr("Playlist fortsetzen"))) {
    if (ImGui::Selectable(tr("Playlist fortsetzen"), !station)) {
      st.alarm_station_url.clear();
      st.alarm_station_name.clear();
    }
    if (context.media) {
      for (const Station& favourite : context.media->stations.favorites) {
        // Favourites may share a name, so the address serves as ID and also decides which entry is
        // marked.
        ImGui::PushID(favourite.url.c_str());
        if (ImGui::Selectable(favourite.name.c_str(), favourite.url == st.alarm_station_url)) {
          st.alarm_station_url = favourite.url;
          st.alarm_station_name = favourite.name;
        }
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }
  labelRow(tr("Lautstärke"), x);
  {
    float v = st.alarm_volume * 100;
    // Stored as a fraction; the slider's lower end of 5 % becomes 0.05, so the alarm cannot be
    // made silent here.
    if (valueSliderFloat("##alarmvol", &v, 5, 100, "%.0f %%")) st.alarm_volume = v / 100;
  }
  labelRow(tr("Lauter werden über"), x);
  valueSliderInt("##ramp", &st.alarm_ramp_minutes, 0, 30, tr("%d min"));
  ImGui::Checkbox(tr("Sonnenaufgang"), &st.alarm_sunrise);
  helpText(tr("Die Visualisierung wechselt zum Horizont und wird mit der Musik langsam hell."), checkLabelIndent());
  const std::string next = nextAlarmLine(st, static_cast<int64_t>(std::time(nullptr)));
  if (!next.empty()) hintText(next.c_str());
  // What the wake timer can do here: only a process with the right to set
  // wake alarms gets CLOCK_REALTIME_ALARM; the plain clock rings only while
  // the PC runs.
  if (wakeTimerWakesPc()) {
    hintText(tr("Quorvant muss dafür laufen (minimiert genügt). Aus dem Ruhezustand weckt Quorvant den PC eine Minute "
                "vor der Weckzeit über die Echtzeituhr (CLOCK_REALTIME_ALARM); einen ausgeschalteten PC nicht."));
  } else {
    hintText(tr("Quorvant muss dafür laufen (minimiert genügt). Aus dem Ruhezustand kann Quorvant den PC hier nicht "
                "wecken – dafür fehlt das Recht CAP_WAKE_ALARM. Der Wecker klingelt nur, solange der PC läuft."));
  }
  ImGui::EndDisabled();

  sectionTitle(tr("Als Video exportieren"));
  {
    // Each label carries the value that is stored, so the buttons could be reordered without
    // changing the meaning of saved settings.
    const std::pair<const char*, int> formats[] = {{"Quadrat", 0}, {"Hochformat", 1}, {"Querformat", 2}};
    for (size_t i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine(0, 16 * s);
      if (ImGui::RadioButton(tr(formats[i].first), st.video_format == formats[i].second))
        st.video_format = formats[i].second;
    }
    ImGui::SameLine(0, 28 * s);
    if (ImGui::RadioButton("30 fps", st.video_fps == 30)) st.video_fps = 30;
    ImGui::SameLine(0, 16 * s);
    if (ImGui::RadioButton("60 fps", st.video_fps == 60)) st.video_fps = 60;
  }
  const bool playing = context.media && context.media->player.state == PlayerState::Playing;
  // Export needs a title that is playing right now, and a progress of 0 or more means that one is
  // already under way, which blocks a second start.
  ImGui::BeginDisabled(!playing || context.exportProgress >= 0);
  if (ImGui::Button(tr("Laufenden Titel exportieren"))) actions.startExport = true;
  ImGui::EndDisabled();
  hintText(tr("Die aktuelle Visualisierung mit Ton als MP4 (H.264/AAC) in Videos/Quorvant – zum Teilen auf Instagram, "
              "TikTok oder YouTube. Gerendert wird schneller als in Echtzeit."));
}

}  // namespace quor
