#include "view/web_browser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <QWebEngineScript>
#include <cmath>
#include <utility>

#include "markup/post_bound.h"
#include "view/document_swap.h"
#include "view/markup_guard.h"
#include "view/navigation_policy.h"
#include "view/page_bound.h"
#include "view/subresource_filter.h"

namespace {

// The dark page's ground, shown before a page's own colours are in place too.
const QColor kDarkGround(0x1f, 0x20, 0x23);
// A post asks for at most this many pictures; the rest show their alt text. A long photo report
// has a few dozen, and each picture is a request the program makes for the reader.
constexpr int kMaxPicturesPerPost = 500;
// Each message to the engine carries at most this much of a page (see document_swap.h).
constexpr qsizetype kScriptChunkChars = qsizetype{256} << 10;

// The one page the view ever loads: the empty page, which grants no origin and no file access,
// so relative references in a post resolve to nothing. Written pages replace its document.
QUrl BlankPage() {
    return QUrl(QStringLiteral("about:blank"));
}

TNavigationKind KindOf(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return TNavigationKind::LinkClicked;
        case QWebEnginePage::NavigationTypeTyped:  // loads the program asked for itself
            return TNavigationKind::Own;
        default:
            return TNavigationKind::Other;
    }
}

}  // namespace

// Holds the markup written since the last Navigate, up to the bound; close() puts it on screen.
class TWebBrowser::WrittenPage : public THTMLDocument {
  public:
    explicit WrittenPage(TWebBrowser* owner) : owner_(owner) {}
    void write(const QString& markup) override {
        if (cut_) {
            return;
        }
        qsizetype bytes = 0;
        const qsizetype chars = CharsWithinUtf8Bytes(markup, kMaxPageBytes - bytes_, bytes);
        bytes_ += bytes;
        if (chars < markup.size()) {
            cut_ = true;
            pending_ += QStringView(markup).first(chars);
            return;
        }
        pending_ += markup;
    }
    void close() override {
        owner_->showMarkup(pending_, cut_);
        pending_.clear();
        bytes_ = 0;
        cut_ = false;
    }

  private:
    TWebBrowser* owner_;
    QString pending_;
    qsizetype bytes_ = 0;  // pending_'s size in UTF-8
    bool cut_ = false;     // the page went past the bound: the rest was dropped
};

namespace {

// A link that asks for a new window ("_blank") is first given a page of its own: this one takes
// the link's navigation, treats it like any other clicked link and goes away.
class LinkCatcher : public QWebEnginePage {
  public:
    LinkCatcher(std::function<void(const QUrl&)>* open, QObject* parent)
        : QWebEnginePage(parent), open_(open) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (*open_ && IsOpenableLink(url)) {
            (*open_)(url);
        }
        deleteLater();
        return false;
    }

  private:
    std::function<void(const QUrl&)>* open_;
};

}  // namespace

// Decides every navigation of the shown page (see navigation_policy.h).
class TWebBrowser::Page : public QWebEnginePage {
  public:
    Page(TWebBrowser* owner, QObject* parent) : QWebEnginePage(parent), owner_(owner) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        switch (DecideNavigation(url, KindOf(type), isMainFrame)) {
            case TNavigationVerdict::Allow:
                return true;
            case TNavigationVerdict::OpenLink:
                if (owner_->OnOpenLink) {
                    owner_->OnOpenLink(url);
                }
                return false;
            case TNavigationVerdict::Refuse:
                break;
        }
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new LinkCatcher(&owner_->OnOpenLink, this);
    }

  private:
    TWebBrowser* owner_;
};

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWidget(parent), styleScript_(AdoptStyleScript(ReadingStyleSheet(style_))) {
    OnOpenLink = [](const QUrl& address) { (void)QDesktopServices::openUrl(address); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    startEngine_.setSingleShot(true);
    startEngine_.setInterval(0);
    connect(&startEngine_, &QTimer::timeout, this, [this] {
        ensureView();
        loadBlank();
    });
}

void TWebBrowser::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Starting the engine takes a good part of a second: the window is painted without it first,
    // and the engine and its empty page come right after. (The software renderer draws into the
    // window's own kind of surface, so adding the view later does not make a new system window.)
    if (view_ == nullptr && !viewScheduled_) {
        viewScheduled_ = true;
        startEngine_.start();
    }
}

QWebEngineView* TWebBrowser::engineView() {
    ensureView();
    return view_;
}

