/*
 * Turns the links in a notice's rich text into actions, or back into ordinary words. One pattern
 * finds each link together with the breaks and separators before it, and replaceLinks copies the
 * text between matches and lets its caller decide what stands for each link. The spoken form is
 * then built from the split parts.
 */
#include "common/notifications/notice_actions.h"

#include "qt_ext/notice.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocumentFragment>

#include <functional>

namespace Ple {

namespace {

// A link with what leads up to it: spaces, line and paragraph breaks, "|" separators. Groups:
// 1 the lead, 2 to 4 the target as quoted or bare, 5 the link's text.
const QRegularExpression& linkPattern()
{
    // The link's text is matched lazily, so it ends at the first closing tag and two neighbouring
    // links stay two matches.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"re(((?:\s|&nbsp;|\||<br\s*/?>|<p>)*)<a\s[^>]*?href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>(.*?)</a\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString targetOf(const QRegularExpressionMatch& match)
{
    // A group that took no part in the match starts at -1. A target in single quotes, for example,
    // skips group 2 and is taken from group 3.
    for (int group : {2, 3, 4}) {
        if (match.capturedStart(group) >= 0) {
            return match.captured(group);
        }
    }
    return {};
}

// The text with each link, and what leads up to it, replaced by what `replace` makes of it.
QString replaceLinks(const QString& richText, const std::function<QString(const QRegularExpressionMatch&)>& replace)
{
    QString text;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(richText);
    while (it.hasNext()) {
        const QRegularExpressionMatch link = it.next();
        text += richText.mid(from, link.capturedStart(0) - from) + replace(link);
        from = link.capturedEnd(0);
    }
    return text + richText.mid(from);
}

} // namespace

NoticeParts splitActions(const QString& richText)
{
    NoticeParts parts;
    // If the last two words of "Ready | Update | Later" are links, the text becomes "Ready" and
    // the actions are "Update" and "Later".
    parts.text = replaceLinks(richText, [&parts](const QRegularExpressionMatch& link) {
        parts.actions.push_back(
            {targetOf(link), QTextDocumentFragment::fromHtml(link.captured(5)).toPlainText().simplified()});
        return QString();
    });
    return parts;
}

QString withoutLinks(const QString& richText)
{
    // The match includes the lead, so it is put back to keep the words apart.
    return replaceLinks(richText,
                        [](const QRegularExpressionMatch& link) { return link.captured(1) + link.captured(5); });
}

QKeySequence historyKey()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M);
}

QString spokenNotice(const NoticeParts& parts)
{
    QString spoken = QtExt::plainTextOf(parts.text);
    if (parts.actions.empty()) {
        return spoken;
    }
    QStringList labels;
    for (const NoticeAction& action : parts.actions) {
        labels << action.label;
    }
    // One arg call fills both places, so a label that itself contains %2 is left as it is.
    return spoken + QLatin1Char('\n')
           + QCoreApplication::translate("Ple::Notifier", "Actions: %1; %2 opens the notifications.")
                 .arg(labels.join(QStringLiteral(", ")), historyKey().toString(QKeySequence::NativeText));
}

} // namespace Ple
