#pragma once
// The pictures of the posts the window shows. Each is asked for by the topic it was shown in and
// its address: one the library keeps beside that topic is served from there without a request
// (offline too); a missing one is fetched with the program's own client, with the waits of a
// page load, and stored beside the topic once the library knows the topic: the opening post is
// shown before its load has stored the first page, so a picture fetched for a topic the library
// does not know yet waits in memory (a while, and bounded) for the topic to arrive. The same
// picture asked for twice at once is fetched once.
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
#include <thread>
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
    // is going, and nobody waits for a picture any more. Pictures still waiting for their topic
    // are dropped.
    void Stop();

  private:
    struct Session;
    // A picture fetched for a topic the library did not know yet.
    struct Waiting {
        std::string Topic;
        std::string Address;
        TPictureFetch Picture;
        std::chrono::steady_clock::time_point Until;
    };
    void KeepWhenKnown(const std::string& topic, const std::string& address,
                       const TPictureFetch& picture);
    // The thread that stores the waiting pictures once their topics are in the library.
    void StoreWaiting();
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
    std::vector<Waiting> waiting_;
    std::size_t waitingBytes_ = 0;
    std::condition_variable wake_;  // Stop, for the waiting pictures' thread
    std::thread storer_;
    bool storerRunning_ = false;
};
