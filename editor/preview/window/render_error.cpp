/*
 * Turns the text of a renderer's error into what a notification shows and what its link leads to.
 * renderErrorText splits the message into a short escaped HTML part and the raw text meant for a
 * file; that text suits writeRenderErrorFile, and the path it returns suits openRenderErrorFile.
 * The functions share no state, so building the notification touches no disk.
 */
#include "preview/window/render_error.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace Ple::Preview {

namespace {

constexpr const char* ShaderMarker = "#version";
// Names tried before giving up on a folder full of error files.
constexpr int MaxNameAttempts = 64;

// The largest length within limit that does not split a UTF-8 sequence.
size_t utf8Cut(const std::string& text, size_t limit)
{
    // A byte of the form 10xxxxxx continues a character, so the cut steps back to the byte that
    // starts it: for the bytes 61 C3 A9 and limit 2, the byte at 2 is A9 and the cut becomes 1. A
    // cut at the very end is left alone, which also keeps the read in range.
    size_t cut = std::min(limit, text.size());
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    return cut;
}

QString escaped(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped();
}

} // namespace

RenderErrorText renderErrorText(const std::string& what)
{
    RenderErrorText result;
    const size_t marker = what.size() >= 8 ? what.find(ShaderMarker) : std::string::npos;
    if (marker != std::string::npos) {
        const std::string head = what.substr(0, utf8Cut(what, std::min(marker, RenderErrorShownBytes)));
        // Escaping comes before the line breaks are put in; the other way round the tags would be
        // escaped too and show as text.
        QString shown = escaped(head).trimmed();
        shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        result.shown = shown + QStringLiteral("<p><a href=\"ref\">Open shader</a>");
        result.fileText = what.substr(marker);
        result.hasLink = true;
    } else if (what.size() <= RenderErrorShownBytes) {
        result.shown = escaped(what);
        result.fileText = what;
    } else {
        result.shown = escaped(what.substr(0, utf8Cut(what, RenderErrorShownBytes))) +
                       QStringLiteral("...<p><a href=\"ref\">Read more</a>");
        result.fileText = what;
        result.hasLink = true;
    }
    return result;
}

boost::optional<QString> writeRenderErrorFile(const std::string& text)
{
    // A temporary folder that is not there is no folder: Qt names none, which is the working one.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qDebug() << "[Layout2Wnd] no temporary folder for an error file";
        return boost::none;
    }
    const QDir dir(folder);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        // The bound is exclusive, so the number is at most ffffff and fits six digits; smaller
        // ones are padded, 255 giving 0000ff.
        const QString name =
            QStringLiteral("gpu33-error-%1.txt").arg(random->bounded(0x1000000u), 6, 16, QLatin1Char('0'));
        QFile file(dir.filePath(name));
        // NewOnly makes open fail on an existing file, so checking and creating are one step. Only
        // a taken name is worth another try; other failures would meet the next name too.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists()) {
                continue;
            }
            qDebug() << "[Layout2Wnd] cannot create" << file.fileName() << ":" << file.errorString();
            return boost::none;
        }
        const auto size = static_cast<qint64>(text.size());
        // QFile buffers writes, so a full disk may show only at the flush. A partial file is
        // removed.
        if (file.write(text.data(), size) != size || !file.flush()) {
            qDebug() << "[Layout2Wnd] cannot write" << file.fileName() << ":" << file.errorString();
            file.close();
            file.remove();
            return boost::none;
        }
        file.close();
        return file.fileName();
    }
    qDebug() << "[Layout2Wnd] no free error file name in" << dir.path();
    return boost::none;
}

void openRenderErrorFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace Ple::Preview
