// The parts behind the status line and the remembered reading: the words for each failure, the
// line's texts through a load, and the settings file kept across runs (and ignored when broken).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/reading_memory.h"
#include "app/status_line.h"

namespace {

TEST(FailureWords, NameEachFailureClass) {
    const struct {
        const char* reason;
        const char* words;
    } cases[] = {
        {"ENetSocketError: Socket Error # 11001\r\nHost not found.", "找不到主机"},
        {"ENetSocketError: Socket Error # 10061\r\nConnection refused.", "连接被拒绝"},
        {"ENetSocketError: Socket Error # 10060\r\nConnection timed out.", "连接超时"},
        {"ENetSocketError: Socket Error # 10054\r\nConnection reset by peer.", "网络错误 10054"},
        {"ENetTLSCertificateError: certificate has expired", "证书不被信任"},
        {"ENetTLSError: handshake failure", "安全连接失败"},
        {"ENetRedirectError: https to http refused", "重定向被拒绝"},
        {"ENetHTTPProtocolException: HTTP/1.1 404 Not Found", "服务器回应 HTTP 404"},
        {"ENetHTTPProtocolException: garbage", "服务器回应出错"},
        {"ENetIOHandlerPropInvalid: IOHandler value is not valid", "不支持 https 地址"},
        {"EConvertError: 'x' is not a valid integer value", "地址无效"},
        {"std::runtime_error: something", "网络错误"},
        {"", "网络错误"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureWords(c.reason), c.words) << c.reason;
    }
}

TEST(ReadingStatus, FollowsALoadFromFirstPageToTheEnd) {
    TReadingStatus s;
    EXPECT_EQ(s.Text(), "");
    s.LoadStarted();
    EXPECT_EQ(s.Text(), "正在载入第 1 页…");
    s.PageFetched();
    s.OpeningShown(true);
    s.Showing(-1, 0);
    EXPECT_EQ(s.Text(), "第 1 / 1 帖　正在载入第 2 页…");
    s.Showing(-1, 4);  // the first page's replies
    s.PageFetched();
    EXPECT_EQ(s.Text(), "第 1 / 5 帖　正在载入第 3 页…");
    s.Showing(3, 4);
    s.EndReached();
    EXPECT_EQ(s.Text(), "第 5 / 5 帖　已是目前最后一帖　正在载入第 3 页…");
    s.Showing(3, 6);  // more posts arrived: the end is no longer the end
    EXPECT_EQ(s.Text(), "第 5 / 7 帖　正在载入第 3 页…");
    s.PageMalformed();
    s.PageCutShort();
    s.PageCutShort();
    s.LoadEnded();
    s.EndReached();
    EXPECT_EQ(s.Text(), "第 5 / 7 帖　已是最后一帖　1 页内容异常，未收全　2 页传输中断，未收全");
    s.LoadStarted();  // a new load forgets all of it
    EXPECT_EQ(s.Text(), "正在载入第 1 页…");
}

TEST(ReadingStatus, SaysWhyALoadFoundNothing) {
    TReadingStatus refused;
    refused.LoadStarted();
    refused.PageGaveUp("ENetSocketError: Socket Error # 10061\r\nConnection refused.");
    refused.OpeningShown(false);  // the empty page's caption and post still show
    refused.Showing(-1, 0);
    refused.LoadEnded();
    // No post count for a topic that never loaded; what failed, and what to try.
    EXPECT_EQ(refused.Text(), "载入失败：连接被拒绝　稍后按 Enter 重试");
    EXPECT_TRUE(refused.FoundNothing());

    TReadingStatus notATopic;
    notATopic.LoadStarted();
    notATopic.PageFetched();
    notATopic.OpeningShown(false);
    notATopic.Showing(-1, 0);
    EXPECT_EQ(notATopic.Text(), "此页不是话题页面　检查地址后按 Enter 重试");
    notATopic.LoadEnded();
    EXPECT_EQ(notATopic.Text(), "此页不是话题页面　检查地址后按 Enter 重试");
    EXPECT_TRUE(notATopic.FoundNothing());

    TReadingStatus laterPage;
    laterPage.LoadStarted();
    laterPage.PageFetched();
    laterPage.OpeningShown(true);
    laterPage.Showing(-1, 2);
    laterPage.PageGaveUp("ENetHTTPProtocolException: HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(laterPage.Text(),
              "第 1 / 3 帖　第 2 页载入失败：服务器回应 HTTP 503　稍后按 Enter 重试");
    EXPECT_FALSE(laterPage.FoundNothing());
}

// Each failure in today's words, with what the reader can do about it.
TEST(FailureAdvice, PointsTheReaderToTheAddressTheCertificateOrLater) {
    const std::string checkAddress = "检查地址后按 Enter 重试";
    const std::string later = "稍后按 Enter 重试";
    const struct {
        const char* reason;
        std::string advice;
    } cases[] = {
        {"ENetSocketError: Socket Error # 11001\r\nHost not found.", checkAddress},
        {"ENetSocketError: Socket Error # 10061\r\nConnection refused.", later},
        {"ENetTLSCertificateError: unable to get local issuer certificate",
         "这个网站的证书不受信任：见 README 的私有证书一节"},
        {"ENetTLSError: handshake failure", later},
        {"ENetHTTPProtocolException: HTTP/1.1 404 Not Found", checkAddress},
        {"ENetHTTPProtocolException: HTTP/1.1 503 Service Unavailable", later},
        {"EConvertError: 'x' is not a valid integer value", checkAddress},
        {"ENetReadTimeout: Read Timeout", later},
        {"EPageWaitExceeded: no answer within 120 s", later},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureAdvice(c.reason), c.advice) << c.reason;
    }
    // A silent server, per read or for the whole page, is a server that does not answer.
    EXPECT_EQ(FailureWords("ENetReadTimeout: Read Timeout"), "服务器无响应");
    EXPECT_EQ(FailureWords("EPageWaitExceeded: no answer within 120 s"), "服务器无响应");
}

