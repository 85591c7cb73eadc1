// Every kind's face as the scheme shows it, against a record: caption, family style, size, outline,
// icon, body lines, help text and connector labels, for every kind at its palette values, with
// every value fed through its input, and as the loader makes it (no values). The record is
// kind_faces.txt beside this test, its sections keyed by preset and kind ("[preset func_curves 2
// tracks]", "[loaded func_lerp_float]"); on a difference the test writes what it saw to
// kind_faces.actual.txt in its working folder.
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/lines_renderer.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/connector.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/hash/hashed_string.h"
#include "utils/testing/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Keys probed on inputs and outputs: the fixed keys of every kind, the first keys of the lists
// (steps, forces, winds, shots) and keys past them.
const int32_t ProbedKeys[] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  12,  19,
                              20, 21, 22, 24, 25, 255, 256, 257, 300, 511, 512, 513, 1000};

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString iconText(const QImage& icon)
{
    if (icon.isNull()) {
        return QStringLiteral("none");
    }
    // Premultiplied, as the pixmap holds it: undoing the premultiplication rounds by the processor's
    // approximate reciprocal, which differs between processors.
    const QImage pixels = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray bytes(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    return QStringLiteral("%1x%2 format %3 md5 %4")
        .arg(icon.width())
        .arg(icon.height())
        .arg(static_cast<int>(icon.format()))
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

QString labelsText(const Ple::BlockRenderer& renderer)
{
    QStringList labels;
    for (const bool output : {false, true}) {
        for (const int32_t key : ProbedKeys) {
            const Plm::Connector connector = output ? Plm::outputConnector(Plm::EnumConnectorType::Float, key)
                                                    : Plm::inputConnector(Plm::EnumConnectorType::Float, key);
            if (const boost::optional<QString> label = renderer.connectorLabel(connector)) {
                labels << QLatin1Char(' ') + (output ? QStringLiteral("out") : QStringLiteral("in"))
                              + QString::number(key) + QLatin1Char('=') + quoted(*label);
            }
        }
    }
    return labels.join(QString());
}

// The face of one block as its renderer shows it: caption and help before the first render (as
// the scheme reads them), the rest after it.
QString faceOf(Plm::Block& block)
{
    const auto renderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(&block), true);
    if (!renderer) {
        return QStringLiteral("no renderer\n");
    }
    const QString caption = renderer->caption();
    const QString help = renderer->helpText();
    renderer->render();
    QString text;
    text += QStringLiteral("caption: ") + quoted(caption) + QLatin1Char('\n');
    if (renderer->caption() != caption) {
        text += QStringLiteral("caption after render: ") + quoted(renderer->caption()) + QLatin1Char('\n');
    }
    text += QStringLiteral("style: ") + QLatin1String(renderer->style()->metaObject()->className()) + QLatin1Char('\n');
    text += QStringLiteral("cells: %1 x %2\n").arg(renderer->cellsWide()).arg(renderer->cellsHigh());
    text += QStringLiteral("contour: %1\n").arg(static_cast<double>(renderer->contourLength()), 0, 'f', 1);
    const auto* lines = dynamic_cast<const Ple::Br::LinesRenderer*>(renderer.get());
    const auto* construct = dynamic_cast<const Ple::Br::Construct*>(renderer.get());
    if (lines) {
        text += QStringLiteral("icon: ") + iconText(lines->icon()) + QLatin1Char('\n');
        text += QStringLiteral("lines:");
        for (const QString& line : lines->bodyLines()) {
            text += QLatin1Char(' ') + quoted(line);
        }
        text += QLatin1Char('\n');
    } else if (construct) {
        text += QStringLiteral("picture: ") + iconText(construct->icon()) + QLatin1Char('\n');
    }
    text += QStringLiteral("help: ") + quoted(help) + QLatin1Char('\n');
    if (renderer->helpText() != help) {
        text += QStringLiteral("help after render: ") + quoted(renderer->helpText()) + QLatin1Char('\n');
    }
    text += QStringLiteral("labels:") + labelsText(*renderer) + QLatin1Char('\n');
    return text;
}

// A block of the record under its key: a palette preset's key, or the name of a kind that no preset
// offers.
struct Keyed {
    std::string key;
    std::unique_ptr<Plm::Block> block;
};

// Every kind the model has: the palette's presets, and every kind that no preset offers as a user
// makes it; by key.
std::vector<Keyed> everyKindByKey()
{
    std::vector<Keyed> blocks;
    std::set<std::string> offered;
    for (const Ple::Br::PalettePreset& preset : Ple::Br::palettePresetTable()) {
        std::unique_ptr<Plm::Block> block = preset.make();
        offered.insert(block->factoryName().text());
        blocks.push_back({Ple::Br::presetKey(preset), std::move(block)});
    }
    for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
        if (!offered.count(kind.name)) {
            blocks.push_back({kind.name, kind.make()});
        }
    }
    std::sort(blocks.begin(), blocks.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    return blocks;
}

// The record's sections by their headers, "[state key]": every block as made, with every value
// fed through its input, and every kind as the loader makes it.
std::map<std::string, QString> record()
{
    std::map<std::string, QString> sections;
    std::vector<Keyed> blocks = everyKindByKey();
    for (Keyed& keyed : blocks) {
        sections["[preset " + keyed.key + "]"] = faceOf(*keyed.block);
    }
    for (Keyed& keyed : blocks) {
        BrTest::makeAllExternal(*keyed.block);
        sections["[external " + keyed.key + "]"] = faceOf(*keyed.block);
    }
    for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
        std::unique_ptr<Plm::Block> empty = Plm::BlockRegistry::instance().create(utils::HashedString(kind.name));
        sections["[loaded " + std::string(kind.name) + "]"] = empty ? faceOf(*empty) : QStringLiteral("not loaded\n");
    }
    return sections;
}

