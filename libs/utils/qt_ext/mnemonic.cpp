/*
 * Reads and writes the '&' marks of mnemonics in label texts, where a doubled '&' stands for one
 * that is shown. withMnemonics gives each unmarked text its first letter or digit still free,
 * ignoring case.
 */
#include "qt_ext/mnemonic.h"

#include <QSet>

namespace QtExt {

namespace {

constexpr QChar Mark = QLatin1Char('&');

// Where the text marks its mnemonic (the place of the '&'), or -1.
qsizetype markAt(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != Mark) {
            continue;
        }
        if (text[i + 1] != Mark) {
            return i;
        }
        // Steps over both halves of a doubled '&', so in "a&&&b" the mark found is the third '&',
        // at 3.
        ++i;
    }
    return -1;
}

} // namespace

QChar mnemonicOf(const QString& text)
{
    const qsizetype at = markAt(text);
    return at < 0 ? QChar() : text[at + 1].toLower();
}

QString shownText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark shows the character after it; a '&' that ends the text shows as itself.
        if (text[i] == Mark && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

QString markingNothing(const QString& text)
{
    return QString(text).replace(Mark, QStringLiteral("&&"));
}

QStringList withMnemonics(const QStringList& texts)
{
    QSet<QChar> used;
    // Marks from the whole list are reserved first, so no text takes a letter that a later one
    // already marks.
    for (const QString& text : texts) {
        if (const QChar marked = mnemonicOf(text); !marked.isNull()) {
            used.insert(marked);
        }
    }
    QStringList marked = texts;
    for (QString& text : marked) {
        if (!mnemonicOf(text).isNull()) {
            continue;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == Mark) {
                ++i; // a '&' shown
                continue;
            }
            const QChar c = text[i].toLower();
            // "Save", "Sort" and "&Undo" become "&Save", "S&ort" and "&Undo". A text with no free
            // character stays unmarked.
            if (c.isLetterOrNumber() && !used.contains(c)) {
                used.insert(c);
                text.insert(i, Mark);
                break;
            }
        }
    }
    return marked;
}

} // namespace QtExt
