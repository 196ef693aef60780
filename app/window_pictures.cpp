/*
 * Builds the window's picture fetcher around one TPictureKeeper on the library file, using the
 * window's load waits.
 */
#include "app/window_pictures.h"

#include <memory>
#include <utility>

#include "app/reading.h"
#include "library/library_file.h"
#include "library/picture_keeper.h"

TPictureFetcher WindowPictureFetcher() {
    auto keeper = std::make_shared<TPictureKeeper>(LibraryPath({}), WindowLoadWaits());
    TPictureFetcher fetcher;
    // Both lambdas hold the same keeper, so Stop reaches whatever Fetch uses, and the keeper lives
    // as long as any copy of the fetcher.
    fetcher.Fetch = [keeper](const std::string& topic, const std::string& address) {
        TPictureFetch picture = keeper->Picture(topic, address);
        return TPictureAnswer{std::move(picture.Bytes), std::move(picture.MediaType),
                              std::move(picture.Problem)};
    };
    fetcher.Stop = [keeper] { keeper->Stop(); };
    return fetcher;
}
