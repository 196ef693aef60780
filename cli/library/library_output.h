#pragma once
// What tovalin-library prints: topics and search hits as text for a terminal or as JSON (valid
// UTF-8 whatever the site sent), and times in ISO 8601 UTC.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/library_search.h"

// "2026-03-01T09:00:00Z"; "null" in JSON when there is no time.
std::string IsoTime(std::int64_t unixSeconds);

std::string TopicsJson(const std::vector<TStoredTopic>& topics);
std::string TopicsText(const std::vector<TStoredTopic>& topics);
std::string HitsJson(const std::vector<TSearchHit>& hits);
std::string HitsText(const std::vector<TSearchHit>& hits);
