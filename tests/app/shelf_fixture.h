#pragma once
// A library file in a folder of its own, topics stored into it directly, and a wait for the
// window's answers (bounded: a test that never gets one fails instead of hanging).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.h"
#include "library/library_file.h"
#include "tests/support/event_wait.h"

namespace tovalin::test {

struct StoredTopicText {
    std::string url;
    std::string title;
    std::string starter;
    std::string opening;
    std::vector<std::string> replies;
};

class ShelfLibrary {
  public:
    ShelfLibrary() : path_(folder_.filePath(QStringLiteral("library.sqlite3")).toStdString()) {}

    const std::string& Path() const { return path_; }
    TLibrary Open() const { return TLibrary(OpenLibrary(path_).Db); }

    std::int64_t Store(const StoredTopicText& topic) const {
        TLibrary library = Open();
        TFirstPage first;
        first.TypedAddress = first.Key = first.PageAddress = topic.url;
        first.Title = topic.title;
        first.StarterName = topic.starter;
        first.StarterUrl = "http://site.test/people/" + topic.starter + "/";
        first.FirstPost = topic.opening;
        const std::vector<std::string_view> replies(topic.replies.begin(), topic.replies.end());
        return library.StoreFirstPage(first, &replies, false);
    }

    void Sql(const std::string& statement) const { Open().Db().Exec(statement); }

  private:
    QTemporaryDir folder_;
    std::string path_;
};

}  // namespace tovalin::test
