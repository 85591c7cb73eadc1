/*
 * Turns a serialized stream into marked Base64 text and back, checking the size that the
 * compressed data claims before anything is uncompressed.
 */
#include "common/resource_window/emitter_clipboard.h"

#include <QLatin1String>

namespace Ple::Sw::EmitterClipboard {

namespace {

// The parts of the markers that a reader looks for.
constexpr char BeginKey[] = "BEGIN CORVANE EMITTERS -----------";
constexpr char EndKey[] = "------------- END CORVANE EMITTERS";
// qCompress puts the uncompressed size in front, big-endian.
constexpr int SizeHeader = 4;

// The caller must pass at least SizeHeader bytes. The bytes 00 00 01 02 give 1 * 256 + 2 = 258.
uint32_t claimedSize(const QByteArray& compressed)
{
    uint32_t size = 0;
    for (int i = 0; i < SizeHeader; ++i) {
        size = (size << 8) | static_cast<uint8_t>(compressed[i]);
    }
    return size;
}

} // namespace

QString textOf(const std::vector<uint8_t>& stream)
{
    const QByteArray compressed =
        qCompress(reinterpret_cast<const uchar*>(stream.data()), static_cast<qsizetype>(stream.size()));
    QString payload = QString::fromLatin1(compressed.toBase64());
    // The step is one more than LineLength because each inserted break shifts the rest by one. A
    // payload of 100 characters gets breaks at 49 and 99, which leaves lines of 49, 49 and 2.
    for (qsizetype at = LineLength; at < payload.size(); at += LineLength + 1) {
        payload.insert(at, QLatin1Char('\n'));
    }
    return QLatin1String(BeginMarker) + QLatin1Char('\n') + payload + QLatin1Char('\n') + QLatin1String(EndMarker);
}

boost::optional<QByteArray> streamOf(const QString& text)
{
    const qsizetype begin = text.indexOf(QLatin1String(BeginKey));
    if (begin < 0) {
        return boost::none;
    }
    const qsizetype payloadStart = begin + qsizetype(sizeof(BeginKey) - 1);
    const qsizetype end = text.indexOf(QLatin1String(EndKey), payloadStart);
    if (end < 0) {
        return boost::none;
    }
    QString payload = text.mid(payloadStart, end - payloadStart);
    payload.remove(QLatin1Char('\n'));
    const QByteArray compressed = QByteArray::fromBase64(payload.toUtf8());
    // The length test must stay first, since claimedSize reads four bytes unchecked. The limit
    // then keeps qUncompress from reserving memory for a huge claimed size.
    if (compressed.size() <= SizeHeader || claimedSize(compressed) > MaxStreamSize) {
        return boost::none;
    }
    QByteArray stream = qUncompress(compressed);
    if (stream.isEmpty()) {
        return boost::none;
    }
    return stream;
}

} // namespace Ple::Sw::EmitterClipboard
