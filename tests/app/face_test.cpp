// The whole window's face, headless: every text a page wrote stays plain text wherever it is
// shown, the caption and the status line never meet, every control speaks to a screen reader,
// a stalled site is given up on within the page's limit, and the box offers what Enter does.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "announce/announcement_list.h"
#include "announce/shared_values.h"
#include "app/dialogs.h"
#include "app/error_display.h"
#include "app/reading.h"
#include "app/reading_memory.h"
#include "app/recent_topics_menu.h"
#include "app/unit1.h"
#include "app/web_address.h"
#include "tests/support/event_wait.h"
#include "tests/support/loopback_server.h"
#include "topic/my_thread.h"
#include "topic/starter_values.h"

namespace {

using namespace std::chrono_literals;

using tovalin::test::WaitFor;

// What a page may write: markup, a link to a local file, a local picture, an accelerator.
constexpr const char* kHostileBytes =
    "<b>粗</b> <a href=\"file:///etc/passwd\">link</a> <img src=\"file:///tmp/x.png\"> &zap";

// A box the window showed, as it was when it came up.
struct ShownBox {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool labelIsPlain = false;  // the label that draws the text takes it as plain text
};

class FaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = Dialogs();
        // The real boxes are built; only running them is answered here.
        Dialogs().runBox = [this](QMessageBox& box) {
            ShownBox shown{box.text(), box.textFormat(), box.icon(), false};
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                if (label->text() == box.text()) {
                    shown.labelIsPlain =
                        label->textFormat() == Qt::PlainText && !label->openExternalLinks() &&
                        !(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
                }
            }
            boxes.push_back(shown);
            return box.icon() == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok;
        };
        Dialogs().openAddress = [this](const std::string& address) { opened.push_back(address); };
        NetworkFailed = 0;
        PublishAnnouncements(nullptr);
        form = std::make_unique<TForm1>();
        form->StartAnnouncements = nullptr;
        form->tmr_ad->stop();
    }

    void TearDown() override {
        EXPECT_TRUE(WaitFor([] { return TMyThread::Running() == 0; }));
        QCoreApplication::processEvents();
        form.reset();
        PublishAnnouncements(nullptr);
        NetworkFailed = 0;
        Dialogs() = saved_;
    }

    QString Status() const { return form->lbl_status->text(); }

    std::unique_ptr<TForm1> form;
    std::vector<ShownBox> boxes;
    std::vector<std::string> opened;

  private:
    DialogSeams saved_;
};

void ExpectPlainLabel(const QLabel* label, const QString& text, const char* where) {
    EXPECT_EQ(label->text(), text) << where;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << where;
    EXPECT_FALSE(label->openExternalLinks()) << where;
    EXPECT_TRUE(QKeySequence::mnemonic(label->text()).isEmpty() || label->buddy() == nullptr)
        << where;
}

TEST_F(FaceTest, WhatAPageWroteIsPlainTextEverywhereTheWindowShowsIt) {
    const QString markup = QString::fromUtf8(kHostileBytes);
    const std::string hostile = kHostileBytes;

    // The default error display: an address the opener refuses, named in the message.
    Guarded([&] { throw EAddressRefused(hostile); });
    // The update prompt, answered Yes, whose update address is the page's markup: the prompt,
    // then the error display for the refused address.
    std::string page = "<html><body>";
    for (int k = 1; k <= 13; ++k) {
        const std::string title = k == 1 ? hostile : k == 13 ? "2.0" : "t" + std::to_string(k);
        const std::string address = k == 13 ? hostile : "http://a.test/" + std::to_string(k);
        page.append("<P>velkorntitle:").append(title).append("</P><br><P>velkornurl:");
        page.append(address).append("</P>\n");
    }
    PublishAnnouncements(
        std::make_shared<const Announcements>(ReadAnnouncements(page + "</body></html>")));
    CurrentVersion = "1.0";
    TickCount = 0;
    form->tmr_adTimer(form->tmr_ad);
    // The plain message box of a refused load.
    NetworkFailed = 1;
    QChar enter(13);
    form->edt_directory_URLKeyPress(form->edt_directory_URL, enter);
    NetworkFailed = 0;

    const struct {
        const char* where;
        QMessageBox::Icon icon;
        bool carriesTheData;
    } expected[] = {
        {"error display", QMessageBox::Critical, true},
        {"update prompt", QMessageBox::Question, false},
        {"error display after Yes", QMessageBox::Critical, true},
        {"plain message box", QMessageBox::NoIcon, false},
    };
    ASSERT_EQ(boxes.size(), std::size(expected));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const ShownBox& box = boxes[i];
        EXPECT_EQ(box.icon, expected[i].icon) << expected[i].where;
        EXPECT_EQ(box.format, Qt::PlainText) << expected[i].where;
        EXPECT_TRUE(box.labelIsPlain) << expected[i].where;
        if (expected[i].carriesTheData) {
            EXPECT_TRUE(box.text.contains(markup))
                << expected[i].where << ": " << box.text.toStdString();
        }
    }
    EXPECT_TRUE(opened.empty()) << "a refused address reached the opener";

    // The ticker, the caption and the status line.
    ExpectPlainLabel(form->lbl_ad1, QString::fromLocal8Bit(hostile.c_str()), "ticker");
    SetStarter("", hostile);
    form->RenderPost("");
    ExpectPlainLabel(form->lbl_LZName, "[" + markup + "] said : ", "caption");
    form->Reading->status.ResumeOffered(0);
    form->Reading->ShowStatus();
    EXPECT_EQ(form->lbl_status->textFormat(), Qt::PlainText) << "status line";

    // The recent list: the "&" shows as written, no key picks the entry, and the entry opens
    // the address itself.
    const std::unique_ptr<QMenu> menu = RecentTopicsMenu({markup}, form.get());
    ASSERT_EQ(menu->actions().size(), 1);
    const QAction* entry = menu->actions().front();
    EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty()) << entry->text().toStdString();
    EXPECT_EQ(entry->text(), QString(markup).replace("&", "&&"));
    EXPECT_EQ(RecentTopicOf(entry), markup);
    EXPECT_EQ(WithoutAccelerators("a&b&&c"), "a&&b&&&&c");
}

