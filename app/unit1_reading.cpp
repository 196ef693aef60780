// The reader's companions of the topic handlers: the status line on the caption row, the
// remembered reading (last topic, last post per recent topic, zoom), the drop-down of recent
// topics, and the window-wide keys that step and zoom.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs.h"
#include "app/error_display.h"
#include "app/key_steps.h"
#include "app/reading.h"
#include "app/recent_topics_menu.h"
#include "app/run_later.h"
#include "app/shelf.h"
#include "app/unit1.h"
#include "app/window_library.h"
#include "markup/topic_title.h"
#include "topic/my_thread.h"
#include "topic/starter_values.h"

namespace {

// Post text is written at 11 px, too small to read for long: the view shows no text smaller
// than this (pictures keep their size, so a post's layout is unchanged otherwise).
constexpr int kMinimumTextPixels = 15;
// The zoom Ctrl+0 comes back to: the page's own size.
constexpr double kComfortableZoom = 1.0;
// One Ctrl+plus or Ctrl+minus.
constexpr double kZoomStep = 1.1;
// Positions are written to the file at most this often while the user steps.
constexpr int kSaveDelayMs = 1000;
// A load's progress is shown at most this often: a fast load reports dozens of pages a second,
// and every change repaints the caption row while the reader may be stepping.
constexpr int kProgressIntervalMs = 100;
// The waiting page's seconds on the status line go up this often.
constexpr int kWaitClockMs = 1000;
// The largest divisor a test may ask for: the limits stay above a few milliseconds.
constexpr int kMaxTestWaitDivisor = 1000;

// Shows the list of recent topics under the address box; a choice loads it.
class TRecentTopics : public QObject {
  public:
    explicit TRecentTopics(TForm1* window) : QObject(window), window_(window) {
        QLineEdit* box = window->edt_directory_URL;
        QAction* open = box->addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowDown),
                                       QLineEdit::TrailingPosition);
        open->setToolTip(QString::fromUtf8("最近读过的话题"));
        connect(open, &QAction::triggered, this, [this] { Show(); });
        box->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
            Show();
            return true;
        }
        return false;
    }

  private:
    void Show() {
        // The library's topics, by title: only topics that loaded are there.
        if (window_->Shelf != nullptr) {
            window_->Shelf->ShowTopicsMenu(window_->edt_directory_URL);
            return;
        }
        if (window_->Reading == nullptr) {
            return;
        }
        const QStringList topics = window_->Reading->memory->RecentTopics();
        if (topics.isEmpty()) {
            return;
        }
        const std::unique_ptr<QMenu> menu = RecentTopicsMenu(topics, window_);
        QLineEdit* box = window_->edt_directory_URL;
        const QAction* chosen = menu->exec(box->mapToGlobal(QPoint(0, box->height())));
        if (chosen != nullptr) {
            window_->OpenTopic(RecentTopicOf(chosen));
        }
    }

    TForm1* window_;
};

bool Current(const TReading* reading, int serial) {
    return reading != nullptr && reading->loadSerial == serial;
}

}  // namespace

TLoadWaits WindowLoadWaits() {
    TLoadWaits waits;
    bool ok = false;
    const int divisor = qEnvironmentVariableIntValue("TOVALIN_TEST_WAIT_DIVISOR", &ok);
    if (ok && divisor > 1 && divisor <= kMaxTestWaitDivisor) {
        waits.ReadSilence /= divisor;
        waits.Page /= divisor;
    }
    return waits;
}

TReading::TReading(TForm1* owner) : QObject(owner), window(owner), waits(WindowLoadWaits()) {
    saveSoon.setSingleShot(true);
    saveSoon.setInterval(kSaveDelayMs);
    connect(&saveSoon, &QTimer::timeout, this, [this] { Save(); });
    progressSoon_.setSingleShot(true);
    connect(&progressSoon_, &QTimer::timeout, this, [this] { ShowStatus(); });
    waitClock_.setInterval(kWaitClockMs);
    connect(&waitClock_, &QTimer::timeout, this, [this] {
        status.Waited(static_cast<int>(pageWait_.elapsed() / 1000),
                      static_cast<int>((waits.Page.count() + 999) / 1000));
        ShowProgress();
    });
}

void TReading::Save() {
    if (memory->Save() || saveFailureSaid_) {
        return;
    }
    saveFailureSaid_ = true;  // the memory itself said so on stderr
    status.SaveFailed();
    ShowStatus();
}

void TReading::TryStarted(int attempt) {
    if (attempt <= 1) {
        pageWait_.start();
    }
    status.TryStarted(attempt);
    waitClock_.start();
    ShowStatus();
}

void TReading::PageSettled() {
    waitClock_.stop();
}

