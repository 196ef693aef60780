// The window's use of the reading library: Enter on a stored topic shows its stored copy at
// once, at the reader's position, then refreshes it by its new pages in the background; a
// refresh that fails leaves the stored copy on screen and says why. Every database call runs on
// the library's thread or a load's; the main thread only shows what they hand back.
#include <QApplication>
#include <QDateTime>
#include <QSettings>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/error_display.h"
#include "app/reading.h"
#include "app/stored_refresh.h"
#include "app/stored_topic_read.h"
#include "app/unit1.h"
#include "app/window_library.h"
#include "view/web_browser.h"
#include "topic/my_thread.h"
#include "topic/starter_values.h"

namespace {

// Set in the settings file once the remembered positions are in the library.
constexpr const char* kPositionsMoved = "library/positions-moved";

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A time of the library (seconds since 1970) in the reader's time.
std::string LocalTime(std::int64_t unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(unixSeconds)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        .toStdString();
}

// When the stored copy was fetched.
std::string FetchedWhen(const TStoredTopic& topic) {
    return topic.FetchedAt ? LocalTime(*topic.FetchedAt) : std::string("保存时间不明");
}

bool Current(const TReading* reading, int serial) {
    return reading != nullptr && reading->loadSerial == serial;
}

void ApplyRefresh(TForm1* window, int serial, const TRefreshOutcome& outcome) {
    TReading* reading = window->Reading;
    for (const std::string& message : outcome.LibraryMessages) {
        window->Library->Refused(message);
    }
    if (!Current(reading, serial) || outcome.Stopped) {
        return;
    }
    if (outcome.Replies) {
        window->PostList = outcome.Replies;  // the stored list with the new posts at its end
        window->PostIndex = std::min(window->PostIndex, window->PostList->Count() - 1);
    }
    if (outcome.PausedUntil) {
        reading->status.RefreshPaused(LocalTime(*outcome.PausedUntil));
    } else if (outcome.Failed) {
        reading->status.RefreshFailed(outcome.Reason);
    } else if (outcome.NoTopic) {
        reading->status.RefreshFoundNoTopic();
    } else {
        reading->status.RefreshGained(static_cast<int>(outcome.Gained));
    }
    reading->status.Showing(window->PostIndex, window->PostList->Count());
    reading->ShowStatus();
}

void StartRefresh(TForm1* window, int serial, const QString& address) {
    TWindowLibrary* library = window->Library;
    const std::shared_ptr<TMainThreadPost> main = library->MainThread();
    const std::shared_ptr<TStoredRefresh> refresh =
        TStoredRefresh::Start(library->Path(), address.toStdString(), window->Reading->waits,
                              [main, window, serial](TRefreshOutcome outcome) {
                                  main->Run([window, serial, outcome = std::move(outcome)] {
                                      Guarded([&] { ApplyRefresh(window, serial, outcome); });
                                  });
                              });
    library->SetRefreshStop([refresh] { refresh->Stop(); });
}

// The list is in: stepping goes through it, and the topic is asked for its new pages.
void ListReady(TForm1* window, int serial, const std::shared_ptr<TPostList>& replies) {
    TReading* reading = window->Reading;
    if (!Current(reading, serial)) {
        return;
    }
    window->PostList = replies;
    reading->published = true;
    reading->storedCount = -1;
    reading->status.Showing(window->PostIndex, replies->Count());
    reading->ShowStatus();
    StartRefresh(window, serial, reading->topic);
}

void OpeningRead(TForm1* window, int serial, const QString& typed, const TStoredOpening& opening) {
    TReading* reading = window->Reading;
    if (!Current(reading, serial)) {
        return;
    }
    const QString address = typed.isEmpty() ? FromUtf8(opening.Topic.Url) : typed;
    if (typed.isEmpty()) {
        window->edt_directory_URL->setText(address);
    }
    reading->topic = address;
    window->wb1->setPictureTopic(address);  // its pictures come from beside it, offline too
    reading->memory->TopicOpened(address);
    reading->openingPost = opening.OpeningPost;
    reading->openingShown = true;
    SetStarter(opening.Topic.StarterUrl, opening.Topic.StarterName);
    ShowTopicTitle(window, FromUtf8(opening.Topic.Title));
    reading->status = TReadingStatus();
    reading->status.StoredShown(FetchedWhen(opening.Topic));
    // Until the list is read, only this post is at hand.
    window->PostList = std::make_shared<TPostList>();
    window->PostIndex = opening.PostIndex;
    reading->storedCount = static_cast<int>(opening.Topic.Posts - 1);
    Guarded([&] { window->RenderPost(opening.Post); });
}

// Shows a stored topic: the post first, then the list, then the refresh. `typed` is the address
// the reader typed for it (empty: the topic's own).
void ShowStored(TForm1* window, std::int64_t id, int postIndex, const QString& typed) {
    TReading* reading = window->Reading;
    TWindowLibrary* library = window->Library;
    TMyThread::SupersedeAll();
    library->StopRefresh();
    const int serial = ++reading->loadSerial;
    reading->topic = typed;
    reading->openingShown = false;
    reading->published = false;
    reading->openingPost.clear();
    reading->restorePost = -1;
    reading->storedCount = -1;
    reading->PageSettled();
    const std::shared_ptr<TMainThreadPost> main = library->MainThread();
    library->Post([main, window, serial, id, postIndex, typed](TLibrary& store) {
        // The site is asked instead when the stored copy cannot be had: removed since the
        // window learnt of it, or a library that fails to read.
        const auto fromTheSite = [main, window, serial, typed] {
            main->Run([window, serial, typed] {
                if (Current(window->Reading, serial) && !typed.isEmpty()) {
                    window->Reading->storedCount = -1;
                    window->StartNetworkLoad();
                }
            });
        };
        try {
            const std::optional<TStoredOpening> opening = ReadStoredOpening(store, id, postIndex);
            if (!opening) {
                fromTheSite();
                return;
            }
            main->Run([window, serial, typed, opening = *opening] {
                OpeningRead(window, serial, typed, opening);
            });
            std::shared_ptr<TPostList> replies = ReadStoredReplies(store, id);
            main->Run([window, serial, replies = std::move(replies)] {
                ListReady(window, serial, replies);
            });
        } catch (...) {
            fromTheSite();
            throw;  // said once as the library's refusal
        }
    });
}

}  // namespace

