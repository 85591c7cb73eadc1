#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace QtExtTesting {

// Takes the desktop's opening of addresses of the schemes named while it lives and keeps them in
// order, in place of a browser or a file manager. Give it to QDesktopServices::setUrlHandler by
// its slot "open" for other schemes.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(const QStringList& schemes = {});
    ~UrlRecorder() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url);

private:
    QStringList schemes_;
};

} // namespace QtExtTesting