void TWebBrowser::ensureView() {
    if (view_ != nullptr) {
        return;
    }
    view_ = new QWebEngineView(this);
    page_ = new Page(this, view_);
    // Made after the page, so freed after it: nothing goes to the network but the program's
    // picture requests, which its own client makes.
    page_->setUrlRequestInterceptor(new TSubresourceFilter(this));
    installPictureHandler();
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Showing a post must not pull the keyboard away from the address box (arrow-key stepping).
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    applyTextFloor();
    view_->setPage(page_);
    page_->setBackgroundColor(style_.dark ? kDarkGround : QColor(Qt::white));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(view_);
    view_->show();

    // Written pages need the empty page in place; anything that starts another load (or a
    // renderer that died) means it has to be loaded again first.
    connect(page_, &QWebEnginePage::loadStarted, this, [this] { blankReady_ = false; });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        blankLoading_ = false;
        blankReady_ = ok && page_->url() == BlankPage();
        if (zoom_ > 0) {
            page_->setZoomFactor(zoom_);  // the engine resets the zoom when a page loads
        }
        applyTextFloor();
        watchClicks();
        if (blankReady_) {
            applyStyle();
        }
        if (blankReady_ && waiting_) {
            const QString markup = std::move(*waiting_);
            waiting_.reset();
            swapDocument(markup, waitingCut_);
        }
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        blankReady_ = false;
        blankLoading_ = false;
    });
    if (zoom_ > 0) {
        page_->setZoomFactor(zoom_);
    }
}

TWebBrowser::~TWebBrowser() {
    if (pictureHandler_ != nullptr && page_ != nullptr) {
        page_->profile()->removeUrlSchemeHandler(pictureHandler_.get());
    }
    pictureHandler_.reset();  // stops the fetches under way and waits for its threads
}

void TWebBrowser::setPictureFetcher(TPictureFetcher fetcher) {
    if (pictureHandler_ != nullptr && page_ != nullptr) {
        page_->profile()->removeUrlSchemeHandler(pictureHandler_.get());
    }
    pictureHandler_.reset();
    pictureFetcher_ = std::move(fetcher);
    if (page_ != nullptr) {
        installPictureHandler();
    }
}

void TWebBrowser::installPictureHandler() {
    if (!pictureFetcher_ || pictureHandler_ != nullptr) {
        return;
    }
    pictureHandler_ = std::make_unique<TPictureSchemeHandler>(*pictureFetcher_, nullptr);
    page_->profile()->installUrlSchemeHandler(kPictureScheme, pictureHandler_.get());
}

void TWebBrowser::setPictureTopic(const QString& topicAddress) {
    pictureTopic_ = topicAddress;
}

std::string TWebBrowser::PictureSource(std::string_view src) const {
    // Blanks around an address are no part of it, as a browser reads it.
    const QString written =
        QString::fromUtf8(src.data(), static_cast<qsizetype>(src.size())).trimmed();
    const QUrl base(pictureTopic_, QUrl::StrictMode);
    const QUrl url =
        base.isValid() && !base.isRelative() ? base.resolved(QUrl(written)) : QUrl(written);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data")) {
        return std::string(src);  // the picture is in the page: nothing to fetch
    }
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};  // fetched from nowhere
    }
    return PictureSchemeAddress(pictureTopic_.toStdString(),
                                url.toString(QUrl::FullyEncoded).toStdString())
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

void TWebBrowser::setSize(int width, int height) {
    resize(width, height);
}

void TWebBrowser::Navigate(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        throw EOleError("Invalid address: " + address.toStdString());
    }
    if (DecideNavigation(url, TNavigationKind::Own, true) != TNavigationVerdict::Allow) {
        throw EOleError("The HTML view only shows pages written into it");
    }
    ensureView();
    document_ = std::make_unique<WrittenPage>(this);
    // The empty page stays loaded between posts: resetting it means only that the next written
    // page replaces whatever is shown. It is loaded when it is not there yet.
    waiting_.reset();
    loadBlank();
}

void TWebBrowser::loadBlank() {
    if (!blankReady_ && !blankLoading_) {
        blankLoading_ = true;
        page_->setUrl(BlankPage());
    }
}

THTMLDocument* TWebBrowser::Document() {
    return document_.get();
}

void TWebBrowser::Refresh() {
    if (view_ != nullptr) {
        view_->update();
    }
}

