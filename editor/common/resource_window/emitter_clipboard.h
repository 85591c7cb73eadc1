#pragma once

#include <boost/optional/optional.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The text in which copied emitters travel through the clipboard.
namespace Ple::Sw::EmitterClipboard {

inline constexpr char BeginMarker[] = "------------- BEGIN CORVANE EMITTERS -----------";
inline constexpr char EndMarker[] = "------------- END CORVANE EMITTERS -------------";
// The payload's Base64 text runs in lines of this many characters.
inline constexpr int LineLength = 49;
// A payload that claims to uncompress to more than this is refused unread.
inline constexpr uint32_t MaxStreamSize = 256u << 20;

// The serializer stream of copied emitters as clipboard text: the begin marker line, the stream
// compressed (qCompress) in Base64 lines, the end marker without a line break after it.
QString textOf(const std::vector<uint8_t>& stream);
// The stream that a clipboard text carries; none when a marker is missing or the payload does not
// uncompress. Line breaks of any kind and other characters outside Base64 are skipped.
boost::optional<QByteArray> streamOf(const QString& text);

} // namespace Ple::Sw::EmitterClipboard
