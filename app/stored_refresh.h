#pragma once
// The background refresh of a stored topic the window shows: the tools' refresh by new pages
// only (TLibraryLoad), on a thread of its own with its own library connection and HTTP client.
// A newer load stops it: the load ends before its next request and a read under way is cut.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "topic/load_waits.h"
#include "topic/post_list.h"

struct TRefreshOutcome {
    bool Failed = false;   // nothing came: the reason says why
    std::string Reason;    // "ClassName: message"
    bool NoTopic = false;  // the address no longer gives a topic page
    bool Stopped = false;
    // The site asked to be left alone until then (seconds since 1970): nothing was asked.
    std::optional<std::int64_t> PausedUntil;
    std::int64_t Gained = 0;
    // Every reply stored after the refresh, when it gained any.
    std::shared_ptr<TPostList> Replies;
    // What the library refused while storing.
    std::vector<std::string> LibraryMessages;
};

class TStoredRefresh {
  public:
    using TDone = std::function<void(TRefreshOutcome outcome)>;

    // Starts the refresh of the stored topic `address` names; `done` is called on the
    // refresh's thread when it ends (a stopped refresh too).
    static std::shared_ptr<TStoredRefresh> Start(std::string libraryPath, std::string address,
                                                 TLoadWaits waits, TDone done);
    // Ends it soon, from any thread.
    void Stop();

    // Refreshes still running in this process (for orderly test shutdown).
    static int Running();

  private:
    struct TShared;
    std::shared_ptr<TShared> shared_;
};
