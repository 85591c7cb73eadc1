/*
 * Registers an object as the handler of the given URL schemes, appends each address it receives to
 * a list, and unregisters those schemes when destroyed.
 */
#include "qt_ext/testing/url_recorder.h"

#include <QDesktopServices>

namespace QtExtTesting {

UrlRecorder::UrlRecorder(const QStringList& schemes)
    : schemes_(schemes)
{
    for (const QString& scheme : schemes_) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
}

UrlRecorder::~UrlRecorder()
{
    for (const QString& scheme : schemes_) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void UrlRecorder::open(const QUrl& url)
{
    opened.append(url);
}

} // namespace QtExtTesting

#include "moc_url_recorder.cpp"
