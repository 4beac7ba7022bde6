#include "remote/PhonePage.h"

#include "render/EmbeddedResources.h"

namespace quor {

std::string_view phonePage() {
  // Built into the program from assets/phone/index.html.
  static const EmbeddedResource* page = findResource("phone/index.html");
  return page ? page->text() : std::string_view("<!doctype html><title>Quorvant</title>");
}

}  // namespace quor
