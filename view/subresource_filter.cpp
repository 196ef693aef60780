/*
 * Passes only data: and about: addresses, which stay in the process, and pictures through the
 * program's scheme; the interceptor blocks every other request of the view.
 */
#include "view/subresource_filter.h"

#include "view/picture_scheme.h"

bool AllowsViewRequest(QWebEngineUrlRequestInfo::ResourceType type, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about")) {
        return true;
    }
    return scheme == QLatin1String(kPictureScheme) &&
           type == QWebEngineUrlRequestInfo::ResourceTypeImage;
}

void TSubresourceFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!AllowsViewRequest(info.resourceType(), info.requestUrl())) {
        info.block(true);
    }
}
