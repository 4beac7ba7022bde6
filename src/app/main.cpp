// Program entry. The application object takes over from here as it grows.
#include "app/Log.h"

int main(int, char**) {
  quor::logInfo("Quorvant {}", "1.7.0");
  return 0;
}
