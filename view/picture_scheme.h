#pragma once
// The pictures of a shown post come through an address scheme of the program's own: the view
// itself asks no host for anything. Every <img src> of a web address is written into the page as
// a "tovalin-picture:" address that carries the topic it is shown in and the picture's own
// address; the handler of that scheme hands each request to a fetcher on a thread of its own
// (the program's client and library, see library/picture_keeper.h) and answers the engine with
// the bytes and the type the fetcher took from them. A request it cannot answer fails, and the
// post shows the picture's alt text.

#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>
#include <string>

class QWebEngineUrlRequestJob;

inline constexpr char kPictureScheme[] = "tovalin-picture";

// Makes the scheme known to the engine. Call once, before the application object is made
// (PrepareWebViewProcess does).
void RegisterPictureScheme();

// The scheme's address of the picture at `address` shown in `topic`, and back. Only an address
// this run of the program wrote reads back: it carries a secret of the run.
QUrl PictureSchemeAddress(const std::string& topic, const std::string& address);
struct TPictureRequest {
    std::string Topic;
    std::string Address;
};
std::optional<TPictureRequest> PictureSchemeRequest(const QUrl& url);

struct TPictureAnswer {
    std::string Bytes;
    std::string MediaType;
    std::string Problem;  // why there is no picture; empty when there is one
};

// What the program hands the view to get its pictures with.
struct TPictureFetcher {
    // Runs on a fetcher thread, several at once, and may block for the whole wait of a fetch.
    std::function<TPictureAnswer(const std::string& topic, const std::string& address)> Fetch;
    // Called once from the view's thread when the view goes: the fetches under way end at once.
    std::function<void()> Stop;
};

// Answers the engine's requests of the scheme, each fetched off the view's thread.
class TPictureSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    TPictureSchemeHandler(TPictureFetcher fetcher, QObject* parent);
    // Stops the fetcher and waits for the fetcher threads, which then end at once.
    ~TPictureSchemeHandler() override;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    TPictureFetcher fetcher_;
    QThreadPool pool_;
};
