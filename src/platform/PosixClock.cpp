// The clock services over the C library's local time.
#include <ctime>
#include <time.h>

#include "platform/Platform.h"

namespace vantor::platform {

LocalDateTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return LocalDateTime{1970, 1, 1, 0, 0, 0};
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

uint32_t TickCount() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  // Seconds widen before multiplying; the cut to 32 bits wraps the count about every 49.7 days. 5
  // s and 250000000 ns give 5250.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace vantor::platform
