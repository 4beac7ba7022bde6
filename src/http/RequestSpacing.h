// Keeps the requests to one web service a minimum time apart, whichever
// threads send them: a radio station that changes its title every fraction
// of a second, or many quick track changes, must not turn into a flood of
// requests to a free service.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

namespace quor::http {

class RequestSpacing {
 public:
  explicit RequestSpacing(std::chrono::milliseconds spacing) : spacing_(spacing) {}

  // Waits until this request's turn has come; false when `cancel` was set
  // meanwhile (the turn is given up then).
  bool waitTurn(const std::atomic<bool>& cancel);

 private:
  std::mutex mutex_;
  const std::chrono::milliseconds spacing_;
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace quor::http
