/*
 * Collects a topic's pictures for the book. TopicPictureAddresses lists each resolved picture
 * address once; Fetch reads each in turn, from the data: address itself or through the getter,
 * checks the bytes, and passes every outcome to Add, which alone changes the shared state under
 * the mutex. Add keeps the embedded count and byte total that Fetch reads to number files and hold
 * the book's bounds, and after Freeze it takes only left-out entries, so the lists the book is
 * written from stay fixed.
 */
#include "export/epub/epub_pictures.h"

#include <openssl/evp.h>

#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>

#include "export/epub/epub_address.h"
#include "markup/post_xhtml.h"
#include "text/text_hygiene.h"

namespace {

// Whole units of 2^20 bytes, rounded down, so kMaxPicturesBytes prints as "300 MB".
std::string MegaBytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

// -1 marks a character that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The bytes a data: address carries (base64 or percent-encoded); throws when it is malformed.
std::string DataAddressBytes(std::string_view address) {
    const std::size_t comma = address.find(',');
    if (comma == std::string_view::npos) {
        throw std::runtime_error("a data: address without its data");
    }
    const std::string_view meta = address.substr(0, comma);
    const std::string_view data = address.substr(comma + 1);
    std::string bytes;
    // Only a media part ending in ;base64 is decoded as base64; anything else is read as
    // percent-escaped text.
    if (meta.size() >= 7 && meta.substr(meta.size() - 7) == ";base64") {
        std::string clean;
        for (const char c : data) {
            if (c != ' ') {
                clean += c;
            }
        }
        // Once blanks are removed, the data must come in whole groups of four; the decoded size is
        // checked before any allocation, with three bytes of padding allowed above
        // kMaxPictureBytes.
        if (clean.size() % 4 != 0 || clean.size() / 4 * 3 > kMaxPictureBytes + 3) {
            throw std::runtime_error("malformed or too large base64 data");
        }
        bytes.resize(clean.size() / 4 * 3);
        const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                           reinterpret_cast<const unsigned char*>(clean.data()),
                                           static_cast<int>(clean.size()));
        if (length < 0) {
            throw std::runtime_error("malformed base64 data");
        }
        // The block decoder counts the padding as zero bytes.
        std::size_t padding = 0;
        // Example: "QQ==" decodes as three bytes, two of them padding, leaving one byte.
        for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '=' && padding < 2; --i) {
            ++padding;
        }
        bytes.resize(static_cast<std::size_t>(length) - padding);
        return bytes;
    }
    // A % followed by two hex digits becomes that byte; a stray % or one with fewer than two
    // characters after it is kept as it stands.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '%' && i + 2 < data.size() && HexValue(data[i + 1]) >= 0 &&
            HexValue(data[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(data[i + 1]) * 16 + HexValue(data[i + 2]));
            i += 2;
        } else {
            bytes += data[i];
        }
    }
    return bytes;
}

}  // namespace

// Addresses other than data: ones are returned whole, as are short data: ones. The cut steps back
// over UTF-8 continuation bytes (10xxxxxx) so no character is split, and the marker bytes below
// are appended to the shortened address.
std::string PictureAddressForMessages(const std::string& address) {
    constexpr std::size_t kShown = 48;  // a data: address may be long: its start names it
    std::string valid = PercentEncodeInvalidUtf8(address);
    if (address.rfind("data:", 0) != 0 || valid.size() <= kShown) {
        return valid;
    }
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return valid.substr(0, cut) + "\xE2\x80\xA6";
}

// Addresses that resolve to nothing are dropped; the set keeps only the first use of each, the
// opening post before the replies.
std::vector<std::string> TopicPictureAddresses(const TTopicExport& topic) {
    const std::string base = topic.Pages.empty() ? std::string() : topic.Pages.front();
    std::vector<std::string> addresses;
    std::set<std::string> seen;
    const auto gather = [&](std::string_view post) {
        for (const std::string& src : PostPictureAddresses(post)) {
            std::string address = ResolveAddress(base, src);
            if (!address.empty() && seen.insert(address).second) {
                addresses.push_back(std::move(address));
            }
        }
    };
    gather(topic.FirstPost);
    for (const std::string_view post : topic.Posts) {
        gather(post);
    }
    return addresses;
}

