/*
 * Builds a zip archive in memory with libzip and streams it to a writer. TEpubZip keeps its libzip
 * handles in TState; each Add registers an entry whose bytes must stay alive until the archive is
 * closed, and Finish closes the archive into the memory buffer, then reads the buffer out in
 * pieces. The first error is kept and makes every later call give up, so a caller can chain Adds
 * and check only Finish.
 */
#include "export/epub/epub_zip.h"

#include <zip.h>

#include <ctime>
#include <vector>

namespace {

// Pieces handed to the writer at a time when the finished archive is read out.
constexpr std::size_t kReadPieceBytes = 1 << 16;
// Deflate's level for text: the fast end, since XHTML shrinks well at any level and a long topic
// should not wait for the last per cent.
constexpr std::uint32_t kDeflateLevel = 1;

}  // namespace

struct TEpubZip::TState {
    zip_source_t* buffer = nullptr;  // where the archive is built
    zip_t* archive = nullptr;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::vector<std::shared_ptr<const std::string>> kept;  // the entries' bytes, alive until built
    std::string error;
};

// The buffer is created empty and the archive opened on it with ZIP_TRUNCATE; a failure at either
// step is kept as the error, so Add and Finish return false without touching null handles.
TEpubZip::TEpubZip(std::uint16_t dosTime, std::uint16_t dosDate)
    : state_(std::make_unique<TState>()) {
    state_->dosTime = dosTime;
    state_->dosDate = dosDate;
    zip_error_t error;
    zip_error_init(&error);
    state_->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (state_->buffer != nullptr) {
        zip_source_keep(state_->buffer);  // the archive's close must not free it: it is read next
        state_->archive = zip_open_from_source(state_->buffer, ZIP_TRUNCATE, &error);
    }
    if (state_->archive == nullptr) {
        state_->error = zip_error_strerror(&error);
    }
    zip_error_fini(&error);
}

// An archive never closed, after an error or without Finish, is discarded; the buffer still holds
// the reference kept in the constructor and is freed here.
TEpubZip::~TEpubZip() {
    if (state_->archive != nullptr) {
        zip_discard(state_->archive);
    }
    if (state_->buffer != nullptr) {
        zip_source_free(state_->buffer);
    }
}

bool TEpubZip::Add(const std::string& name, std::string bytes, TPacking packing) {
    return Add(name, std::make_shared<const std::string>(std::move(bytes)), packing);
}

// libzip reads the entry's bytes only at zip_close and does not own them (freep 0), so the shared
// pointer is held in kept until then. On a failed zip_file_add the source is still the caller's
// and is freed here.
bool TEpubZip::Add(const std::string& name, std::shared_ptr<const std::string> bytes,
                   TPacking packing) {
    if (!state_->error.empty()) {
        return false;
    }
    zip_t* archive = state_->archive;
    zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, 0);
    if (index < 0) {
        if (source != nullptr) {
            zip_source_free(source);
        }
        state_->error = zip_strerror(archive);
        return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    const bool packed =
        packing == TPacking::Stored
            ? zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0) == 0
            : zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, kDeflateLevel) == 0;
    // Fixed entry times make the archive's bytes depend only on the inputs.
    if (!packed || zip_file_set_dostime(archive, entry, state_->dosTime, state_->dosDate, 0) != 0) {
        state_->error = zip_strerror(archive);
        return false;
    }
    state_->kept.push_back(std::move(bytes));
    return true;
}

// Closing writes the archive into the buffer; archive is nulled only on success, since a failed
// close leaves it to the destructor. After the close the entries' bytes are no longer needed.
// zip_source_read returns 0 at the end and a negative count on error.
bool TEpubZip::Finish(const std::function<void(std::string_view)>& write, std::string& error) {
    if (state_->error.empty() && zip_close(state_->archive) != 0) {
        state_->error = zip_strerror(state_->archive);
    } else if (state_->error.empty()) {
        state_->archive = nullptr;
    }
    state_->kept.clear();
    if (state_->error.empty() && zip_source_open(state_->buffer) != 0) {
        state_->error = zip_error_strerror(zip_source_error(state_->buffer));
    } else if (state_->error.empty()) {
        std::vector<char> piece(kReadPieceBytes);
        zip_int64_t got = 0;
        while ((got = zip_source_read(state_->buffer, piece.data(), piece.size())) > 0) {
            write(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        }
        if (got < 0) {
            state_->error = zip_error_strerror(zip_source_error(state_->buffer));
        }
        zip_source_close(state_->buffer);
    }
    error = state_->error;
    return error.empty();
}

// A time whose year lies outside 1980 to 2107 (seven bits past 1980) keeps the default below.
// Seconds are stored halved: 13:45:31 becomes (13 << 11) | (45 << 5) | 15.
void DosDateTime(std::int64_t seconds, std::uint16_t& dosTime, std::uint16_t& dosDate) {
    dosTime = 0;
    dosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&moment, &utc) == nullptr || utc.tm_year < 80 || utc.tm_year > 80 + 127) {
        return;
    }
    dosTime =
        static_cast<std::uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
    dosDate = static_cast<std::uint16_t>(((utc.tm_year - 80) << 9) | ((utc.tm_mon + 1) << 5) |
                                         utc.tm_mday);
}
