#pragma once
// The pictures the library keeps beside a topic, keyed by the topic and the picture's address.
// They live in the library's file, so they count toward its size limit and go with their topic.

#include <cstdint>
#include <optional>
#include <string>

#include "library/library.h"

struct TStoredPicture {
    std::string MediaType;
    std::string Bytes;
};

// The picture stored for the topic at this address, or nothing.
std::optional<TStoredPicture> StoredPicture(TLibrary& library, std::int64_t topicId,
                                            const std::string& address);

// The bytes of the picture stored for the topic at this address, as a book made from the store
// takes them; throws when the library keeps none there (a picture is kept once a post showing it
// was read in the window), and the book then shows its alt text.
std::string StoredPictureBytes(TLibrary& library, std::int64_t topicId, const std::string& address);

// Stores the picture in place of what was stored at that address, in one transaction; the
// bytes must be a picture within kMaxPictureBytes (the file refuses a larger one too). Then the
// library is held to its size limit, the topic itself kept.
void StorePicture(TLibrary& library, std::int64_t topicId, const std::string& address,
                  const std::string& mediaType, const std::string& bytes);
