#pragma once
// The topic as one HTML document: a script-blocking policy in its head, the title, the starter
// as a link, and the posts through the sanitiser.

#include "export/document_writer.h"

void WriteHtmlDocument(const TTopicExport& topic, TPostConverter convert,
                       const TPreparedPosts* prepared, const TExportSink& write);
