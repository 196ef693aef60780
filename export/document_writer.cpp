/*
 * Builds the heading that tops every topic document, with controls replaced.
 */
#include "export/document_writer.h"

#include "text/text_hygiene.h"

std::string DocumentHeading(const TTopicExport& topic, const std::string& starterName) {
    return ReplaceControls(topic.Title.empty() ? starterName : topic.Title);
}