void TForm1::ConnectLibrary() {
    Library = new TWindowLibrary(this, WindowLibraryPath());
    const QString settingsFile = Reading->memory->FileName();
    if (QSettings(settingsFile, QSettings::IniFormat).value(kPositionsMoved).toString() !=
        QLatin1String("true")) {
        std::vector<std::pair<std::string, int>> positions;
        for (const QString& topic : Reading->memory->RecentTopics()) {
            if (const int post = Reading->memory->PostFor(topic); post >= 0) {
                positions.emplace_back(topic.toStdString(), post);
            }
        }
        Library->MovePositions(std::move(positions), [settingsFile] {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(kPositionsMoved, QStringLiteral("true"));
        });
    }
    // The process ends right after the loop without running destructors: the positions handed
    // to the library are written before.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { delete std::exchange(Library, nullptr); });
}

bool TForm1::ReopenFromLibrary(const QString& address) {
    if (Library == nullptr || Reading == nullptr) {
        return false;
    }
    const std::optional<std::int64_t> id = Library->Known(address);
    if (!id) {
        return false;
    }
    ShowStored(this, *id, -2, address.trimmed());
    return true;
}

void TForm1::OpenTopicAtStart(const QString& address) {
    if (Library != nullptr && Library->State() == TWindowLibrary::TState::Opening) {
        // The library takes a moment to open: a stored topic is then shown from it.
        Library->WhenOpen([this, address] { OpenTopic(address); });
        return;
    }
    OpenTopic(address);
}

void TForm1::OpenStoredTopic(std::int64_t id, int postIndex) {
    if (Library == nullptr || Reading == nullptr) {
        return;
    }
    ShowStored(this, id, postIndex, QString());
}
