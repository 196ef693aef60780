/*
 * Tracks open connection descriptors and whether each waits idle, under one mutex. Connection
 * threads call Admit on accept, Busy and Idle around each request, and Remove before closing.
 */
#include "tools/sample-site/site_connections.h"

#include <sys/socket.h>

bool SiteConnections::Admit(int fd) {
    const std::lock_guard lock(mutex_);
    // Entries already shut down to make room are not counted; their threads are ending and free
    // them in Remove.
    if (open_.size() - closing_ >= places_) {
        Entry* oldest = nullptr;
        int oldestFd = -1;
        for (auto& [openFd, entry] : open_) {
            if (entry.idle && !entry.closing &&
                (oldest == nullptr || entry.since < oldest->since)) {
                oldest = &entry;
                oldestFd = openFd;
            }
        }
        if (oldest == nullptr) {
            return false;
        }
        oldest->closing = true;
        ++closing_;
        ::shutdown(oldestFd, SHUT_RDWR);
    }
    // ++tick_ stamps when the wait began, so the earliest stamp among idle entries is the one
    // evicted.
    open_[fd] = Entry{true, ++tick_, false};
    return true;
}

void SiteConnections::Busy(int fd) {
    const std::lock_guard lock(mutex_);
    if (const auto it = open_.find(fd); it != open_.end()) {
        it->second.idle = false;
    }
}

void SiteConnections::Idle(int fd) {
    const std::lock_guard lock(mutex_);
    if (const auto it = open_.find(fd); it != open_.end()) {
        it->second.idle = true;
        it->second.since = ++tick_;
    }
}

void SiteConnections::Remove(int fd) {
    const std::lock_guard lock(mutex_);
    if (const auto it = open_.find(fd); it != open_.end()) {
        if (it->second.closing) {
            --closing_;
        }
        open_.erase(it);
    }
}

std::size_t SiteConnections::Open() const {
    const std::lock_guard lock(mutex_);
    return open_.size();
}