// The caption keeps its place and its one line; the status line has the row below it, inside
// the view's top margin, whatever either says.
TEST_F(FaceTest, TheCaptionAndTheStatusLineNeverMeet) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QString names[] = {
        QString::fromUtf8("安"),
        QString::fromUtf8("一个十五个字的很长很长的名字啊"),
        QString::fromUtf8("这个名字长得超过了整个窗口的宽度，一直写下去，写到窗口之外还没写完"),
        QString::fromUtf8("两行\n的名字"),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
    };
    const QString statuses[] = {
        QString::fromUtf8("第 1 / 4 帖"),
        QString::fromUtf8("第 1 / 4 帖　第 2 页载入失败：连接被拒绝　稍后按 Enter 重试"),
        QString::fromUtf8("第 12 / 77 帖　已是目前最后一帖　第 3 页载入失败：证书不被信任　"
                          "这个网站的证书不受信任：见 README 的私有证书一节　阅读位置未能保存"),
        QString::fromUtf8("正在载入第 1 页…第 3 次尝试，已等 95 秒（最长 120 秒）"),
    };
    const QRect window = form->rect();
    const QRect view = form->wb1->geometry();
    for (const QString& name : names) {
        for (const QString& status : statuses) {
            form->lbl_LZName->setText("[" + name + "] said : ");
            form->lbl_status->setText(status);
            QCoreApplication::processEvents();
            const QRect caption = form->lbl_LZName->geometry();
            const QRect line = form->lbl_status->geometry();
            const std::string what = (name + " / " + status).toStdString();
            EXPECT_FALSE(caption.intersects(line)) << what;
            EXPECT_EQ(caption.topLeft(), QPoint(40, 160)) << what;
            EXPECT_LT(line.bottom(), view.top()) << what;
            EXPECT_TRUE(window.contains(line)) << what;
            EXPECT_GE(line.height(), QFontMetrics(form->lbl_status->font()).height()) << what;
            EXPECT_EQ(form->lbl_status->text(), status) << "the whole text stays for readers";
        }
    }
}

// Every control of the face has a name and a description; the picture buttons are buttons that
// press; the status line is a status bar whose name follows its text.
TEST_F(FaceTest, EveryControlSpeaksToAScreenReader) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QWidget* const controls[] = {form->btn_Close,   form->btn_min,           form->btn_right,
                                 form->btn_left,    form->edt_directory_URL, form->wb1,
                                 form->lbl_LZName,  form->lbl_status,        form->lbl_ad1,
                                 form->lbl_guangbo1};
    for (QWidget* control : controls) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr) << control->metaObject()->className();
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(face->text(QAccessible::Description).isEmpty())
            << control->metaObject()->className();
    }
    const struct {
        TNewImage* button;
        const char* name;
    } buttons[] = {{form->btn_Close, "关闭"},
                   {form->btn_min, "最小化"},
                   {form->btn_right, "下一个"},
                   {form->btn_left, "上一个"}};
    for (const auto& b : buttons) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(b.button);
        EXPECT_EQ(face->role(), QAccessible::Button) << b.name;
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(b.name));
        ASSERT_NE(face->actionInterface(), nullptr) << b.name;
        EXPECT_EQ(face->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
    }
    // Pressing through the reader does what a click does.
    int clicks = 0;
    form->btn_right->OnClick = [&](QObject*) { ++clicks; };
    QAccessible::queryAccessibleInterface(form->btn_right)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);

    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(form->lbl_status);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    // A reader hears the line's new text as the status bar's new name. (The change event itself
    // goes out only while an assistive technology is attached, which a headless run has not.)
    form->Reading->status.ResumeOffered(2);
    form->Reading->ShowStatus();
    EXPECT_EQ(status->text(QAccessible::Name), QString::fromUtf8("状态：按 Enter 从第 4 帖继续"));
    form->lbl_LZName->setText(QStringLiteral("[Ann] said : "));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->lbl_LZName)->text(QAccessible::Name),
              QString::fromUtf8("楼主：[Ann] said : "));
}

