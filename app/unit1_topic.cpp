// Topic reading handlers of the window: starting a load, showing a post, stepping through the
// starter's posts.
#include <QString>
#include <memory>
#include <string>

#include "announce/shared_values.h"
#include "app/dialogs.h"
#include "app/reading.h"
#include "app/unit1.h"
#include "app/window_library.h"
#include "app/window_storing.h"
#include "topic/my_thread.h"
#include "topic/starter_values.h"
#include "view/page_bound.h"
#include "view/web_browser.h"

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr char16_t kEnter = 13;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kViewWidth = 538;
constexpr int kViewHeight = 489;

constexpr QStringView kNetworkFailedMessage = u"网络连接或服务暂时遇到一些问题，请稍候再使用...";

}  // namespace

// Starts one load in a worker of its own; the window keeps no reference to it. The steps run on
// the window's thread, and only while this is the newest load.
static void StartTopicLoad(TForm1* window) {
    TTopicLoaderHooks steps;
    steps.ReadAddress = [window] { return window->edt_directory_URL->text().toStdString(); };
    steps.ShowStarterPost = [window](const std::string& firstPost) {
        window->RenderPost(firstPost);
    };
    steps.PublishPosts = [window](const std::shared_ptr<TPostList>& posts) {
        window->PostList = posts;  // the worker's list itself: it keeps growing under the window
    };
    steps.StarterFound = [](const std::string& url, const std::string& name) {
        SetStarter(url, name);
    };
    AttachReading(window, steps);
    TLoadFollowerMaker storing;
    if (window->Library != nullptr) {
        window->Library->StopRefresh();
    }
    if (window->Library != nullptr &&
        window->Library->State() != TWindowLibrary::TState::Unavailable) {
        storing = StoringFollower(*window->Library,
                                  window->edt_directory_URL->text().trimmed().toStdString());
    }
    new TMyThread(window, std::move(steps),
                  window->Reading != nullptr ? window->Reading->waits : WindowLoadWaits(),
                  std::move(storing));
}

void TForm1::StartNetworkLoad() {
    StartTopicLoad(this);
}

void TForm1::edt_directory_URLKeyPress(QObject*, QChar& Key) {
    if (Key != QChar(kEnter)) {
        return;
    }
    if (NetworkFailed == 1) {
        Dialogs().showMessage(kNetworkFailedMessage.toString());
        return;
    }
    DoubleBuffered = true;
    PostIndex = -1;
    if (ReopenFromLibrary(edt_directory_URL->text())) {
        return;
    }
    StartTopicLoad(this);
}

void TForm1::btn1Click(QObject*) {
    if (NetworkFailed == 1) {
        Dialogs().showMessage(kNetworkFailedMessage.toString());
        return;
    }
    DoubleBuffered = true;
    StartTopicLoad(this);
}

void TForm1::RenderPost(const std::string& fragment) {
    lbl_LZName->setText(QString::fromStdString("[" + StarterName() + "] said : "));
    wb1->setSize(kViewWidth, kViewHeight);
    wb1->Navigate(QStringLiteral("about:blank"));
    if (THTMLDocument* document = wb1->Document()) {
        document->write(QStringLiteral("<html><body style=\"border:0px;overflow:auto;\"><div "
                                       "style=\"font-size:11px\">") +
                        FromUtf8(PostForView(fragment)) + QStringLiteral("</div></body></html>"));
        document->close();
    }
    wb1->Refresh();
    ReadingShown(this);
}

void TForm1::btn_rightClick(QObject*) {
    if (StoredListPending(this)) {
        return;
    }
    ++PostIndex;
    if (PostIndex >= PostList->Count()) {
        --PostIndex;
        ReadingEndReached(this);
        return;
    }
    RenderPost(PostList->At(PostIndex));
}

void TForm1::btn_leftClick(QObject*) {
    if (StoredListPending(this)) {
        return;
    }
    --PostIndex;
    if (PostIndex < 0) {
        ++PostIndex;
        return;
    }
    // A newer, shorter list may have been published under an index from the list before: step
    // back to the last post this list has rather than asking for one it does not hold.
    const int count = PostList->Count();
    if (PostIndex >= count) {
        PostIndex = count - 1;
        if (PostIndex < 0) {
            return;  // nothing to show: the index waits before the first post
        }
    }
    RenderPost(PostList->At(PostIndex));
}

void TForm1::edt_directory_URLKeyUp(QObject*, int Key, Qt::KeyboardModifiers) {
    if (Key == kKeyLeft) {
        btn_leftClick(btn_left);
    } else if (Key == kKeyRight) {
        btn_rightClick(btn_right);
    }
}
