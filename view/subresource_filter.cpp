#include "view/subresource_filter.h"

bool AllowsViewRequest(QWebEngineUrlRequestInfo::ResourceType type, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about")) {
        return true;
    }
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    return web && type == QWebEngineUrlRequestInfo::ResourceTypeImage;
}

void TSubresourceFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!AllowsViewRequest(info.resourceType(), info.requestUrl())) {
        info.block(true);
    }
}
