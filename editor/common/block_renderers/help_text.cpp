/*
 * Keeps one documentation address for the whole program and builds translated help texts from it;
 * a changed address affects only texts built afterwards.
 */
#include "common/block_renderers/help_text.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

QString& base()
{
    static QString value = QStringLiteral("https://corvane.example.com");
    return value;
}

} // namespace

QString documentationBase()
{
    return base();
}

void setDocumentationBase(const QString& value)
{
    QString trimmed = value;
    // Page links add their own leading slash, so "host//" is stored as "host" and page 182 becomes
    // "host/en/docs/182".
    while (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    base() = trimmed;
}

QString helpText(const char* text, std::optional<int> page)
{
    const QString translated = QCoreApplication::translate("Ple::BlockRenderer", text);
    if (!page) {
        return translated;
    }
    return translated + QStringLiteral("<p><a href=\"") + base() + QStringLiteral("/en/docs/") + QString::number(*page)
           + QStringLiteral("\">") + QCoreApplication::translate("Ple::BlockRenderer", "Read more...")
           + QStringLiteral("</a>");
}

} // namespace Ple::Br
