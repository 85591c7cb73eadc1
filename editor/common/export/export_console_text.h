#pragma once

#include <QString>

namespace Ple {

// Plain text as rich text: markup characters escaped, line breaks kept.
QString richTextOf(const QString& text);

} // namespace Ple
