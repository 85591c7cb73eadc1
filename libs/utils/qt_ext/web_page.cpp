#include "qt_ext/web_page.h"

#include <QDesktopServices>
#include <QString>

namespace QtExt {

QUrl webPageUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // fromUserInput turns "host/page" into http; a path becomes a file URL, rejected below.
    const QUrl url = QUrl::fromUserInput(trimmed);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        return {};
    }
    return url;
}

bool openWebPage(const QString& address)
{
    const QUrl url = webPageUrl(address);
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

} // namespace QtExt
