// Debian's epubcheck on every topic of the table: no error and no warning. Needs Java and the
// epubcheck package; where either is missing the test says so and skips.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "tests/export/epub_topics.h"

namespace {

using namespace epub_topics;

constexpr const char* kEpubcheckJar = "/usr/share/java/epubcheck.jar";

bool Exists(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0;
}

// epubcheck's report of the file, standard error included.
std::string Epubcheck(const std::string& file, int& status) {
    const std::string report = file + ".report";
    const std::string command =
        std::string("java -jar ") + kEpubcheckJar + " '" + file + "' > '" + report + "' 2>&1";
    const int raw = std::system(command.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string text = Slurp(report);
    std::remove(report.c_str());
    return text;
}

TEST(Epubcheck, EveryTopicOfTheTableIsValidWithoutWarnings) {
    if (!Exists(kEpubcheckJar) || std::system("java -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "epubcheck or Java is missing (Debian: apt-get install epubcheck "
                        "default-jre-headless); the books are not checked";
    }
    for (const TTopicRow& row : TopicRows()) {
        SCOPED_TRACE(row.name);
        const std::string file = ::testing::TempDir() + "epubcheck_" + row.name + ".epub";
        const TRun run = ExportRow(row, file);
        ASSERT_EQ(run.status, row.status) << run.err;
        int status = -1;
        const std::string report = Epubcheck(file, status);
        EXPECT_EQ(status, 0) << report;
        EXPECT_NE(report.find("No errors or warnings detected."), std::string::npos) << report;
        std::remove(file.c_str());
    }
}

}  // namespace