// A page that waits says which page, which try and how long of how long; the reader's other
// news (a resume offer, a failed save) has its place too.
TEST(ReadingStatus, SaysWhichPageWaitsWhichTryAndHowLong) {
    TReadingStatus s;
    s.ResumeOffered(4);
    EXPECT_EQ(s.Text(), "按 Enter 从第 6 帖继续");
    s.ResumeOffered(-1);
    EXPECT_EQ(s.Text(), "按 Enter 从第 1 帖继续");
    s.LoadStarted();  // Enter: the offer is taken
    s.TryStarted(1);
    s.Waited(1, 120);
    EXPECT_EQ(s.Text(), "正在载入第 1 页…");
    s.Waited(35, 120);
    EXPECT_EQ(s.Text(), "正在载入第 1 页…已等 35 秒（最长 120 秒）");
    s.TryStarted(2);
    EXPECT_EQ(s.Text(), "正在载入第 1 页…第 2 次尝试，已等 35 秒（最长 120 秒）");
    s.PageFetched();  // the next page starts its own count
    EXPECT_EQ(s.Text(), "正在载入第 2 页…");
    s.PageGaveUp("EPageWaitExceeded: no answer within 120 s");
    s.SaveFailed();
    EXPECT_EQ(s.Text(), "第 2 页载入失败：服务器无响应　稍后按 Enter 重试　阅读位置未能保存");
}

class ReadingMemoryTest : public ::testing::Test {
  protected:
    QString File() const { return dir.filePath("tovalin.ini"); }
    QTemporaryDir dir;
};

TEST_F(ReadingMemoryTest, KeepsTheLastTopicThePostPerRecentTopicAndTheZoom) {
    {
        TReadingMemory memory(File());
        EXPECT_EQ(memory.LastTopic(), "");
        EXPECT_EQ(memory.Zoom(), 0.0);
        for (int i = 0; i < TReadingMemory::kRecentTopics + 5; ++i) {
            const QString topic = QString("http://example.com/group/topic/%1/").arg(i);
            memory.TopicOpened(topic);
            memory.PostShown(topic, i);
        }
        memory.TopicOpened("http://example.com/group/topic/10/");  // read again: first now
        memory.PostShown("http://example.com/nowhere/", 3);        // not a recent topic: ignored
        memory.SetZoom(1.5);
        memory.SetZoom(99);  // out of the engine's range
        memory.Save();
    }
    TReadingMemory again(File());
    EXPECT_EQ(again.LastTopic(), "http://example.com/group/topic/10/");
    const QStringList recent = again.RecentTopics();
    ASSERT_EQ(recent.size(), TReadingMemory::kRecentTopics);
    EXPECT_EQ(recent.front(), "http://example.com/group/topic/10/");
    EXPECT_EQ(recent[1], "http://example.com/group/topic/24/");
    EXPECT_FALSE(recent.contains("http://example.com/group/topic/4/")) << "the oldest dropped off";
    EXPECT_EQ(again.PostFor("http://example.com/group/topic/10/"), 10);
    EXPECT_EQ(again.PostFor("http://example.com/group/topic/20/"), 20);
    EXPECT_EQ(again.PostFor("http://example.com/nowhere/"), -1);
    EXPECT_EQ(again.Zoom(), 1.5);
}

// The dark page is kept as the zoom is; the serif text is a switch in the file alone, and only
// "true" turns either on.
TEST_F(ReadingMemoryTest, KeepsTheDarkPageAndReadsTheSerifSwitch) {
    {
        TReadingMemory memory(File());
        EXPECT_FALSE(memory.DarkPage());
        EXPECT_FALSE(memory.SerifText());
        memory.SetDarkPage(true);
        memory.Save();
    }
    EXPECT_TRUE(TReadingMemory(File()).DarkPage());
    const struct {
        const char* file;
        bool dark;
        bool serif;
    } cases[] = {
        {"[view]\ndark-page=true\nserif-text=true\n", true, true},
        {"[view]\ndark-page=false\nserif-text=1\n", false, false},
        {"[view]\ndark-page=yes please\n", false, false},
    };
    for (const auto& c : cases) {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        TReadingMemory memory(File());
        EXPECT_EQ(memory.DarkPage(), c.dark) << c.file;
        EXPECT_EQ(memory.SerifText(), c.serif) << c.file;
        memory.Save();  // keeps the serif switch as it was read
        EXPECT_EQ(TReadingMemory(File()).SerifText(), c.serif) << c.file;
    }
}

