#pragma once
// The window's topic loads stored in the library as the tools' are: on the load's worker thread,
// with a connection of its own, one transaction per page (TPageStorer, which also keeps the rule
// that a failed, stopped or non-topic load never overwrites what is stored).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/page_storer.h"
#include "topic/my_thread.h"

class TWindowLibrary;

class TWindowStoring final : public TLoadFollower {
  public:
    struct TReports {
        // The topic is stored under these addresses (its own and the one typed).
        std::function<void(std::vector<std::string> addresses, std::int64_t id)> Stored;
        // The library refused; storing has stopped for this load.
        std::function<void(std::string reason)> Refused;
    };

    // Opens the library at `path` on the calling thread (the load's worker). `reports` are
    // called on that thread.
    TWindowStoring(const std::string& path, std::string address, TReports reports);

    void Wrap(TPageGetter& get, TTopicLoaderHooks& hooks,
              std::function<std::string()> lastAddress) override;

  private:
    void Published(const std::shared_ptr<TPostList>& posts);
    void TellNewMessages();

    std::unique_ptr<TLibrary> library_;
    std::unique_ptr<TPageStorer> storer_;
    TReports reports_;
    TFirstPage first_;
    bool firstBody_ = true;
    bool firstStored_ = false;
    bool incomplete_ = false;  // a page gave up or came short: the end is not the topic's end
    std::int64_t nextNumber_ = 1;
    std::size_t storedReplies_ = 0;
    std::string pending_;  // the page fetched since the last publish
    std::size_t messagesTold_ = 0;
};

// The follower that stores a load of the window typed as `address` into `library`'s file; what
// it learns and what the library refuses reach `library` on the main thread.
TLoadFollowerMaker StoringFollower(TWindowLibrary& library, std::string address);
