/*
 * Formats stored topics and search hits either as a JSON array or as indented plain text. In JSON,
 * each object sits on its own line, with a comma before every object but the first. Addresses are
 * percent-encoded where their UTF-8 is invalid before being escaped into JSON. In plain text, site
 * and command-line text passes through Shown so it cannot act on the terminal. Times print as UTC
 * ISO 8601, and a missing time prints as null or "never".
 */
#include "cli/library/library_output.h"

#include <ctime>

#include "export/topic_export.h"
#include "text/json_string.h"
#include "text/text_hygiene.h"

// Converts seconds since the epoch to UTC through the reentrant gmtime_r; for example, 0 gives
// "1970-01-01T00:00:00Z", 20 characters within the 32-byte buffer.
std::string IsoTime(std::int64_t unixSeconds) {
    const std::time_t when = unixSeconds;
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

namespace {

// The time is quoted as a JSON string, while an absent time is the bare literal null.
std::string JsonTime(const std::optional<std::int64_t>& when) {
    return when ? "\"" + IsoTime(*when) + "\"" : "null";
}

std::string TextTime(const std::optional<std::int64_t>& when) {
    return when ? IsoTime(*when) : "never";
}

// Text from a site or the command line, safe on a terminal.
std::string Shown(const std::string& text) {
    return ReplaceControls(ReplaceInvalidUtf8(text));
}

}  // namespace

std::string TopicsJson(const std::vector<TStoredTopic>& topics) {
    std::string out = "[";
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const TStoredTopic& t = topics[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"url\": ";
        // Only the addresses are percent-encoded; title and starter name go to AppendJsonString as
        // stored.
        AppendJsonString(out, PercentEncodeInvalidUtf8(t.Url));
        out += ", \"title\": ";
        AppendJsonString(out, t.Title);
        out += ", \"starter_name\": ";
        AppendJsonString(out, t.StarterName);
        out += ", \"starter_url\": ";
        AppendJsonString(out, PercentEncodeInvalidUtf8(t.StarterUrl));
        out += ", \"posts\": " + std::to_string(t.Posts);
        out += ", \"position\": " + std::to_string(t.Position);
        out += ", \"new_posts\": " + std::to_string(t.NewPosts);
        out += std::string(", \"followed\": ") + (t.Followed ? "true" : "false");
        out += ", \"pages\": " + std::to_string(t.Pages);
        out += ", \"fetched_at\": " + JsonTime(t.FetchedAt);
        out += ", \"read_at\": " + JsonTime(t.ReadAt) + "}";
    }
    out += topics.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string TopicsText(const std::vector<TStoredTopic>& topics) {
    std::string out;
    for (const TStoredTopic& t : topics) {
        // A topic with an empty title is headed by its address instead.
        out += Shown(t.Title.empty() ? t.Url : t.Title) + "\n";
        out += "  " + Shown(t.Url) + "\n";
        // Position is zero-based, so Position 0 of 12 posts prints "at 1 / 12".
        out += "  posts " + std::to_string(t.Posts) + ", at " + std::to_string(t.Position + 1) +
               " / " + std::to_string(t.Posts) + ", new " + std::to_string(t.NewPosts) +
               ", pages " + std::to_string(t.Pages) + (t.Followed ? ", followed" : "") +
               ", fetched " + TextTime(t.FetchedAt) + ", read " + TextTime(t.ReadAt) + "\n";
    }
    return out;
}

std::string HitsJson(const std::vector<TSearchHit>& hits) {
    std::string out = "[";
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const TSearchHit& hit = hits[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"url\": ";
        AppendJsonString(out, PercentEncodeInvalidUtf8(hit.Url));
        out += ", \"title\": ";
        AppendJsonString(out, hit.Title);
        out += ", \"post\": " + std::to_string(hit.Post);
        out += ", \"snippet\": ";
        AppendJsonString(out, hit.Snippet);
        out += "}";
    }
    out += hits.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string HitsText(const std::vector<TSearchHit>& hits) {
    std::string out;
    for (const TSearchHit& hit : hits) {
        // Each hit takes three lines: title with post number, address, snippet.
        out += Shown(hit.Title) + " — post " + std::to_string(hit.Post) + "\n  " + Shown(hit.Url) +
               "\n  " + Shown(hit.Snippet) + "\n";
    }
    return out;
}
