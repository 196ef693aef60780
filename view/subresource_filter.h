#pragma once
// What the HTML view may fetch while it shows a post: nothing from any host. Posts are untrusted
// markup, and of all the things a page can ask the network for, only pictures are a post's
// content; they come through the program's own scheme (picture_scheme.h), fetched with the
// program's client. Stylesheets and their imports, web fonts, video and audio, prefetches, icons,
// frames, plugin data and pings would only tell a remote host that the post is being read (or load
// code and layout the reader never asked for), and a web address the page still names (a
// background in a style, a picture the rewriting did not reach) would be the engine's own request:
// all are refused before a request is made. The written page itself and inline data addresses
// never leave the process and pass.

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

// True when the view may make this request: pictures through the program's scheme, and anything
// that stays in the process (data: and about: addresses).
bool AllowsViewRequest(QWebEngineUrlRequestInfo::ResourceType type, const QUrl& url);

// Blocks every request of the page it is installed on that AllowsViewRequest refuses.
class TSubresourceFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
