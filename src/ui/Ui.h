// The interface as the application object and the frame loop use it: built
// without a window, initialised on the window, drawn once per frame from a
// UiContext, answering with the user's requests as UiActions.
#pragma once

#include "app/base/Settings.h"
#include "render/View.h"
#include "library_ui/LibraryWindow.h"
#include "nowplaying/CoverArt.h"
#include "nowplaying/CoverPalette.h"
#include "nowplaying/NowPlaying.h"
#include "render/GlOwners.h"
#include "radio/Station.h"
#include "render/ModeCatalogue.h"
#include "ui/AsyncFileDialog.h"
#include "ui/Changelog.h"
#include "ui/QueueModel.h"
#include "ui/SettingsPage.h"
#include "ui/ThumbnailCache.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"
#include "ui/WindowBacking.h"

#include <imgui.h>

#include <array>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct GLFWwindow;

namespace quor {

struct AnalysisFrame;
struct SampleBuffer;
struct MicCapture;
class MediaController;
class RemoteControl;
class RelayClient;
class RoomLight;
struct HueLight;
class Director;
namespace update {
class Updater;
}

// The per-frame record the frame loop fills right before Ui::draw; every
// field is valid for this frame only.
struct UiContext {
  Settings& settings;
  const AnalysisFrame* analysis = nullptr;
  const SampleBuffer* source = nullptr;
  MicCapture* microphone = nullptr;
  float fps = 60;
  float gpuMs = -1;
  float renderScale = 1;
  bool fullscreen = false;
  bool focused = false;
  double time = 0;
  double idleSeconds = 0;
  MediaController* media = nullptr;
  View* view = nullptr;
  update::Updater* updater = nullptr;
  double sleepRemaining = -1;  // -1 when the sleep timer is off
  RemoteControl* remote = nullptr;
  RelayClient* relay = nullptr;
  std::string relayLink = {};  // empty unless the relay is on
  std::string relayHost = {};  // host of the relay endpoint; empty while no relay is named
  RoomLight* roomLight = nullptr;
  Director* director = nullptr;
  float exportProgress = -1;  // -1 when no export runs
  double exportSpeed = 0;
  uint32_t exportPreview = 0;
  int exportWidth = 0;
  int exportHeight = 0;
  bool alarmRinging = false;
};

// What the user asked for while the interface drew.
struct UiActions {
  bool toggleFullscreen = false;
  bool takeScreenshot = false;
  bool openFiles = false;
  bool openFolder = false;
  bool coverChanged = false;
  bool addMusicFolder = false;
  bool importStations = false;
  bool exportStations = false;
  bool restartForUpdate = false;
  std::string dialogContext;  // group name for imported stations
  int sleepMinutes = -1;      // -1 no change, 0 off, > 0 minutes
  bool snoozeAlarm = false;
  bool stopAlarm = false;
  bool startExport = false;
  bool cancelExport = false;
};

struct CoverInfo {
  uint32_t texture = 0;  // 0 without a cover
  float aspect = 1;
  Palette3 palette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
};

// A wished track waiting to be announced on screen.
struct WishNotice {
  std::string guestName;  // may be empty
  std::string title;
  std::string artist;
  std::filesystem::path path;
  int position = 0;  // distance from the current queue entry, 1 = next; 0 unknown
  float shown = 0;   // seconds at the front of the queue
};

class Ui {
 public:
  Ui();   // no window yet, no library call
  ~Ui();  // releases textures, shuts the backends and the library down
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // Library context, backends (own input callbacks), fonts, theme, images.
  // False when a backend fails; nothing is left initialised then.
  bool init(GLFWwindow* window, float contentScale);
  // The same without backends, window or OpenGL: fonts and theme only, for
  // runs that drive the library's input and read its draw lists directly.
  bool initHeadless(float contentScale);
  // Right before the library's new frame: swaps in fonts baked for a new
  // scale or for newly shown characters.
  void prepareFrame(double time);
  UiActions draw(UiContext& context);
  // After the library's render, before its draw data goes over the picture
  // in the default framebuffer (width x height): windows that lie over
  // overlays or other windows get the picture laid beneath them.
  void backWindows(ImDrawData* data, int width, int height);
  void showToast(std::string text);
  CoverInfo coverInfo() const;
  void openLibraryView(const std::string& viewWord);
  void openTagEditor(const std::filesystem::path& file);

