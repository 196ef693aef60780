#pragma once
// The topic document in the format the user chose. Every format is one row of the table of
// formats: its name, the converter its posts go through and its document writer. A new format
// is a writer and one row; the programs read their choices from the table.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "export/document_writer.h"
#include "export/prepared_posts.h"
#include "topic/topic_recorder.h"

enum class TExportFormat { Html, Markdown, Json, Epub };

struct TExportFormatRow {
    TExportFormat Format;
    std::string_view Name;   // as the command line names it
    std::string_view Note;   // what --help says of it, beside the name; empty for nothing
    TPostConverter Convert;  // a post's markup in the format; null: posts written as they came
    TDocumentWriter Write;
};

// Every format, in the order --help lists them.
std::span<const TExportFormatRow> ExportFormats();
const TExportFormatRow& ExportFormatRow(TExportFormat format);

std::optional<TExportFormat> ParseExportFormat(std::string_view name);

// The formats as --help lists them: "html (sanitised, scripts off), markdown (CommonMark) or
// json".
std::string ExportFormatChoices();

// Writes the topic in the format, piece by piece, so a large topic is never held twice. Posts
// already in `prepared` (the first ones, in order) are written from there.
void WriteExport(const TTopicExport& topic, TExportFormat format, const TExportSink& write,
                 const TPreparedPosts* prepared = nullptr);

// The whole output as one text (for small topics and tests).
std::string FormatExport(const TTopicExport& topic, TExportFormat format);
