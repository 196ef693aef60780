#pragma once
// The pictures of the posts the window shows. Each is asked for by the topic it was shown in and
// its address: one the library keeps beside that topic is served from there without a request
// (offline too); a missing one is fetched with the program's own client, with the waits of a
// page load, and stored beside the topic once the library knows the topic. The same picture
// asked for twice at once is fetched once.
//
// Called from several threads at once (the view's fetchers): every call takes a connection to
// the library and a client of its own from a small pool, so calls never share either.

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "topic/load_waits.h"
#include "worker/picture_fetch.h"

class TPictureKeeper {
  public:
    // `libraryPath`: the library's file (made when missing); empty keeps nothing and looks
    // nothing up. A library that cannot be opened leaves the pictures fetched but unkept.
    TPictureKeeper(std::string libraryPath, TLoadWaits waits);
    ~TPictureKeeper();
    TPictureKeeper(const TPictureKeeper&) = delete;
    TPictureKeeper& operator=(const TPictureKeeper&) = delete;

    // The picture at `address` (http or https) as shown in the topic named by `topic` (any
    // address the library knows it by). Blocks for the fetch; never throws.
    TPictureFetch Picture(const std::string& topic, const std::string& address);

    // Ends the fetches under way (they fail at once) and refuses every later call: the window
    // is going, and nobody waits for a picture any more.
    void Stop();

  private:
    struct Session;
    std::unique_ptr<Session> Take();
    void Give(std::unique_ptr<Session> session);
    TPictureFetch Serve(Session& session, const std::string& topic, const std::string& address);

    const std::string libraryPath_;
    const TLoadWaits waits_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Session>> idle_;
    std::vector<Session*> busy_;  // their clients are aborted by Stop
    std::map<std::pair<std::string, std::string>, std::shared_future<TPictureFetch>> inFlight_;
};
