// The interface object: start-up, the per-frame order, the idle rule and the
// toast. The windows and overlays live in their own files.
//
// [SECTION] Start-up and shut-down
// [SECTION] Frame
// [SECTION] Idle rule and fade
// [SECTION] Library window result
#include "ui/Ui.h"

#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "light/RoomLight.h"
#include "render/EmbeddedResources.h"
#include "render/Image.h"
#include "ui/UiFonts.h"
#include "ui/UiKeys.h"

#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quor {

// [SECTION] Start-up and shut-down

namespace {

// The atlas's coverage goes up as one byte a texel and reads as white with
// that alpha, as the backend's four-byte copy would: a quarter of the memory
// for the same picture. The atlas's pixels are let go afterwards.
void uploadFontTexture(GlTexture& texture) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
  texture = createTextureName(GL_TEXTURE_2D);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture.get())));
  releaseUploadedFontPixels();
}

// The backend's device objects, without its four-byte copy of the atlas: it
// is handed a one-texel stand-in atlas while it makes them, and that texture
// goes again at once.
bool createBackendObjects() {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas standIn;
  standIn.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  *standIn.TexPixelsRGBA32 = 0xFFFFFFFFu;
  standIn.TexWidth = standIn.TexHeight = 1;
  ImFontAtlas* atlas = io.Fonts;
  io.Fonts = &standIn;
  const bool ok = ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = atlas;
  return ok;
}

}  // namespace

Ui::Ui() = default;

Ui::~Ui() {
  if (initialized) {
    // Textures go while the OpenGL context still exists.
    fontTexture.reset();
    backdrop.reset();
    coffeeImage = {};
    logoImage = {};
    for (Texture& t : modeThumbnails) t = {};
    ImGui_ImplOpenGL3_Shutdown();
    removeInputCallbacks();
    ImGui_ImplGlfw_Shutdown();
  }
  if (ownsContext_) {
    ImGui::DestroyContext();
    releaseFonts();
  }
}

bool Ui::startContext(float contentScale) {
  uiScale = std::clamp(contentScale, 0.5f, 4.0f);
  ImFontAtlas* atlas = bakeInitialFonts(uiScale);
  if (!atlas) return false;
  ImGui::CreateContext(atlas);
  ownsContext_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the library writes no file
  io.LogFilename = nullptr;
  io.FontGlobalScale = 1;  // every size is baked
  applyTheme(uiScale);
  // The changelog is compiled in; the newest entry starts open.
  const EmbeddedResource* notes = findResource("docs/CHANGELOG.md");
  changelog = parseChangelog(notes ? notes->text() : std::string_view());
  changelogOpen.assign(changelog.size(), false);
  if (!changelogOpen.empty()) changelogOpen.front() = true;
  return true;
}

bool Ui::initHeadless(float contentScale) {
  if (ownsContext_) return true;
  return startContext(contentScale);
}

bool Ui::init(GLFWwindow* window, float contentScale) {
  if (!startContext(contentScale)) return false;
  // Own callbacks: keys are mapped to their labels before the backend sees them.
  if (!ImGui_ImplGlfw_InitForOpenGL(window, false)) {
    ImGui::DestroyContext();
    releaseFonts();
    ownsContext_ = false;
    return false;
  }
  if (!ImGui_ImplOpenGL3_Init("#version 410 core")) {
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    releaseFonts();
    ownsContext_ = false;
    return false;
  }
  // The interface's program and font texture are made here rather than in
  // the first frame, so the start-up is done with shader builds after this.
  if (!createBackendObjects()) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    releaseFonts();
    ownsContext_ = false;
    return false;
  }
  uploadFontTexture(fontTexture);
  installInputCallbacks(window);
  initialized = true;
  logInfo("Oberfläche: Skalierung {}", uiScale);
  logoImage = loadImageResource("images/logo.png");
  return true;
}

