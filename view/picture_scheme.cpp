#include "view/picture_scheme.h"

#include <QBuffer>
#include <QByteArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace {

// Pictures fetched at once: a post with many pictures from a slow host shows them a few at a
// time, and one that stalls holds only its own place.
constexpr int kPictureFetchers = 4;

// Separates the run's secret, the topic and the picture's address; never left plain by the
// encoding below.
constexpr char kSeparator = ',';

// Every byte but letters, digits and "-._~" as %XX: the result survives the engine's and Qt's
// reading of the address unchanged, whatever the two addresses hold.
QByteArray Encode(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding();
}

// A secret of this run that every address the program writes carries: a post names no other.
// The page runs no script, so it cannot read the secret from the addresses it was given, and an
// address a post writes itself (a background in a style) is refused rather than fetched into
// whatever topic it claims.
const QByteArray& RunToken() {
    static const QByteArray token = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return bytes.toHex();
    }();
    return token;
}

}  // namespace

void RegisterPictureScheme() {
    QWebEngineUrlScheme scheme(kPictureScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl PictureSchemeAddress(const std::string& topic, const std::string& address) {
    return QUrl::fromEncoded(QByteArray(kPictureScheme) + ':' + RunToken() + kSeparator +
                             Encode(topic) + kSeparator + Encode(address));
}

std::optional<TPictureRequest> PictureSchemeRequest(const QUrl& url) {
    if (url.scheme() != QLatin1String(kPictureScheme)) {
        return std::nullopt;
    }
    const QByteArray path = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype first = path.indexOf(kSeparator);
    const qsizetype second = first < 0 ? -1 : path.indexOf(kSeparator, first + 1);
    if (second < 0 || path.indexOf(kSeparator, second + 1) >= 0 ||
        path.first(first) != RunToken()) {
        return std::nullopt;
    }
    TPictureRequest request;
    request.Topic =
        QByteArray::fromPercentEncoding(path.sliced(first + 1, second - first - 1)).toStdString();
    request.Address = QByteArray::fromPercentEncoding(path.sliced(second + 1)).toStdString();
    if (request.Address.empty()) {
        return std::nullopt;
    }
    return request;
}

TPictureSchemeHandler::TPictureSchemeHandler(TPictureFetcher fetcher, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), fetcher_(std::move(fetcher)) {
    pool_.setMaxThreadCount(kPictureFetchers);
}

TPictureSchemeHandler::~TPictureSchemeHandler() {
    if (fetcher_.Stop) {
        fetcher_.Stop();
    }
    pool_.waitForDone();
}

void TPictureSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const std::optional<TPictureRequest> request = PictureSchemeRequest(job->requestUrl());
    if (!request || job->requestMethod() != "GET" || !fetcher_.Fetch) {
        job->fail(request ? QWebEngineUrlRequestJob::RequestDenied
                          : QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // The job goes away when the engine no longer wants the picture (the post was replaced):
    // a fetch still waiting for its turn is then never made, and an answer finds nobody.
    QPointer<QWebEngineUrlRequestJob> guarded(job);
    auto unwanted = std::make_shared<std::atomic<bool>>(false);
    connect(job, &QObject::destroyed, this, [unwanted] { unwanted->store(true); });
    pool_.start([this, guarded, unwanted, request = *request, fetch = fetcher_.Fetch] {
        if (unwanted->load()) {
            return;
        }
        auto answer = std::make_shared<TPictureAnswer>();
        try {
            *answer = fetch(request.Topic, request.Address);
        } catch (const std::exception& e) {
            answer->Problem = e.what();  // a thread of the pool must not end with one
        }
        QMetaObject::invokeMethod(
            this,
            [guarded, answer] {
                if (guarded.isNull()) {
                    return;
                }
                if (!answer->Problem.empty() || answer->MediaType.empty()) {
                    guarded->fail(QWebEngineUrlRequestJob::RequestFailed);
                    return;
                }
                auto* body = new QBuffer(guarded.data());
                body->setData(QByteArray::fromStdString(answer->Bytes));
                guarded->reply(QByteArray::fromStdString(answer->MediaType), body);
            },
            Qt::QueuedConnection);
    });
}
