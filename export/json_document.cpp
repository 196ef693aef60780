#include "export/json_document.h"

#include "text/json_string.h"
#include "text/text_hygiene.h"

namespace {

template <typename Text, typename Append>
void WriteJsonArray(const std::vector<Text>& items, std::string& buffer, const Append& append,
                    const TExportSink& write) {
    write(items.empty() ? "[" : "[\n    ");
    for (std::size_t i = 0; i < items.size(); ++i) {
        buffer.clear();
        if (i > 0) {
            buffer += ",\n    ";
        }
        append(buffer, items[i]);
        write(buffer);
    }
    write(items.empty() ? "]" : "\n  ]");
}

// Addresses may come from the command line as any bytes: invalid ones keep their meaning as %XX,
// which leaves them well-formed.
std::vector<std::string> Addresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> out;
    out.reserve(addresses.size());
    for (const std::string& address : addresses) {
        out.push_back(PercentEncodeInvalidUtf8(address));
    }
    return out;
}

}  // namespace

void WriteJsonDocument(const TTopicExport& topic, TPostConverter /*convert*/,
                       const TPreparedPosts* /*prepared*/, const TExportSink& write) {
    // Text cut out of checked pages is only escaped; text gathered any other way is checked too.
    void (*const append)(std::string&, std::string_view) =
        topic.TextIsWellFormed ? AppendJsonWellFormedString : AppendJsonString;
    std::string buffer = "{\n  \"title\": ";
    append(buffer, topic.Title);
    buffer += ",\n  \"starter_url\": ";
    AppendJsonWellFormedString(buffer, PercentEncodeInvalidUtf8(topic.StarterUrl));
    buffer += ",\n  \"starter_name\": ";
    append(buffer, topic.StarterName);
    buffer += ",\n  \"first_post\": ";
    append(buffer, topic.FirstPost);
    buffer += ",\n  \"posts\": ";
    write(buffer);
    WriteJsonArray(topic.Posts, buffer, append, write);
    write(",\n  \"pages\": ");
    WriteJsonArray(Addresses(topic.Pages), buffer, AppendJsonWellFormedString, write);
    write("\n}\n");
}
