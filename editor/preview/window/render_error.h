#pragma once

#include <boost/optional/optional.hpp>

#include <QString>

#include <string>

namespace Ple::Preview {

// What an error notification of a renderer shows, and what its link writes to a file.
struct RenderErrorText {
    // HTML: the escaped message, shortened, with its link when there is more to read.
    QString shown;
    std::string fileText;
    bool hasLink = false;
};

// Bytes of an error message shown before the rest goes to the file.
constexpr size_t RenderErrorShownBytes = 300;

// A compiler's output followed by the shader ("#version ..."): the output and an "Open shader"
// link to the shader; a long text: its beginning and a "Read more" link to all of it; a short
// one: all of it. Cuts fall on UTF-8 character boundaries.
RenderErrorText renderErrorText(const std::string& what);

// Writes the text into a new file "gpu33-error-" + six random hexadecimal digits + ".txt" in
// the temporary folder, never over an existing file; its path, none when it could not be written
// (logged).
boost::optional<QString> writeRenderErrorFile(const std::string& text);

// Opens the file with the desktop's application for it.
void openRenderErrorFile(const QString& path);

} // namespace Ple::Preview