// A broken file, or nonsense in a sound one, is no reason to stop: it is ignored (with a word
// on stderr) and the next save writes a sound file.
TEST_F(ReadingMemoryTest, IgnoresABrokenFileAndNonsenseValues) {
    const QByteArray files[] = {
        QByteArray("[reading]\nlast-topic=\"unterminated\n\x00\xff\xfe[[[\n=\n", 40),
        "[reading]\nlast-topic=\n[recent]\nsize=99999999\n1\\topic=http://a/\n1\\post=abc\n"
        "2\\topic=http://b/\n2\\post=-7\n3\\topic=http://c/\n3\\post=4\n[view]\nzoom=nan\n",
        QByteArray(70000, 'x'),
    };
    for (const QByteArray& content : files) {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        TReadingMemory memory(File());
        EXPECT_EQ(memory.LastTopic(), "");
        EXPECT_EQ(memory.Zoom(), 0.0);
        EXPECT_EQ(memory.PostFor("http://a/"), -1);
        EXPECT_EQ(memory.PostFor("http://b/"), -1);
        EXPECT_LE(memory.RecentTopics().size(), 1);
        memory.TopicOpened("http://example.com/t/");
        memory.Save();
        EXPECT_EQ(TReadingMemory(File()).LastTopic(), "http://example.com/t/");
    }
    // A folder where the file should be: unreadable, ignored, no crash.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.ini"));
    TReadingMemory folder(dir.filePath("folder.ini"));
    EXPECT_EQ(folder.LastTopic(), "");
    folder.TopicOpened("http://example.com/t/");
    folder.Save();
}

// Two windows on one file, saving in turn: neither loses what the other remembered, and a
// topic keeps the position of its latest change, whichever window made it.
TEST_F(ReadingMemoryTest, TwoMemoriesOnOneFileMergeAtEverySave) {
    const QString a = "http://example.com/group/topic/1/";
    const QString b = "http://example.com/group/topic/2/";
    {
        TReadingMemory start(File());
        start.TopicOpened(a);
        start.PostShown(a, 3);
        ASSERT_TRUE(start.Save());
    }
    TReadingMemory first(File());  // both read the file as it was
    TReadingMemory second(File());
    first.PostShown(a, 50);
    ASSERT_TRUE(first.Save());
    second.TopicOpened(b);  // later than the first window's step
    second.PostShown(b, 7);
    ASSERT_TRUE(second.Save());
    second.SetZoom(1.5);
    ASSERT_TRUE(second.Save());
    ASSERT_TRUE(first.Save());  // a save with nothing new takes nothing back

    TReadingMemory after(File());
    EXPECT_EQ(after.PostFor(a), 50) << "the other window's position went back";
    EXPECT_EQ(after.PostFor(b), 7) << "the other window's topic vanished";
    EXPECT_EQ(after.LastTopic(), b);
    EXPECT_EQ(after.RecentTopics(), QStringList({b, a}));
    EXPECT_EQ(after.Zoom(), 1.5);
    EXPECT_EQ(first.RecentTopics(), QStringList({b, a})) << "a save brings in the other's topics";
}

// Together the two windows read more topics than are kept: the most recently read stay.
TEST_F(ReadingMemoryTest, MergedTopicsKeepTheMostRecentTwenty) {
    TReadingMemory first(File());
    TReadingMemory second(File());
    const auto topic = [](const char* who, int i) {
        return QString("http://example.com/%1/%2/").arg(who).arg(i);
    };
    for (int i = 0; i < 15; ++i) {
        first.TopicOpened(topic("first", i));
    }
    for (int i = 0; i < 15; ++i) {
        second.TopicOpened(topic("second", i));
    }
    ASSERT_TRUE(second.Save());
    ASSERT_TRUE(first.Save());
    const QStringList recent = TReadingMemory(File()).RecentTopics();
    ASSERT_EQ(recent.size(), TReadingMemory::kRecentTopics);
    EXPECT_EQ(recent.front(), topic("second", 14));
    EXPECT_EQ(recent[14], topic("second", 0));
    EXPECT_EQ(recent[15], topic("first", 14));
    EXPECT_EQ(recent.back(), topic("first", 10));
}

// A place that cannot be written: Save says so (once on stderr) and keeps what it has.
TEST_F(ReadingMemoryTest, AFailedSaveIsReported) {
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TReadingMemory memory(dir.filePath("not-a-folder/tovalin.ini"));
    memory.TopicOpened("http://example.com/t/");
    EXPECT_FALSE(memory.Save());
    EXPECT_FALSE(memory.Save());
    EXPECT_EQ(memory.LastTopic(), "http://example.com/t/");
}

}  // namespace