// A server that takes the request and never answers: each try ends after the read's silence
// limit, the line says which try it is, and the page gives up within its limit in all.
TEST_F(FaceTest, AStalledSiteIsGivenUpOnWithinThePageLimit) {
    tovalin::test::LoopbackServer server(
        [](tovalin::test::ServerConnection& conn) {
            conn.ReadRequestHead();
            conn.WaitForPeerClose(10s);
        },
        20s);
    form->Reading->waits = TLoadWaits{300ms, 1000ms};
    QStringList said;
    form->edt_directory_URL->setText(QString::fromStdString(server.Url("/group/topic/1/")));
    QElapsedTimer clock;
    clock.start();
    QChar enter(13);
    form->edt_directory_URLKeyPress(form->edt_directory_URL, enter);
    const QString gaveUp = QString::fromUtf8("载入失败：服务器无响应　稍后按 Enter 重试");
    ASSERT_TRUE(WaitFor(
        [&] {
            if (said.isEmpty() || said.back() != Status()) {
                said.append(Status());
            }
            return Status() == gaveUp;
        },
        10000))
        << Status().toStdString();
    EXPECT_LT(clock.elapsed(), 1000 + 800) << "the page outlasted its limit";
    EXPECT_TRUE(said.contains(QString::fromUtf8("正在载入第 1 页…第 2 次尝试")))
        << said.join(" | ").toStdString();
    EXPECT_GE(server.Connections(), 2);
    EXPECT_LE(server.Connections(), 5) << "tries beyond the page's limit";
}

// The test hook scales both limits; the real ones are the named constants.
TEST(WindowLoadWaits, AreTheNamedLimitsUnlessATestDividesThem) {
    qunsetenv("TOVALIN_TEST_WAIT_DIVISOR");
    EXPECT_EQ(WindowLoadWaits().ReadSilence, kReadSilenceLimit);
    EXPECT_EQ(WindowLoadWaits().Page, kPageWaitLimit);
    EXPECT_EQ(kReadSilenceLimit, 30s);
    EXPECT_EQ(kPageWaitLimit, 120s);
    qputenv("TOVALIN_TEST_WAIT_DIVISOR", "30");
    EXPECT_EQ(WindowLoadWaits().ReadSilence, 1s);
    EXPECT_EQ(WindowLoadWaits().Page, 4s);
    qputenv("TOVALIN_TEST_WAIT_DIVISOR", "nonsense");
    EXPECT_EQ(WindowLoadWaits().Page, kPageWaitLimit);
    qunsetenv("TOVALIN_TEST_WAIT_DIVISOR");
}

// A restart with a topic remembered: the box holds it and the line says what Enter does; a
// first run has an empty box with a hint.
TEST(FaceStart, TheBoxOffersTheLastTopicOrAHint) {
    QFile::remove(TReadingMemory().FileName());  // a first run: nothing remembered
    {
        TForm1 first;
        EXPECT_TRUE(first.edt_directory_URL->text().isEmpty());
        EXPECT_EQ(first.edt_directory_URL->placeholderText(),
                  QString::fromUtf8("粘贴话题地址，按 Enter 阅读"));
        EXPECT_TRUE(first.lbl_status->text().isEmpty());
    }
    const QString topic = QStringLiteral("http://example.com/group/topic/7/");
    {
        TReadingMemory memory;
        memory.TopicOpened(topic);
        memory.PostShown(topic, 4);
        ASSERT_TRUE(memory.Save());
    }
    TForm1 again;
    EXPECT_EQ(again.edt_directory_URL->text(), topic);
    EXPECT_EQ(again.lbl_status->text(), QString::fromUtf8("按 Enter 从第 6 帖继续"));
    QFile::remove(TReadingMemory().FileName());
}

}  // namespace
