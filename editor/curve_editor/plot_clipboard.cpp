/*
 * Turns a run of curve keys into clipboard text and back. Writing goes from keys to a binary
 * stream, then through qCompress and Base64 to short lines between two markers. Reading undoes
 * these steps in reverse order and stops at the first that fails, with an error code that tells
 * which one it was. The reader asks for fields by position and passes no names, so plotKeysToBytes
 * and readPlotKeysFromBytes have to change together.
 */
#include "curve_editor/plot_clipboard.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "utils/curves/plot.h"

#include <QByteArray>
#include <QObject>

#include <cmath>

// The reader searches for both marker strings exactly, case included, so changing them makes text
// that was copied earlier unreadable (NoMarkers).
const char* const PlotKeysBeginMarker = "------------- BEGIN PLOT KEYS -----------";
const char* const PlotKeysEndMarker = "------------- END PLOT KEYS -------------";

namespace {

constexpr qsizetype Base64LineLength = 49;
// zlib cannot expand data by more than about 1032 times; a larger claimed size is a lie.
constexpr qsizetype MaxZlibRatio = 1100;

bool isKnownKeyType(int type)
{
    return type == PlotKeySmooth::TypeCode || type == PlotKeyCorner::TypeCode || type == PlotKeyBroken::TypeCode;
}

// Writer and reader both ask this to choose between one value field and two. It is part of the
// record layout: a different answer for a type would shift the fields that follow.
bool hasOneValue(int type)
{
    return type == PlotKeySmooth::TypeCode || type == PlotKeyCorner::TypeCode;
}

// Thrown for a field that was read but is not acceptable. readPlotKeysFromBytes catches it beside
// Sl::Exception, and both become PlotClipboardError::Parse.
struct ParseFailure {};

// The order check on key times relies on this: a NaN time compares false with "<" and would
// otherwise pass as being in order.
float readFiniteFloat(Sl::Loader& loader)
{
    float value = 0.0f;
    loader.readFloat(&value);
    if (!std::isfinite(value)) {
        throw ParseFailure{};
    }
    return value;
}

} // namespace

// Layout: the count, then for each key its type, time and values, followed from the second key on
// by the segment that leads to it. Keys 2..4 give a count of 3 and segments 2 and 3.
std::vector<uint8_t> plotKeysToBytes(const Plot& plot, size_t first, size_t last)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32("num_keys", static_cast<uint32_t>(last - first + 1));
    // Times are stored relative to the first key, so keys at 2.0 and 2.5 are written as 0 and 0.5
    // and can be placed at another time later.
    const float t0 = plot.key(first).time();
    for (size_t i = first; i <= last; ++i) {
        const PlotKey& key = plot.key(i);
        saver.writeUInt8("type", static_cast<uint8_t>(key.type()));
        saver.writeFloat("time", key.time() - t0);
        if (hasOneValue(key.type())) {
            saver.writeFloat("value", key.inValue());
        } else {
            saver.writeFloat("in_value", key.inValue());
            saver.writeFloat("out_value", key.outValue());
        }
        // Segment i - 1 joins key i - 1 to key i. The segments before the first and after the last
        // copied key lead out of the range and are left out.
        if (i > first) {
            const PlotSegment& segment = plot.segment(i - 1);
            saver.writeUInt8("seg_type", static_cast<uint8_t>(segment.type));
            if (segment.type == PlotSegment::Bezier) {
                saver.writeFloat("in_x", segment.inCtrl.x);
                saver.writeFloat("in_y", segment.inCtrl.y);
                saver.writeFloat("in_length", segment.inLength);
                saver.writeFloat("out_x", segment.outCtrl.x);
                saver.writeFloat("out_y", segment.outCtrl.y);
                saver.writeFloat("out_length", segment.outLength);
            }
        }
    }
    return saver.bytes();
}

QString wrapClipboardBase64(QString base64)
{
    if (base64.size() > Base64LineLength) {
        // The step is one more than the line length because the inserted break takes a place too.
        // For 100 characters the breaks go in at 49 and 99, which leaves lines of 49, 49 and 2.
        for (qsizetype at = Base64LineLength; at < base64.size(); at += Base64LineLength + 1) {
            base64.insert(at, QLatin1Char('\n'));
        }
    }
    return base64;
}

QString plotKeysToClipboardText(const Plot& plot, size_t first, size_t last)
{
    const std::vector<uint8_t> bytes = plotKeysToBytes(plot, first, last);
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const QString base64 = wrapClipboardBase64(QString::fromLatin1(qCompress(raw, -1).toBase64()));
    return QString::fromLatin1(PlotKeysBeginMarker) + QLatin1Char('\n') + base64 + QLatin1Char('\n')
        + QString::fromLatin1(PlotKeysEndMarker);
}

