/*
 * Teaches GoogleTest to print Qt strings, string lists and optional strings as readable text when
 * a comparison fails; the optional's overload stands in namespace boost, where argument-dependent
 * lookup finds it.
 */
#pragma once

// Qt values in test messages.

#include <boost/optional.hpp>

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *out << (i ? ", \"" : "\"") << lines[i].toStdString() << '"';
    }
    *out << ']';
}

namespace boost {

inline void PrintTo(const optional<QString>& text, std::ostream* out)
{
    if (text) {
        ::PrintTo(*text, out);
    } else {
        *out << "none";
    }
}

} // namespace boost