// The counts are read under the lock but the fetch runs without it, so copies taken from another
// thread never wait on the network. Once kMaxPictures are embedded no more bytes are fetched; a
// picture that would pass kMaxPicturesBytes is left out, yet a smaller one after it may still fit.
void TEpubPictures::Fetch(const std::vector<std::string>& addresses, const TPictureGetter& get,
                          const std::atomic<bool>* stop, const std::string& stopReason) {
    for (const std::string& address : addresses) {
        TEpubPicture picture;
        picture.Address = address;
        if (stop != nullptr && stop->load()) {
            picture.Problem = stopReason;
            Add(std::move(picture));
            continue;
        }
        std::size_t embedded = 0;
        std::uint64_t total = 0;
        {
            std::lock_guard lock(mutex_);
            embedded = embedded_;
            total = bytes_;
        }
        if (embedded >= kMaxPictures) {
            picture.Problem = "more than " + std::to_string(kMaxPictures) + " pictures";
            Add(std::move(picture));
            continue;
        }
        // Addresses that are neither data: nor web ones are left out without calling the getter.
        const bool web = address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
        std::string bytes;
        try {
            if (address.rfind("data:", 0) == 0) {
                bytes = DataAddressBytes(address);  // the post carries the picture itself
            } else if (!web) {
                throw std::runtime_error("not a web address");
            } else {
                bytes = get(address);
            }
        } catch (const std::exception& e) {
            picture.Problem = e.what();
            Add(std::move(picture));
            continue;
        }
        const std::optional<TPictureType> type = SniffPictureType(bytes);
        std::string refusal = PictureRefusal(bytes);
        if (!refusal.empty()) {
            picture.Problem = std::move(refusal);
        } else if (total + bytes.size() > kMaxPicturesBytes) {
            picture.Problem = "the pictures would pass " + MegaBytes(kMaxPicturesBytes);
        } else {
            // File numbers follow the embedded count, so embedded pictures are numbered 0001,
            // 0002, ... in fetch order.
            picture.MediaType = std::string(type->MediaType);
            char name[32];
            std::snprintf(name, sizeof name, "pictures/%04zu.", embedded + 1);
            picture.Name = name + std::string(type->Extension);
            picture.Bytes = std::make_shared<const std::string>(std::move(bytes));
        }
        Add(std::move(picture));
    }
}

// Addresses already recorded, whether fetched or left out, keep their first outcome.
void TEpubPictures::LeaveOut(const std::vector<std::string>& addresses, const std::string& reason) {
    for (const std::string& address : addresses) {
        bool known = false;
        {
            std::lock_guard lock(mutex_);
            known = byAddress_.count(address) != 0;
        }
        if (!known) {
            Add({address, {}, {}, nullptr, reason});
        }
    }
}

// The first outcome for an address wins and later ones are dropped. The totals grow only for
// embedded pictures, and byAddress_ points into pictures_ by index.
void TEpubPictures::Add(TEpubPicture picture) {
    std::lock_guard lock(mutex_);
    // After the freeze only pictures left out are still noted; they change nothing in the book.
    if (byAddress_.count(picture.Address) != 0 || (frozen_ && !picture.Name.empty())) {
        return;
    }
    if (!picture.Name.empty()) {
        ++embedded_;
        bytes_ += picture.Bytes->size();
    }
    byAddress_[picture.Address] = pictures_.size();
    pictures_.push_back(std::move(picture));
}

void TEpubPictures::Freeze() {
    std::lock_guard lock(mutex_);
    frozen_ = true;
}

// Left-out pictures have an empty Name, so they too give an empty result.
std::string TEpubPictures::NameOf(const std::string& address) const {
    std::lock_guard lock(mutex_);
    const auto found = byAddress_.find(address);
    return found == byAddress_.end() ? std::string() : pictures_[found->second].Name;
}

// The copies share each picture's bytes through the shared pointer rather than copying the string.
std::vector<TEpubPicture> TEpubPictures::Embedded() const {
    std::lock_guard lock(mutex_);
    std::vector<TEpubPicture> out;
    for (const TEpubPicture& picture : pictures_) {
        if (!picture.Name.empty()) {
            out.push_back(picture);
        }
    }
    return out;
}

std::vector<TEpubPicture> TEpubPictures::LeftOut() const {
    std::lock_guard lock(mutex_);
    std::vector<TEpubPicture> out;
    for (const TEpubPicture& picture : pictures_) {
        if (picture.Name.empty()) {
            out.push_back(picture);
        }
    }
    return out;
}
