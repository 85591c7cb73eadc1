#pragma once

#include <QString>

namespace Ple::Br {

// The address under which the "Read more..." links of the block help texts lead to the
// documentation pages "/en/docs/<page>".
QString documentationBase();
void setDocumentationBase(const QString& base);

// The translated help text of a block kind (context "Ple::BlockRenderer"), then a paragraph with
// the "Read more..." link to its documentation page.
QString helpText(const char* text, int page);

} // namespace Ple::Br
