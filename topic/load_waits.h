#pragma once
// How long the window's topic loads wait for a site before they say so and give up. A stalled
// server must never leave the reader looking at "loading" without an end.

#include <chrono>

// A read that hears nothing for this long counts as a failed try: long enough for a slow site
// on a poor line, short enough that the reader sees the next try begin.
inline constexpr std::chrono::milliseconds kReadSilenceLimit = std::chrono::seconds(30);
// One page, its repeats included, gives up after this long in all; the status line says so.
inline constexpr std::chrono::milliseconds kPageWaitLimit = std::chrono::minutes(2);

struct TLoadWaits {
    std::chrono::milliseconds ReadSilence = kReadSilenceLimit;
    std::chrono::milliseconds Page = kPageWaitLimit;
};
