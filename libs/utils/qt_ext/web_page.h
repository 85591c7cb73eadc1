#pragma once

#include <QUrl>

class QString;

namespace QtExt {

// The page of the web an address names: http or https with a host, as a user types it ("host/page"
// is taken as http). Anything else (a local file, a program, another scheme) gives an empty URL,
// so that an address from a file or a server never makes the desktop open something else.
QUrl webPageUrl(const QString& address);
// Opens the address's page in the desktop's browser; false, opening nothing, where it names no page.
bool openWebPage(const QString& address);

} // namespace QtExt