void TWebBrowser::setZoom(double factor) {
    zoom_ = factor;
    if (page_ != nullptr) {
        page_->setZoomFactor(factor);
        applyTextFloor();
    }
}

double TWebBrowser::zoom() const {
    if (page_ != nullptr) {
        return page_->zoomFactor();
    }
    return zoom_ > 0 ? zoom_ : 1.0;
}

void TWebBrowser::setMinimumTextPixels(int pixels) {
    minimumTextPixels_ = pixels;
    if (page_ != nullptr) {
        applyTextFloor();
    }
}

void TWebBrowser::applyTextFloor() {
    if (minimumTextPixels_ <= 0) {
        return;
    }
    // The engine holds text to its minimum in the page's own pixels, before the zoom: below a
    // zoom of 1 the floor on screen would sink with it. So the minimum follows the zoom, and
    // the letters stay at the floor on screen at every zoom (the line spacing follows them, see
    // reading_style.cpp).
    const double zoom = zoom_ > 0 ? zoom_ : 1.0;
    const int pixels = static_cast<int>(std::ceil(minimumTextPixels_ / zoom));
    page_->settings()->setFontSize(QWebEngineSettings::MinimumFontSize, pixels);
}

void TWebBrowser::showMarkup(const QString& markup, bool cut) {
    int fromTheWeb = 0;
    QString page = DisarmActiveMarkup(markup, [this, &fromTheWeb](std::string_view src) {
        std::string address = PictureSource(src);
        if (address.rfind(kPictureScheme, 0) != 0) {
            return address;  // in the page, or nowhere
        }
        return ++fromTheWeb > kMaxPicturesPerPost ? std::string() : address;
    });
    if (!blankReady_) {
        waiting_ = std::move(page);  // shown once the empty page is in place
        waitingCut_ = cut;
        return;
    }
    swapDocument(page, cut);
}

void TWebBrowser::swapDocument(const QString& markup, bool cut) {
    const QString note = cut ? CutPageNote() : QString();
    QStringList scripts = DocumentSwapScripts(markup, kScriptChunkChars, note);
    scripts.last() += styleScript_;  // the same round trip: the page never shows unstyled
    for (const QString& script : scripts) {
        page_->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    }
}

void TWebBrowser::setReadingStyle(const TReadingStyle& style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    styleScript_ = AdoptStyleScript(ReadingStyleSheet(style_));
    if (page_ != nullptr) {
        page_->setBackgroundColor(style_.dark ? kDarkGround : QColor(Qt::white));
        if (blankReady_) {
            applyStyle();
        }
    }
}

void TWebBrowser::applyStyle() {
    page_->runJavaScript(styleScript_, QWebEngineScript::ApplicationWorld);
}

void TWebBrowser::watchClicks() {
    QWidget* input = view_->focusProxy();
    if (input != nullptr && input != clickTarget_) {
        clickTarget_ = input;
        input->installEventFilter(this);
    }
}

bool TWebBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == clickTarget_ && (event->type() == QEvent::MouseButtonPress ||
                                    event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress) {
            pressedAt_ = at;
        } else if (mouse->button() == Qt::LeftButton &&
                   (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            openPictureAt(at);
        }
    }
    return QWidget::eventFilter(watched, event);  // the engine still gets every event
}

void TWebBrowser::openPictureAt(QPoint position) {
    // A picture inside a link is the link's business (the navigation policy hands it on).
    const double zoom = page_->zoomFactor() > 0 ? page_->zoomFactor() : 1.0;
    const QString probe = QStringLiteral(
                              "(function () {"
                              "  var e = document.elementFromPoint(%1, %2);"
                              "  if (!e || e.tagName !== 'IMG' || e.closest('a')) return '';"
                              "  return e.currentSrc || e.src || '';"
                              "})()")
                              .arg(position.x() / zoom)
                              .arg(position.y() / zoom);
    QPointer<TWebBrowser> self(this);
    page_->runJavaScript(probe, QWebEngineScript::ApplicationWorld, [self](const QVariant& src) {
        // Shown through the program's scheme: the browser gets the picture's own address.
        QUrl address(src.toString(), QUrl::StrictMode);
        if (const std::optional<TPictureRequest> picture = PictureSchemeRequest(address)) {
            address = QUrl(QString::fromStdString(picture->Address), QUrl::StrictMode);
        }
        if (self != nullptr && self->OnOpenLink && IsOpenableLink(address)) {
            self->OnOpenLink(address);
        }
    });
}
