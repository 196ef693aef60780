#include "app/shelf.h"

#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "app/recent_topics_menu.h"
#include "app/run_later.h"
#include "app/shelf_tasks.h"
#include "library/library.h"

TShelf::TShelf(TShelfSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    if (!setup_.Now) {
        setup_.Now = [] { return UnixNow(); };
    }
    if (!setup_.Refresher) {
        setup_.Refresher = LibraryRefresher(setup_.LibraryPath);
    }
    tasks_ = new TShelfTasks(setup_.LibraryPath, this);
    tasks_->OnError = [this](const QString& reason) {
        if (setup_.Say) {
            setup_.Say(QString::fromUtf8("书架出错：") + reason);
        }
    };
    RunMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    startQueue_ = new TRefreshQueue(setup_.Refresher, this);
    startQueue_->OnFinished = [this](const std::vector<TRefreshTask>& gained, bool) {
        for (const TRefreshTask& task : gained) {
            gained_.push_back(task.Id);
        }
        if (setup_.Say) {
            setup_.Say(gained.empty()
                           ? QString::fromUtf8("关注的话题都没有新帖")
                           : QString::fromUtf8("关注的话题中有 %1 个有新帖（Ctrl+L 打开书架）")
                                 .arg(gained.size()));
        }
        if (window_) {
            window_->MarkNew(gained_);
        }
        emit FollowedChecked(static_cast<int>(gained.size()));
    };
    if (setup_.Face != nullptr) {
        setup_.Face->installEventFilter(this);
    }
}

TShelf::~TShelf() {
    // At once, not later: the shelf goes when the window closes, after which no event loop may
    // run to delete it, and its jobs on the library must end before the program does.
    delete window_.data();
    tasks_->Wait();
}

bool TShelf::eventFilter(QObject* watched, QEvent* event) {
    if (!painted_ && watched == setup_.Face && event->type() == QEvent::Paint) {
        painted_ = true;
        setup_.Face->removeEventFilter(this);
        // After this paint is done: the check starts from the next turn of the event loop.
        RunLater(this, 0, [this] { CheckFollowed(); });
    }
    return false;
}

void TShelf::CheckFollowed() {
    const std::int64_t before = setup_.Now() - kFollowedCheckAge;
    tasks_->Run([this, before](TLibrary& library) {
        std::vector<TRefreshTask> due;
        for (const TStoredTopic& topic : library.Topics()) {
            if (topic.Followed && topic.FetchedAt.value_or(0) <= before) {
                due.push_back({topic.Id, topic.Url, topic.Title, false});
            }
        }
        TShelfTasks::Reply(this, [this, due = std::move(due)]() mutable {
            // The reader is refreshing from the library window already: one run at a time.
            if (due.empty() || (window_ && window_->Queue()->Running())) {
                emit FollowedChecked(0);
                return;
            }
            startQueue_->Start(std::move(due));
        });
    });
}

void TShelf::ShowWindow() {
    if (!window_) {
        TLibraryWindowSetup setup;
        setup.LibraryPath = setup_.LibraryPath;
        setup.Open = setup_.Open;
        setup.Refresher = setup_.Refresher;
        setup.OtherRefreshesRunning = [this] { return startQueue_->Running(); };
        // A window of its own on the desktop (no parent: it is not kept above the face), gone
        // with the shelf (see ~TShelf).
        window_ = new TLibraryWindow(std::move(setup));
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->MarkNew(gained_);
    } else {
        window_->Reload();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->searchBox->setFocus();
}

void TShelf::ShowTopicsMenu(QLineEdit* box) {
    QPointer<QLineEdit> target(box);
    tasks_->Run([this, target](TLibrary& library) {
        std::vector<TStoredTopic> topics = library.Topics();
        std::stable_sort(topics.begin(), topics.end(),
                         [](const TStoredTopic& a, const TStoredTopic& b) {
                             return a.ReadAt.value_or(-1) > b.ReadAt.value_or(-1);
                         });
        if (topics.size() > static_cast<std::size_t>(kMenuTopics)) {
            topics.resize(kMenuTopics);
        }
        TShelfTasks::Reply(this, [this, target, topics = std::move(topics)] {
            if (!target || topics.empty()) {
                return;
            }
            QMenu menu(target);
            for (const TStoredTopic& topic : topics) {
                const QString url = QString::fromStdString(topic.Url);
                const QString title =
                    topic.Title.empty() ? url : QString::fromStdString(topic.Title);
                QAction* entry = menu.addAction(WithoutAccelerators(title));
                entry->setData(url);  // what is opened: the address, never the caption
                entry->setToolTip(url);
            }
            menu.setToolTipsVisible(true);
            const QAction* chosen = RunMenu(menu, target->mapToGlobal(QPoint(0, target->height())));
            if (chosen != nullptr && setup_.OpenAddress) {
                setup_.OpenAddress(RecentTopicOf(chosen));
            }
        });
    });
}