// The sections in the record's order: the presets, the external ones, the loaded ones, each by key.
QString textOf(const std::map<std::string, QString>& sections)
{
    QString text;
    for (const char* state : {"[preset ", "[external ", "[loaded "}) {
        for (const auto& [header, face] : sections) {
            if (header.starts_with(state)) {
                text += QString::fromStdString(header) + QLatin1Char('\n') + face;
            }
        }
    }
    return text;
}

std::map<std::string, QString> sectionsOf(const QString& text)
{
    std::map<std::string, QString> sections;
    std::string header;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('['))) {
            header = line.toStdString();
            sections[header];
        } else {
            sections[header] += line + QLatin1Char('\n');
        }
    }
    return sections;
}

// Every icon a face names is among the editor's images: a name of no picture leaves the face
// without its icon, which the record shows as none.
TEST(KindFaces, EveryIconAFaceNamesIsAmongTheImages)
{
    BrTest::ensureRendererApp();
    const QRegularExpression named(QStringLiteral("\"(layout_[a-z0-9_]+\\.png)\""));
    const QString library = QDir(QStringLiteral(BLOCK_RENDERERS_TESTS_DIR "/..")).canonicalPath();
    QDirIterator sources(library, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    int names = 0;
    while (sources.hasNext()) {
        const QString path = sources.next();
        if (path.mid(library.size()).startsWith(QStringLiteral("/tests/"))) {
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (QRegularExpressionMatchIterator it = named.globalMatch(text); it.hasNext();) {
            const QString icon = it.next().captured(1);
            ++names;
            EXPECT_FALSE(Ple::Br::kindIcon(icon.toLatin1().constData()).isNull())
                << path.toStdString() << " names " << icon.toStdString();
        }
    }
    EXPECT_GT(names, 0);
}

TEST(KindFaces, EveryKindShowsItsRecordedFace)
{
    BrTest::ensureRendererApp();
    const std::map<std::string, QString> actual = record();
    QFile file(QStringLiteral(BLOCK_RENDERERS_TESTS_DIR "/kind_faces.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const std::map<std::string, QString> expected = sectionsOf(QString::fromUtf8(file.readAll()));
    if (actual == expected) {
        return;
    }
    QtTestFiles::writeFile(QStringLiteral("kind_faces.actual.txt"), textOf(actual).toUtf8());
    int reported = 0;
    for (const auto& [header, face] : expected) {
        const auto found = actual.find(header);
        if (found == actual.end()) {
            ADD_FAILURE() << header << " recorded, not seen";
        } else if (found->second != face) {
            ADD_FAILURE() << header << "\n  recorded:\n"
                          << face.toStdString() << "  now:\n"
                          << found->second.toStdString();
        } else {
            continue;
        }
        if (++reported == 20) {
            return;
        }
    }
    for (const auto& [header, face] : actual) {
        if (!expected.count(header) && reported++ < 20) {
            ADD_FAILURE() << header << " seen, not recorded:\n" << face.toStdString();
        }
    }
}

} // namespace