// Keys collect in a local vector and move into the result after the whole stream has been read, so
// a failure in the last record returns no keys at all.
PlotClipboardReadResult readPlotKeysFromBytes(const uint8_t* data, size_t size)
{
    PlotClipboardReadResult result;
    std::vector<PlotClipboardKey> keys;
    try {
        Sl::LoaderBinArray loader(data, static_cast<uint32_t>(size));
        uint32_t count = 0;
        loader.readUInt32(&count);
        // The count is a claim: records are appended as they are read, nothing is reserved.
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t type = 0;
            loader.readUInt8(&type);
            if (!isKnownKeyType(type)) {
                throw ParseFailure{};
            }
            PlotClipboardKey key;
            key.type = type;
            key.time = readFiniteFloat(loader);
            if (hasOneValue(type)) {
                // Both sides are filled, so a user of the key can read either value without
                // looking at its type.
                key.inValue = key.outValue = readFiniteFloat(loader);
            } else {
                key.inValue = readFiniteFloat(loader);
                key.outValue = readFiniteFloat(loader);
            }
            // Equal times pass: 0, 0.5, 0.5 is accepted, while 0, 0.5, 0.4 is a parse failure.
            if (!keys.empty() && key.time < keys.back().time) {
                throw ParseFailure{};
            }
            keys.push_back(key);
            if (k > 0) {
                uint8_t segmentType = 0;
                loader.readUInt8(&segmentType);
                // The key just read is already in the vector, so the one before it, which owns the
                // joining segment, is at size - 2. With k > 0 there are at least two keys.
                PlotSegment& segment = keys[keys.size() - 2].segment;
                if (segmentType == PlotSegment::Bezier) {
                    segment.type = PlotSegment::Bezier;
                    segment.inCtrl.x = readFiniteFloat(loader);
                    segment.inCtrl.y = readFiniteFloat(loader);
                    segment.inLength = readFiniteFloat(loader);
                    segment.outCtrl.x = readFiniteFloat(loader);
                    segment.outCtrl.y = readFiniteFloat(loader);
                    segment.outLength = readFiniteFloat(loader);
                } else if (segmentType != PlotSegment::Linear) {
                    throw ParseFailure{};
                }
            }
        }
    } catch (const Sl::Exception&) {
        result.error = PlotClipboardError::Parse;
        return result;
    } catch (const ParseFailure&) {
        result.error = PlotClipboardError::Parse;
        return result;
    }
    // A count of zero is a well-formed stream with nothing in it, so it gets its own error.
    if (keys.empty()) {
        result.error = PlotClipboardError::NoKeys;
        return result;
    }
    result.keys = std::move(keys);
    return result;
}

// Text around the markers is ignored. The end marker is searched from the begin marker onward, so
// one that stands earlier in the text is passed over.
PlotClipboardReadResult readPlotKeysFromClipboardText(const QString& text)
{
    PlotClipboardReadResult result;
    const QString begin = QString::fromLatin1(PlotKeysBeginMarker);
    const qsizetype beginAt = text.indexOf(begin, 0, Qt::CaseSensitive);
    const qsizetype endAt = beginAt < 0 ? -1 : text.indexOf(QString::fromLatin1(PlotKeysEndMarker), beginAt, Qt::CaseSensitive);
    if (beginAt < 0 || endAt < 0) {
        result.error = PlotClipboardError::NoMarkers;
        return result;
    }
    // The character after the begin marker (normally its line break) is skipped whatever it is.
    const qsizetype bodyStart = beginAt + begin.size() + 1;
    // With the end marker directly behind the begin marker, bodyStart is past endAt. The body is
    // then empty and the call ends as a Decompress failure.
    QString body = bodyStart < endAt ? text.mid(bodyStart, endAt - bodyStart) : QString();
    body.remove(QLatin1Char('\n'));
    const QByteArray compressed = QByteArray::fromBase64(body.toUtf8());
    // qUncompress reserves the size the data claim up front; refuse claims zlib cannot meet.
    if (compressed.size() >= 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(compressed.constData());
        // qCompress puts the uncompressed size in front of its data as four bytes, highest first:
        // 0, 0, 1, 0 claims 256 bytes. For 20 bytes of input, claims above 22000 are refused.
        const qsizetype claimed = (qsizetype(b[0]) << 24) | (qsizetype(b[1]) << 16) | (qsizetype(b[2]) << 8) | qsizetype(b[3]);
        if (claimed > compressed.size() * MaxZlibRatio) {
            result.error = PlotClipboardError::Decompress;
            return result;
        }
    }
    const QByteArray bytes = qUncompress(compressed);
    // qUncompress reports corrupt input by returning an empty array.
    if (bytes.isEmpty()) {
        result.error = PlotClipboardError::Decompress;
        return result;
    }
    return readPlotKeysFromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

QString plotClipboardErrorMessage(PlotClipboardError error)
{
    switch (error) {
    case PlotClipboardError::NoMarkers:
        return QObject::tr("Clipboard does not contain valid plot keys");
    case PlotClipboardError::Decompress:
        return QObject::tr("Failed to decompress clipboard data");
    case PlotClipboardError::Parse:
        return QObject::tr("Failed to parse clipboard data");
    case PlotClipboardError::NoKeys:
        return QObject::tr("No keys found in clipboard");
    case PlotClipboardError::None:
        break;
    }
    return QString();
}
