#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

void openWebPage(const QString& address) {
    // Strict parsing: an address that is not a well-formed URL is not handed
    // to the browser in some repaired form.
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
