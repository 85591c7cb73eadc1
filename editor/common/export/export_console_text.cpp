/*
 * Escapes first, so the added br tags stay real markup.
 */
#include "common/export/export_console_text.h"

namespace Ple {

QString richTextOf(const QString& text)
{
    return text.toHtmlEscaped().replace('\n', "<br>");
}

} // namespace Ple
