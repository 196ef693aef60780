#pragma once
// The container of a book: a ZIP archive (libzip) built in memory and handed out in pieces.
// Every entry carries the same fixed time, so the same content gives the same bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;

class TEpubZip {
  public:
    enum class TPacking { Stored, Deflated };

    // `dosTime` and `dosDate` are the entries' time in the archive's own (MS-DOS) form.
    TEpubZip(std::uint16_t dosTime, std::uint16_t dosDate);
    ~TEpubZip();
    TEpubZip(const TEpubZip&) = delete;
    TEpubZip& operator=(const TEpubZip&) = delete;

    // Adds an entry; entries are written in the order added. False after the first failure.
    bool Add(const std::string& name, std::string bytes, TPacking packing);
    bool Add(const std::string& name, std::shared_ptr<const std::string> bytes, TPacking packing);

    // Builds the archive and hands it to `write` in pieces. False with the reason in error.
    bool Finish(const std::function<void(std::string_view)>& write, std::string& error);

  private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// The MS-DOS date and time of a moment (seconds since 1970, UTC); 1980-01-01 00:00 for any
// moment before the form's first day.
void DosDateTime(std::int64_t seconds, std::uint16_t& dosTime, std::uint16_t& dosDate);
