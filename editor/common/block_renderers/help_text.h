#pragma once

#include <QString>

#include <optional>

namespace Ple::Br {

// The address under which the "Read more..." links of the block help texts lead to the
// documentation pages "/en/docs/<page>".
QString documentationBase();
void setDocumentationBase(const QString& base);

// The translated help text of a block kind (context "Ple::BlockRenderer"), then, for a kind with a
// documentation page, a paragraph with the "Read more..." link to it.
QString helpText(const char* text, std::optional<int> page);

} // namespace Ple::Br
