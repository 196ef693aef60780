#pragma once
// The topic as one CommonMark document: the title as the only first-level heading, the starter,
// and each post under a second-level heading of its own.

#include "export/document_writer.h"

void WriteMarkdownDocument(const TTopicExport& topic, TPostConverter convert,
                           const TPreparedPosts* prepared, const TExportSink& write);
