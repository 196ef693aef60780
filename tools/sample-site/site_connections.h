#pragma once
// The sample site's open connections and which of them wait idle for a request. Places are
// limited (a thread each); when all are held, the connection that has waited idle longest is
// closed to make room, so idle clients can never lock a new one out. Only connections at work
// on a request keep their place.

#include <cstddef>
#include <map>
#include <mutex>

class SiteConnections {
  public:
    explicit SiteConnections(std::size_t places) : places_(places) {}

    // Takes a new connection in, waiting idle for its first request. When every place is held,
    // the connection idle longest is shut down first (its thread sees the close and ends).
    // False when every place is held by a connection at work: the caller closes the new one.
    bool Admit(int fd);
    // A request arrived on the connection: it is at work until Idle.
    void Busy(int fd);
    // The connection answered and waits for its next request.
    void Idle(int fd);
    // The connection's thread is done with it; called before the descriptor is closed, so a
    // shutdown never reaches a descriptor that was closed (and perhaps reused).
    void Remove(int fd);

    std::size_t Open() const;

  private:
    struct Entry {
        bool idle = true;
        unsigned long long since = 0;  // when it began to wait idle, in admissions and answers
        bool closing = false;          // shut down to make room; its thread is ending
    };

    std::size_t places_;
    mutable std::mutex mutex_;
    std::map<int, Entry> open_;
    std::size_t closing_ = 0;
    unsigned long long tick_ = 0;  // orders the idle waits without reading a clock
};
