/*
 * Keeps the table of export formats and routes everything through it. Parsing a name, listing the
 * choices and writing an export all read kFormats. WriteExport calls the row's writer with the
 * row's own converter. FormatExport gathers the pieces of one write into a single string.
 */
#include "export/topic_export.h"

#include <array>

#include "export/epub/epub_book.h"
#include "export/html_document.h"
#include "export/json_document.h"
#include "export/markdown_document.h"
#include "markup/post_markup.h"

namespace {

// The book without a picture fetcher: every picture as its alt text (tovalin-export fetches the
// pictures first and writes the book itself). A failure of the container (memory) is told as an
// empty output.
void WriteEpubDocument(const TTopicExport& topic, TPostConverter /*convert*/,
                       const TPreparedPosts* /*prepared*/, const TExportSink& write) {
    std::string error;
    WriteEpub(topic, nullptr, write, error);
}

// The rows' order is the order ExportFormats and ExportFormatChoices give. The JSON and EPUB rows
// carry no converter, so their writers are handed a null one.
constexpr std::array kFormats{
    TExportFormatRow{TExportFormat::Html, "html", "sanitised, scripts off", SanitizePostHtml,
                     WriteHtmlDocument},
    TExportFormatRow{TExportFormat::Markdown, "markdown", "CommonMark", PostToMarkdown,
                     WriteMarkdownDocument},
    TExportFormatRow{TExportFormat::Json, "json", "", nullptr, WriteJsonDocument},
    TExportFormatRow{TExportFormat::Epub, "epub",
                     "an EPUB 3 book for e-readers and phones, pictures embedded; needs -o",
                     nullptr, WriteEpubDocument},
};

}  // namespace

std::span<const TExportFormatRow> ExportFormats() {
    return kFormats;
}

const TExportFormatRow& ExportFormatRow(TExportFormat format) {
    for (const TExportFormatRow& row : kFormats) {
        if (row.Format == format) {
            return row;
        }
    }
    // Reached only if an enumerator lacked a row; the first row, HTML, is returned then.
    return kFormats.front();  // every value of the enumeration has its row
}

std::optional<TExportFormat> ParseExportFormat(std::string_view name) {
    for (const TExportFormatRow& row : kFormats) {
        // Names match exactly, so "HTML" or "md" give no format.
        if (row.Name == name) {
            return row.Format;
        }
    }
    return std::nullopt;
}

std::string ExportFormatChoices() {
    std::string choices;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (i > 0) {
            // Commas go between names and " or " before the last. With these four rows that gives
            // "html (...), markdown (...), json or epub (...)"; json has an empty note, so no
            // parentheses.
            choices += i + 1 == kFormats.size() ? " or " : ", ";
        }
        choices += kFormats[i].Name;
        if (!kFormats[i].Note.empty()) {
            choices += " (" + std::string(kFormats[i].Note) + ")";
        }
    }
    return choices;
}

void WriteExport(const TTopicExport& topic, TExportFormat format, const TExportSink& write,
                 const TPreparedPosts* prepared) {
    const TExportFormatRow& row = ExportFormatRow(format);
    row.Write(topic, row.Convert, prepared, write);
}

std::string FormatExport(const TTopicExport& topic, TExportFormat format) {
    std::string out;
    // Each piece is appended to out, so the document is held once. prepared stays null, so every
    // post is converted during this write.
    WriteExport(topic, format, [&out](std::string_view piece) { out.append(piece); });
    return out;
}