void Ui::prepareFrame(double time) {
  if (!ownsContext_) return;
  if (initialized) releaseHeldBackKeys();
  if (prepareFonts(time) && initialized) uploadFontTexture(fontTexture);
}

// [SECTION] Frame

UiActions Ui::draw(UiContext& context) {
  UiActions actions;
  if (!ImGui::GetCurrentContext()) return actions;
  if (initialized) thumbnails.pump();  // covers for the party screen and wish notices

  handleHotkeys(context, actions);
  updateView(context);
  updateNowPlaying(context);
  updateIdle(context);

  // Overlays keep their own fades and draw at every alpha.
  drawLyricsOverlay(context);
  drawRemoteOverlay(context);
  drawClockOverlay(context);
  drawMeters(context);
  drawTopButtons(context);
  drawMediaBar(context, actions);

  // The windows fade with the interface and are absent while it is hidden.
  if (uiAlpha > 0.01f) {
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, uiAlpha);
    drawMusicPanel(context, actions);
    if (context.media) drawLibraryWindow(context, actions);
    drawModeMenu(context);
    if (settingsOpen) drawSettings(context, actions);
    ImGui::PopStyleVar();
  }

  drawTitleCard(context);
  drawWishToasts(context);
  drawHints(context);
  drawCoffeeToast(context);
  drawAlarmToast(context, actions);
  drawExportProgress(context, actions);
  drawUpdateToast(context, actions);
  drawSplash();
  drawCursor(context);

  actions.coverChanged = coverChanged;
  coverChanged = false;
  return actions;
}

void Ui::backWindows(ImDrawData* data, int width, int height) {
  if (initialized) backdrop.apply(data, width, height);
}

void Ui::showToast(std::string text) {
  noteShownText(text);
  toastText = std::move(text);
  toastTime = 3.0f;
}

void Ui::openLibraryView(const std::string& viewWord) { libraryWindow.open(viewWord); }

void Ui::openTagEditor(const std::filesystem::path& file) { libraryWindow.openTagEditor({file}); }

// [SECTION] Idle rule and fade

void Ui::updateIdle(const UiContext& context) {
  const ImGuiIO& io = ImGui::GetIO();
  bool active = io.WantTextInput || ImGui::IsAnyItemActive() || seeking ||
                ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) ||
                io.MouseWheel != 0 || io.MouseWheelH != 0 || io.InputQueueCharacters.Size > 0;
  for (bool down : io.MouseDown) active = active || down;
  for (bool down : io.KeysDown) active = active || down;
  const float dt = io.DeltaTime;
  idleTime = active ? 0.0f : idleTime + dt;
  const double idle = std::min(static_cast<double>(idleTime), context.idleSeconds);
  const float threshold = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) ? 12.0f : 2.5f;
  uiVisible = idle < threshold;

  const float target = uiVisible ? 1.0f : 0.0f;
  const float tau = target > uiAlpha ? 0.08f : 0.4f;
  uiAlpha += (1.0f - std::exp(-dt / std::max(0.001f, tau))) * (target - uiAlpha);
}

// [SECTION] Library window result

void Ui::drawLibraryWindow(UiContext& context, UiActions& actions) {
  LibraryWindow::Actions result;
  libraryWindow.draw(context.media, uiScale, std::max(0.0f, mediaBarReserve), result);
  actions.addMusicFolder = result.addMusicFolder;
  actions.importStations = result.importStations;
  actions.exportStations = result.exportStations;
  actions.dialogContext = result.dialogContext;
  if (result.toggleKaraoke) {
    Settings& s = context.settings;
    s.karaoke = !s.karaoke;
    showToast(tr(s.karaoke ? "Karaoke-Modus an: nur Titel mit mitlaufendem Text" : "Karaoke-Modus aus"));
  }
  // The window's own notice wins over the karaoke notice of the same frame.
  if (!result.toast.empty()) showToast(trMessage(result.toast));
}

}  // namespace quor
