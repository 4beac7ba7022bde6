// The interface's outer shell. Nothing is drawn yet; the requests it returns
// are empty, so the frame loop runs unchanged around it.
#include "ui/Ui.h"


namespace quor {

bool AsyncFileDialog::open(void*, int) {
  std::lock_guard lock(mutex_);
  if (open_) return false;
  // No dialog back end yet: the dialog finishes at once with no choice.
  open_ = true;
  done_ = true;
  paths_.clear();
  return true;
}

bool AsyncFileDialog::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool AsyncFileDialog::takeResult(std::vector<std::filesystem::path>& paths) {
  std::lock_guard lock(mutex_);
  if (!open_ || !done_) return false;
  paths = std::move(paths_);
  paths_.clear();
  open_ = done_ = false;
  return true;
}

void applyTheme(float) {}

Ui::Ui() = default;
Ui::~Ui() = default;

bool Ui::init(GLFWwindow*, float contentScale) {
  scale = contentScale;
  return true;
}

UiActions Ui::draw(UiContext&) { return {}; }

void Ui::showToast(std::string text) {
  toastText = std::move(text);
  toastTime = 3.0f;
}

CoverInfo Ui::coverInfo() const { return {}; }

void Ui::openLibraryView(const std::string& viewWord) { library_.open(viewWord); }

void Ui::openTagEditor(const std::filesystem::path& file) { library_.openTagEditor({file}); }

}  // namespace quor