  // [SECTION] Frame steps, in the order draw runs them
  void handleHotkeys(UiContext& context, UiActions& actions);
  void updateView(UiContext& context);
  void updateNowPlaying(UiContext& context);
  void updateIdle(const UiContext& context);
  void drawLyricsOverlay(UiContext& context);
  void drawRemoteOverlay(UiContext& context);
  void drawClockOverlay(UiContext& context);
  void drawMeters(UiContext& context);
  void drawTopButtons(UiContext& context);
  void drawMediaBar(UiContext& context, UiActions& actions);
  void drawMusicPanel(UiContext& context, UiActions& actions);
  void drawQueueTab(MediaController& media, UiActions& actions);
  void drawRadioTab(MediaController& media, Settings& settings);
  bool drawStationRow(MediaController& media, const Station& station, int rowId);
  void startStationSearch(MediaController& media);
  void drawLibraryWindow(UiContext& context, UiActions& actions);
  void drawModeMenu(UiContext& context);
  void drawSettings(UiContext& context, UiActions& actions);
  // the settings window's pages, drawn by drawSettings into its page area
  void drawLookPage(UiContext& context);
  void drawDirectorStatus(UiContext& context);
  void drawOverlaysPage(UiContext& context);
  void drawKaraokeScanStatus(MediaController& media);
  void drawPlaybackPage(UiContext& context);
  void drawAudioPage(UiContext& context);
  void drawExtrasPage(UiContext& context, UiActions& actions);
  void drawSystemPage(UiContext& context, UiActions& actions);
  void drawTitleCard(UiContext& context);
  void drawWishToasts(UiContext& context);
  unsigned coverThumbnail(const std::filesystem::path& path);
  void drawHints(UiContext& context);
  void drawCoffeeToast(UiContext& context);
  void drawAlarmToast(UiContext& context, UiActions& actions);
  void drawExportProgress(UiContext& context, UiActions& actions);
  void drawUpdateToast(UiContext& context, UiActions& actions);
  // The Info page's "Updates" section.
  void drawUpdateSettings(UiContext& context, UiActions& actions);
  void drawReleaseNotes(const std::string& version, const std::string& changelog);
  // the Raumlicht, Fernsteuerung and Info pages of the settings window
  void drawLightPage(UiContext& context);
  void drawRemotePage(UiContext& context);
  void drawInfoPage(UiContext& context, UiActions& actions);
  void drawSplash();
  void drawCursor(UiContext& context);

