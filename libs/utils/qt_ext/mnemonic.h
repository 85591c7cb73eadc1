#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace QtExt {

// The mnemonics of Qt's texts: '&' marks the letter that Alt (in a menu bar, beside a label or a
// button) or the letter alone (in an open menu) reaches; "&&" is a '&' shown.

// The letter the text marks, in lower case; a null character when it marks none.
QChar mnemonicOf(const QString& text);

// The text as shown: the mark dropped, "&&" a single '&'.
QString shownText(const QString& text);

// The text that shows as it is, marking nothing: each '&' doubled.
QString markingNothing(const QString& text);

// The texts, each that marks no letter given a mark on its first letter or digit that no other
// marks (those marked already kept), in order; one without a free letter stays as it is.
QStringList withMnemonics(const QStringList& texts);

} // namespace QtExt
