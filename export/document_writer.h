#pragma once
// What every writer of the topic document shares: where the pieces go and the writer's shape.
// A writer writes the document piece by piece, so a large topic is never held twice.

#include <functional>
#include <string>
#include <string_view>

#include "export/prepared_posts.h"
#include "topic/topic_recorder.h"

using TExportSink = std::function<void(std::string_view)>;

// Writes the whole document. `convert` is the format's post converter (null for a format that
// writes posts as they are); posts already in `prepared` are written from there.
using TDocumentWriter = void (*)(const TTopicExport& topic, TPostConverter convert,
                                 const TPreparedPosts* prepared, const TExportSink& write);

// What heads the document: the topic's title, or the starter's name (as text) when the page has
// none; nothing in it acts on a terminal.
std::string DocumentHeading(const TTopicExport& topic, const std::string& starterName);
