#pragma once
// The pictures of a book: every picture the topic's posts keep, fetched once each with the
// program's own client and embedded, the type taken from the bytes. A picture that fails or is
// refused is left out with its reason; the post then shows its alt text.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/topic_export.h"
#include "text/picture_type.h"  // the types taken and the bound of one picture

// A book holds at most this many pictures; a topic with more shows the rest as alt text.
inline constexpr std::size_t kMaxPictures = 2000;
// All pictures together: what e-readers and phones still open and copy without trouble.
inline constexpr std::uint64_t kMaxPicturesBytes = 300ull << 20;

// Fetches one web address (a data: address is read without it); throws on any failure (the
// exception's text is the reason).
using TPictureGetter = std::function<std::string(const std::string& address)>;

struct TEpubPicture {
    std::string Address;  // absolute, as fetched
    std::string Name;     // the file in the book ("pictures/0001.png"); empty when left out
    std::string MediaType;
    std::shared_ptr<const std::string> Bytes;
    std::string Problem;  // why it was left out
};

// Every picture address the topic's posts keep, read against the topic's first page, each once
// in the order of first use.
std::vector<std::string> TopicPictureAddresses(const TTopicExport& topic);

// The address as a warning names it: bytes that are not UTF-8 percent-encoded, a data: address
// cut to its start.
std::string PictureAddressForMessages(const std::string& address);

// The pictures fetched so far. Fetch runs on one thread; a copy may be taken from another at any
// moment, so a signal can end the export with the pictures that arrived until then.
class TEpubPictures {
  public:
    // Fetches each address in turn. Once `stop` is set, the rest are left out with `stopReason`.
    void Fetch(const std::vector<std::string>& addresses, const TPictureGetter& get,
               const std::atomic<bool>* stop = nullptr, const std::string& stopReason = "stopped");
    // Leaves every address out with `reason` (after a stop, for those not yet reached).
    void LeaveOut(const std::vector<std::string>& addresses, const std::string& reason);
    // From now on nothing more is added: what the book is written from stays as it is, though a
    // fetch stopped by a signal may still be running.
    void Freeze();

    // The file name of the picture at the address, or empty when it is not in the book.
    std::string NameOf(const std::string& address) const;
    std::vector<TEpubPicture> Embedded() const;
    std::vector<TEpubPicture> LeftOut() const;

  private:
    void Add(TEpubPicture picture);

    mutable std::mutex mutex_;
    std::vector<TEpubPicture> pictures_;
    std::map<std::string, std::size_t> byAddress_;
    std::size_t embedded_ = 0;
    std::uint64_t bytes_ = 0;
    bool frozen_ = false;
};