void TReading::ShowProgress() {
    if (progressSoon_.isActive()) {
        return;  // the text is read when the timer fires, so it is the latest then
    }
    const qint64 since = shownAt_.isValid() ? shownAt_.elapsed() : kProgressIntervalMs;
    if (since >= kProgressIntervalMs) {
        ShowStatus();
        return;
    }
    progressSoon_.start(static_cast<int>(kProgressIntervalMs - since));
}

void TReading::ShowStatus() {
    progressSoon_.stop();
    const QString text = QString::fromStdString(status.Text());
    if (text == window->lbl_status->text()) {
        return;
    }
    window->lbl_status->setText(text);  // announced to a screen reader through its name
    shownAt_.start();
    // For tests from outside the process (and for diagnosing by hand): every new text on stderr.
    static const bool echo = !qEnvironmentVariableIsEmpty("TOVALIN_STATUS_ECHO");
    if (echo) {
        std::fprintf(stderr, "status: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
}

void TForm1::ConnectReading() {
    Reading = new TReading(this);
    Reading->memory = std::make_unique<TReadingMemory>();
    // The address the environment names wins (the demo and the tests set it); otherwise the
    // topic read last, if any.
    if (qEnvironmentVariableIsEmpty("TOVALIN_TOPIC_URL") &&
        !Reading->memory->LastTopic().isEmpty()) {
        edt_directory_URL->setText(Reading->memory->LastTopic());
        // Nothing is loaded yet: say what Enter does with it.
        Reading->status.ResumeOffered(Reading->memory->PostFor(Reading->memory->LastTopic()));
        Reading->ShowStatus();
    }
    wb1->setMinimumTextPixels(kMinimumTextPixels);
    wb1->setZoom(Reading->memory->Zoom() > 0 ? Reading->memory->Zoom() : kComfortableZoom);
    wb1->setReadingStyle({Reading->memory->DarkPage(), Reading->memory->SerifText()});
    windowKeys_->OnDarkPage = [this] { Guarded([this] { ToggleDarkPage(); }); };
    new TRecentTopics(this);
    ConnectLibrary();
    // The process ends right after the loop without running destructors: save before.
    connect(qApp, &QCoreApplication::aboutToQuit, Reading, [reading = Reading] {
        reading->memory->SetZoom(reading->window->wb1->zoom());
        reading->Save();
    });
    if (!qEnvironmentVariableIsEmpty("TOVALIN_LOAD_AT_START")) {
        RunLater(this, 0, [this] { OpenTopicAtStart(edt_directory_URL->text()); });
    }
}

void TForm1::OpenTopic(const QString& address) {
    edt_directory_URL->setText(address);
    QChar enter(13);
    edt_directory_URLKeyPress(edt_directory_URL, enter);
}

void TForm1::StepByKey(TKeyStep step) {
    switch (step) {
        case TKeyStep::Next:
            btn_rightClick(btn_right);
            break;
        case TKeyStep::Previous:
            btn_leftClick(btn_left);
            break;
        case TKeyStep::Opening:
            ShowOpeningPost();
            break;
        case TKeyStep::Last:
            ShowLastPost();
            break;
    }
}

void TForm1::ShowOpeningPost() {
    if (Reading == nullptr || !Reading->openingShown) {
        return;
    }
    PostIndex = -1;
    RenderPost(Reading->openingPost);
}

void TForm1::ShowLastPost() {
    const int count = PostList->Count();
    if (count == 0) {
        return;
    }
    PostIndex = count - 1;
    RenderPost(PostList->At(PostIndex));
}

void TForm1::ZoomByKey(TZoomKey key) {
    double factor = wb1->zoom();
    switch (key) {
        case TZoomKey::In:
            factor *= kZoomStep;
            break;
        case TZoomKey::Out:
            factor /= kZoomStep;
            break;
        case TZoomKey::Reset:
            factor = kComfortableZoom;
            break;
    }
    factor = std::clamp(factor, TReadingMemory::kMinZoom, TReadingMemory::kMaxZoom);
    wb1->setZoom(factor);
    if (Reading != nullptr) {
        Reading->memory->SetZoom(factor);
        Reading->saveSoon.start();
    }
}

void TForm1::ToggleDarkPage() {
    TReadingStyle style = wb1->readingStyle();
    style.dark = !style.dark;
    wb1->setReadingStyle(style);
    if (Reading != nullptr) {
        Reading->memory->SetDarkPage(style.dark);
        Reading->saveSoon.start();
    }
}

void ShowTopicTitle(TForm1* window, const QString& title) {
    window->setWindowTitle(title.isEmpty() ? ApplicationTitle()
                                           : title + QString::fromUtf8(" — ") + ApplicationTitle());
    // A tooltip whose text looks like markup is drawn as rich text: the title is escaped inside
    // markup of the program's own, so whatever the page wrote shows as text.
    window->lbl_status->setToolTip(
        title.isEmpty() ? QString() : QStringLiteral("<span>%1</span>").arg(title.toHtmlEscaped()));
}

void AttachReading(TForm1* window, TTopicLoaderHooks& steps) {
    TReading* reading = window->Reading;
    if (reading == nullptr) {
        return;
    }
    const int serial = ++reading->loadSerial;
    reading->topic = window->edt_directory_URL->text().trimmed();
    window->wb1->setPictureTopic(reading->topic);  // its pictures are kept beside it
    reading->openingShown = false;
    reading->published = false;
    reading->openingPost.clear();
    reading->storedCount = -1;
    reading->restorePost = reading->memory->PostFor(reading->topic);
    reading->memory->TopicOpened(reading->topic);
    reading->status.LoadStarted();
    reading->PageSettled();
    reading->Save();
    reading->ShowStatus();
    ShowTopicTitle(window, QString());
    steps.TitleFound = [reading, serial](const std::string& written) {
        if (Current(reading, serial)) {
            ShowTopicTitle(reading->window, QString::fromStdString(TitleText(written)));
        }
    };

    steps.ShowStarterPost =
        [reading, serial, show = std::move(steps.ShowStarterPost)](const std::string& firstPost) {
            if (Current(reading, serial)) {
                reading->openingPost = firstPost;
                reading->openingShown = true;
                // A topic page names its starter and has an opening post; a page without the
                // markers gives an empty post (and often an empty name).
                reading->status.OpeningShown(!StarterName().empty() && !firstPost.empty());
            }
            show(firstPost);
        };
    steps.PublishPosts = [reading, serial, publish = std::move(steps.PublishPosts)](
                             const std::shared_ptr<TPostList>& posts) {
        publish(posts);
        if (!Current(reading, serial)) {
            return;
        }
        reading->published = true;
        TForm1* w = reading->window;
        const int count = w->PostList->Count();
        // Back where the reader left this topic, once its pages have come that far, unless the
        // reader has stepped meanwhile.
        if (reading->restorePost >= 0 && w->PostIndex != -1) {
            reading->restorePost = -1;
        }
        if (reading->restorePost >= 0 && reading->restorePost < count) {
            w->PostIndex = std::exchange(reading->restorePost, -1);
            Guarded([&] { w->RenderPost(w->PostList->At(w->PostIndex)); });
            return;
        }
        if (reading->openingShown) {
            reading->status.Showing(w->PostIndex, count);
        }
        reading->ShowProgress();
    };
    steps.TryStarted = [reading, serial](int, int attempt) {
        if (Current(reading, serial)) {
            reading->TryStarted(attempt);
        }
    };
    steps.PageFetched = [reading, serial](const std::string&) {
        if (Current(reading, serial)) {
            reading->PageSettled();
            reading->status.PageFetched();
            reading->ShowProgress();
        }
    };
    steps.PageGaveUp = [reading, serial](const std::string&, const std::string& reason) {
        if (Current(reading, serial)) {
            reading->PageSettled();
            reading->status.PageGaveUp(reason);
            reading->ShowStatus();
        }
    };
    steps.PageMalformed = [reading, serial](const std::string&) {
        if (Current(reading, serial)) {
            reading->status.PageMalformed();
            reading->ShowStatus();
        }
    };
    steps.PageCutShort = [reading, serial](const std::string&) {
        if (Current(reading, serial)) {
            reading->status.PageCutShort();
            reading->ShowStatus();
        }
    };
    steps.LoadEnded = [reading, serial] {
        if (Current(reading, serial)) {
            reading->PageSettled();
            reading->restorePost = -1;
            reading->status.LoadEnded();
            reading->ShowStatus();
        }
    };
}

bool StoredListPending(const TForm1* window) {
    const TReading* reading = window->Reading;
    return reading != nullptr && !reading->published && reading->storedCount >= 0;
}

void ReadingShown(TForm1* window) {
    TReading* reading = window->Reading;
    if (reading == nullptr) {
        return;
    }
    // Until this load publishes, the window's list is the load before's.
    const int count = reading->published          ? window->PostList->Count()
                      : reading->storedCount >= 0 ? reading->storedCount
                                                  : window->PostIndex + 1;
    reading->status.Showing(window->PostIndex, std::max(count, 0));
    reading->ShowStatus();
    // The opening post shown by a load that is about to restore a later one is no choice of
    // the reader's.
    if (reading->restorePost < 0 && !reading->topic.isEmpty()) {
        reading->memory->PostShown(reading->topic, window->PostIndex);
        reading->saveSoon.start();
        if (window->Library != nullptr) {
            window->Library->NotePosition(reading->topic, window->PostIndex);
        }
    }
}

void ReadingEndReached(TForm1* window) {
    TReading* reading = window->Reading;
    if (reading == nullptr) {
        return;
    }
    reading->status.Showing(window->PostIndex, window->PostList->Count());
    reading->status.EndReached();
    reading->ShowStatus();
}
