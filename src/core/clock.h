// The clock of the current think or perft run.
#pragma once

#include <chrono>
#include <cstdint>

namespace brevola {

// Taken by the front end at the start of each think or perft run.
inline std::chrono::steady_clock::time_point clockStart{};

// Milliseconds since clockStart, never less than 1 (and at most INT32_MAX).
inline int32_t elapsedMs() {
    auto elapsed = std::chrono::steady_clock::now() - clockStart;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (ms < 1) return 1;
    if (ms > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(ms);
}

} // namespace brevola
