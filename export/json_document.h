#pragma once
// The topic as one JSON object: title, starter, opening post, the posts' markup as it came, and
// the pages fetched. Valid UTF-8 whatever the bytes.

#include "export/document_writer.h"

// Posts are written as they came: `convert` is not used.
void WriteJsonDocument(const TTopicExport& topic, TPostConverter convert,
                       const TPreparedPosts* prepared, const TExportSink& write);
