// The Fernsteuerung page: the phone remote switched on, paired by QR code or
// address, and the QR card and the party rules set.
//
// [SECTION] Pairing address
// [SECTION] Page
#include "app/base/Log.h"
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "remote/Relay.h"
#include "remote/RemoteControl.h"
#include "ui/Ui.h"
#include "ui/UiPages.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor {

namespace {

// Choices for the wish limit, in combo order. Row 0 holds 0, which the page labels as unlimited.
// kLimitLabels in drawRemotePage must keep the same order and length, since both are indexed by
// the same row.
constexpr int kWishLimits[6] = {0, 1, 2, 3, 5, 10};

// Indents the help text by checkLabelIndent so that it lines up with a checkbox's label and not
// with its box.
void checkHelp(const char* text) { helpText(text, checkLabelIndent()); }

}  // namespace

// [SECTION] Pairing address

std::string pairingAddress(const UiContext& context) {
  // A relay link wins over the LAN address even while the local server runs. An empty relayLink is
  // therefore what makes the page fall back to the local network.
  if (!context.relayLink.empty()) return context.relayLink;
  if (context.remote && context.remote->serverRunning()) {
    std::vector<std::string> urls = context.remote->urls();
    // Only the first URL is used. A running server can still report none, for which the page has a
    // hint of its own further down.
    if (!urls.empty()) return urls.front();
  }
  // Empty means there is nothing to pair with; drawRemotePage then leaves out the QR code, the
  // copy button and the key button together.
  return {};
}

// Shortens an address for display: "host/r#abc" becomes "host/r#…", and one without a # comes back
// whole. The result no longer works as an address, so the QR code and the clipboard must get the
// full string.
std::string shownAddress(std::string_view address) {
  const size_t hash = address.find('#');
  if (hash == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, hash)) + "#…";
}

// Maps a stored limit to its row, so 5 gives row 4. A value that is not in the table shows as row
// 0, while the setting itself stays as it is until a row is picked.
int wishLimitRow(int limit) {
  for (int i = 0; i < 6; ++i)
    if (kWishLimits[i] == limit) return i;
  return 0;
}

// [SECTION] Page