  // [SECTION] State, grouped by what reads and writes it
  bool initialized = false;  // init got past the backends
  float uiScale = 1;         // the window's content scale clamped to [0.5, 4]
  // The glyphs of the installed atlas, one byte a texel (read as white
  // with the glyph's coverage as alpha).
  GlTexture fontTexture;
  WindowBackdrop backdrop;
  Texture coffeeImage;         // loaded when its page first shows
  bool coffeeImageTried = false;
  Texture logoImage;
  std::array<Texture, kModeCount> modeThumbnails;  // by mode id
  bool thumbnailsLoaded = false;
  float splashTime = -1;  // -1 no splash, 0 show from now
  // the Info page's changelog, newest first; one open flag per entry (a
  // deque keeps the flags' addresses while the page holds them)
  std::vector<ChangelogEntry> changelog;
  std::deque<bool> changelogOpen;
  bool settingsOpen = false;
  SettingsPage settingsPage = SettingsPage::Look;
  bool uiVisible = true;
  float uiAlpha = 1;
  float idleTime = 0;
  float heartAlpha = 0.55f;
  float topButtonsAlpha = 0;
  float hudInset = 0;
  // clock overlay state
  int lastClockMode = 1;
  bool modeMenuOpen = false;
  int modeMenuCategory = -1;  // -1 follows the current mode
  bool viewDragging = false;
  int lastViewMode = -1;
  bool coffeeToastShown = false;
  // update toast state and release notes
  bool updateToastVisible = false;
  int updateToastState = 0;
  bool updateToastDismissed = false;
  int updateToastPlaceFrames = 0;
  float updateNotesHeight = 0;  // content height of the notes in the last frame
  std::string releaseNotesVersion;
  std::vector<ChangelogEntry> releaseNotes;
  std::string toastText;
  float toastTime = 0;  // seconds left
  // now-playing record, track identity and clock, lyrics state
  NowPlayingInfo nowPlaying;
  std::string trackIdentity;  // title + LF + artist of the last frame
  float trackTime = 1e9f;     // seconds since the identity changed
  // A radio title starts its cover search, lyrics lookup and card only once
  // it has stood this long: some stations send a new title every fraction
  // of a second, and each would otherwise ask the online services.
  static constexpr float kRadioTitleSettleSeconds = 2.0f;
  std::string lastCoverIdentity;
  float titlePending = -1;    // seconds an armed card waited for its cover; -1 not armed
  int lyricsLine = -1;        // the lyrics overlay's current line
  float lyricsScroll = 0;     // glide of the line block, in line pitches
  float lyricsAlpha = 0;
  float lyricsFlash = 0;      // raised by a drop in the music
  // The phone-remote card drawn this frame {x0, y0, x1, y1}; all 0 when none.
  float remoteCardRect[4] = {0, 0, 0, 0};
  // The title card's backdrop as drawn in this frame (all zero when none):
  // the standing hints keep off it.
  float titleCardRect[4] = {0, 0, 0, 0};
  // QR image of the pairing address
  void setQrText(const std::string& text);
  void drawQrCode(ImDrawList* list, ImVec2 topLeft, float side, float alpha);
  void drawPartyScreen(UiContext& context, const std::string& address);
  std::string qrText;
  int qrSize = 0;               // modules per side, 0 before the first image
  std::vector<bool> qrModules;  // y * qrSize + x, set when dark
  std::array<float, 4> lastWishToastRect{};  // the wish notice drawn last
  // room-light page edits and status
  char wledHostEdit[128] = {};
  char hueBridgeEdit[64] = {};
  bool lightEditsLoaded = false;  // the fields were filled from the settings once
  std::string lightStatus;
  std::vector<HueLight> hueLamps;  // the last listing that returned lamps
  CoverArt coverArt;
  TitleCard titleCard;
  // wish notices: at most four wait, the oldest goes first
  void pushWishNotice(std::string guestName, std::string title, std::string artist, std::filesystem::path path,
                      int position) {
    while (wishNotices.size() >= 4) wishNotices.pop_front();
    wishNotices.push_back({std::move(guestName), std::move(title), std::move(artist), std::move(path), position, 0});
  }
  std::deque<WishNotice> wishNotices;
  ThumbnailCache thumbnails;  // the interface's own: party screen and wish notices
  float silenceHintTime = -1;  // -1 while the silence hint does not run
  bool coverChanged = false;
  float mediaBarAlpha = 0;
  float mediaBarReserve = 0;  // height the media bar keeps at the bottom
  bool musicPanelOpen = false;
  LibraryWindow libraryWindow;
  bool radioTabActive = false;
  bool seeking = false;
  float seekTarget = 0;
  // queue tab
  char queueFilter[128] = {};
  std::vector<size_t> queueVisibleRows;
  std::set<size_t> queueSelection;  // queue indexes
  size_t queueAnchor = 0;
  bool queueAnchorValid = false;
  size_t queueSeenSize = 0;
  QueueFilterCache queueFilterCache;  // lowered haystacks, rebuilt per queue change
  bool queuePanelPlaced = false;
  // The size the user gave the panel (or its first size): a display made
  // smaller squeezes the panel, and it grows back to this when there is room.
  ImVec2 queuePanelWanted{0, 0};
  ImVec2 queuePanelDisplay{0, 0};  // the display size of the last frame
  ImVec2 queuePanelLastSize{0, 0};
  // radio tab
  char stationQuery[128] = {};
  std::string stationCountry;
  std::string stationGenre;
  char countryFilterText[kComboFilterBytes] = {};
  char genreFilterText[kComboFilterBytes] = {};
  char customStreamUrl[512] = {};
  bool radioTabStarted = false;
  std::vector<Station> stationResults;
  int seenSearchState = -1;

 private:
  bool ownsContext_ = false;
  bool startContext(float contentScale);
};

// Whether a standing hint of `textWidth` pixels has its line to itself on a
// display of `display` at interface scale `scale`, with `bottomReserve`
// kept by the media bar: below the round buttons at the top and within the
// display's width, each with the buttons' 18-unit margin.
bool hintLineFree(ImVec2 display, float scale, float bottomReserve, float textWidth);
// The same, and the line's text clear of the party card or QR card drawn at
// `card` (x0, y0, x1, y1; all zero when none): written across it, a hint
// would read as part of the card.
bool hintLineFree(ImVec2 display, float scale, float bottomReserve, float textWidth, const float (&card)[4]);

}  // namespace quor