void Ui::drawRemotePage(UiContext& context) {
  // The widgets below write straight into these settings; there is no separate apply step.
  Settings& settings = context.settings;
  const float s = uiScale;
  const float column = 150 * s;

  sectionTitle(tr("Fernbedienung übers Handy"));
  ImGui::Checkbox(tr("Fernbedienung einschalten"), &settings.remote_enabled);
  checkHelp(tr("Ein kleiner Webserver im eigenen WLAN: Handy-Kamera auf den QR-Code richten – schon steuert das Handy "
               "Musik, Lautstärke und Visualisierung. Ohne App, ohne Konto, nichts verlässt dein Netz."));
  // While the remote is off, the QR card and party sections are hidden too. Their settings keep
  // their values and return with the checkbox.
  if (!settings.remote_enabled) return;

  // The texts name the host of the relay endpoint in force; while none is
  // named the page says what is missing, and the phones keep the LAN address.
  const std::string& relayHost = context.relayHost;
  // Both branches edit the same remote_internet flag; they differ in the label and in the help,
  // which names the host when there is one.
  if (!relayHost.empty()) {
    const std::string label = formatText(tr("Auch übers Internet erreichbar ({})"), relayHost) + "##internet";
    ImGui::Checkbox(label.c_str(), &settings.remote_internet);
    checkHelp(formatText(tr("Das Handy braucht dann kein WLAN, und auch Gäste im Mobilfunknetz können steuern und "
                            "wünschen. Alles ist Ende-zu-Ende-verschlüsselt – {} leitet nur weiter und kann nichts "
                            "mitlesen."),
                         relayHost)
                  .c_str());
  } else {
    ImGui::Checkbox((std::string(tr("Auch übers Internet erreichbar")) + "##internet").c_str(),
                    &settings.remote_internet);
    checkHelp(tr("Dafür braucht Quorvant die Adresse eines Relays – eines kleinen Webdiensts, der zwischen Handy und PC "
                 "vermittelt. Mit Quorvant kommt kein Relay-Dienst; die Adresse eines eigenen Relays gehört in die "
                 "Umgebungsvariable QUORVANT_RELAY_URL."));
    // The choice may stay on without a relay, so the page states which address the QR code carries
    // instead.
    if (settings.remote_internet) {
      ImGui::PushStyleColor(ImGuiCol_Text, palette::warning);
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(tr("Kein Relay angegeben – der QR-Code zeigt die Adresse im lokalen Netz."));
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
  }

  // Taken once per frame so that the QR code, the text and the copy button agree on one address.
  const std::string address = pairingAddress(context);
  if (!address.empty()) {
    // drawQrCode takes no text of its own, so the address has to be set before it is called.
    setQrText(address);
    // The code takes 45 percent of the free width, up to 200 scaled pixels. At scale 1, a width of
    // 300 gives 135 and a width of 600 would give 270, so it stops at 200. Rounding down keeps the
    // side a whole number of pixels.
    const float d = std::floor(std::min(0.45f * ImGui::GetContentRegionAvail().x, 200 * s));
    drawQrCode(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), d, ImGui::GetStyle().Alpha);
    // Drawing into the draw list does not move the ImGui cursor. The dummy reserves the square so
    // that SameLine can put the text group beside it.
    ImGui::Dummy(ImVec2(d, d));
    ImGui::SameLine(0, 16 * s);
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(tr("Mit der Handy-Kamera scannen oder im Browser öffnen:"));
    ImGui::PushStyleColor(ImGuiCol_Text, palette::accent);
    // Only a relay link is shortened for the screen; a LAN address is shown in full so it can be
    // typed in by hand.
    const std::string shown = context.relayLink.empty() ? address : shownAddress(address);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    // Copies the full address, not the shortened text shown above it.
    if (ImGui::Button(tr("Adresse kopieren"))) ImGui::SetClipboardText(address.c_str());
    // The connection line is about the relay, so it appears only when the address shown is the
    // relay link.
    if (context.relay && !context.relayLink.empty()) {
      const RelayStatus status = context.relay->status();
      if (status == RelayStatus::Connected) {
        ImGui::TextColored(palette::success, "%s", formatText(tr("Verbunden mit {}"), relayHost).c_str());
      } else if (status == RelayStatus::Error) {
        const std::string line = formatText(tr("Keine Verbindung zu {}:"), relayHost) + " " +
                                 trMessage(context.relay->statusText());
        ImGui::PushStyleColor(ImGuiCol_Text, palette::warning);
        ImGui::TextUnformatted(line.c_str());
        ImGui::PopStyleColor();
      } else {
        // Any status other than Connected and Error reads as still connecting.
        ImGui::TextColored(palette::muted, "%s", formatText(tr("Verbinde mit {} …"), relayHost).c_str());
      }
    }
    const int phones = context.remote ? context.remote->connectedPhones() : 0;
    char line[96];
    // The translated text is the format string, so each translation must keep exactly one %d.
    // snprintf cuts a longer line to fit the buffer.
    std::snprintf(line, sizeof line, tr("Verbunden: %d"), phones);
    ImGui::TextColored(phones > 0 ? palette::success : palette::muted, "%s", line);
    if (ImGui::Button(tr("Neuen Schlüssel erzeugen"))) {
      // The new key and the emptied fields belong together: clearing room, tokens and key leaves
      // no value of the old pairing in the settings. The address was taken before the click, so
      // this frame still shows the old one.
      settings.remote_token = makePairingKey();
      settings.remote_room.clear();
      settings.remote_app_token.clear();
      settings.remote_phone_token.clear();
      settings.remote_key.clear();
    }
    hintText(tr("Ein neuer Schlüssel sperrt alle bisherigen Handys aus."));
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
  }
  // These hints concern the local network and are left out while a relay link is in use.
  if (context.relayLink.empty() && context.remote) {
    if (context.remote->serverRunning()) {
      // The server runs but reported no URL, which is the one way the address can be empty here.
      if (address.empty()) hintText(tr("Kein lokales Netz gefunden – ist der PC mit dem WLAN oder LAN verbunden?"));
      hintText(formatText(tr("Handy und PC müssen im selben Netz sein. Linux fragt nicht nach einer Freigabe: Läuft auf "
                             "dem PC eine Firewall (etwa ufw oder firewalld), muss sie den Port der Fernbedienung "
                             "(TCP {}) durchlassen."),
                          context.remote->serverPort())
                   .c_str());
    } else {
      hintText(tr("Der Webserver ließ sich nicht starten (Port belegt?)."));
    }
  }

  sectionTitle(tr("QR-Code im Bild"));
  ImGui::Checkbox(tr("QR-Code dauerhaft über der Visualisierung zeigen"), &settings.remote_qr_overlay);
  checkHelp(tr("Bleibt auch stehen, wenn die Bedienelemente ausgeblendet sind – so können Gäste jederzeit scannen."));
  if (settings.remote_qr_overlay) {
    labelRow(tr("Ecke"), column);
    indexCombo("##qrcorner", 180 * s, settings.remote_qr_corner, {"Oben links", "Oben rechts", "Unten links", "Unten rechts"});
    labelRow(tr("Größe"), column);
    indexCombo("##qrsize", 180 * s, settings.remote_qr_size, {"Klein", "Mittel", "Groß"});
    ImGui::Checkbox(tr("Im Partymodus: mit „Als Nächstes“ und den Namen der Gäste"), &settings.remote_party_card);
    checkHelp(tr("Eine Karte zeigt die nächsten drei Titel und wer sie gewünscht hat, darunter den QR-Code. Neue "
                 "Wünsche erscheinen kurz oben in der Mitte."));
  }

  sectionTitle(tr("Partymodus"));
  ImGui::Checkbox(tr("Partymodus: Gäste dürfen Musik wünschen"), &settings.remote_party);
  checkHelp(tr("Wer den QR-Code scannt, kann in deiner Bibliothek suchen und Titel in die Warteschlange stellen."));
  // The party section is the last one, so returning here hides nothing but its own options.
  if (!settings.remote_party) return;
  ImGui::Checkbox(tr("Gäste dürfen Titel überspringen"), &settings.remote_guest_skip);
  checkHelp(tr("Aus: Weiter, Zurück und Spulen gehen nur noch am PC – Wünsche landen trotzdem in der Warteschlange. "
               "Gilt für alle Handys."));
  ImGui::Checkbox(tr("Gäste dürfen die Lautstärke ändern"), &settings.remote_guest_volume);
  ImGui::Checkbox(tr("Gäste dürfen die Visualisierung wechseln"), &settings.remote_guest_mode);
  checkHelp(tr("Aus: Der Regler fehlt auf den Handys, ändern lässt es sich nur am PC."));
  labelRow(tr("Wünsche je Gast"), column);
  ImGui::SetNextItemWidth(180 * s);
  // The labels run parallel to kWishLimits. Only the first is a phrase and goes through tr; the
  // digits are shown as they are.
  static const char* const kLimitLabels[6] = {"Beliebig viele", "1", "2", "3", "5", "10"};
  const int row = wishLimitRow(settings.remote_wish_limit);
  if (ImGui::BeginCombo("##wishlimit", row == 0 ? tr(kLimitLabels[0]) : kLimitLabels[row])) {
    for (int i = 0; i < 6; ++i) {
      // Stores the limit and not the row, so picking "10" saves 10 although its row is 5.
      // wishLimitRow turns it back into a row on the next frame.
      if (ImGui::Selectable(i == 0 ? tr(kLimitLabels[0]) : kLimitLabels[i], i == row))
        settings.remote_wish_limit = kWishLimits[i];
    }
    ImGui::EndCombo();
  }
  hintText(tr("So viele Wünsche darf ein Handy zugleich offen haben – sobald einer läuft, ist wieder Platz. Beim "
              "ersten Wunsch fragt das Handy nach einem Namen; er steht dann neben dem Titel."));
  ImGui::Checkbox(tr("Nur Lieder mit Karaoke-Text wünschbar"), &settings.remote_karaoke_only);
  checkHelp(tr("Die Suche auf dem Handy findet nur Titel mit mitlaufendem Songtext – für den Karaoke-Abend. Im "
               "Karaoke-Modus gilt das ohnehin."));
  // The scan status matters here only if this option alone limits wishes; with karaoke mode on,
  // the line is left out. The media pointer may be null and is checked before it is dereferenced.
  if (settings.remote_karaoke_only && !settings.karaoke && context.media) drawKaraokeScanStatus(*context.media);
}

}  // namespace quor
