// Every kind's face as the scheme shows it, against a record: caption, family style, size, outline,
// icon, body lines, help text and connector labels, for every kind at its palette values, with
// every value fed through its input, and as the loader makes it (no values). The record is
// kind_faces.txt beside this test; on a difference the test writes what it saw to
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
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/graph/connector.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/hash/hashed_string.h"
#include "utils/testing/test_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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
    const auto renderer = Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(&block), true);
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

// Every kind the model has: the palette's presets, then the three kinds the palette does not offer.
std::vector<std::unique_ptr<Plm::Block>> everyKindUpdating(const Plm::BlockParamUser& updated)
{
    std::vector<std::unique_ptr<Plm::Block>> blocks = BrTest::palettePresets();
    blocks.push_back(std::make_unique<Plm::BlockParamUserUpdater>(updated));
    blocks.push_back(Plm::BlockPositioner::create());
    blocks.push_back(Plm::BlockConstructStrip::create());
    return blocks;
}

QString record()
{
    Plm::BlockParamUserTyped<float> updated;
    QString text;
    const auto section = [&text](const char* state, size_t index, const Plm::Block& block) {
        text += QStringLiteral("[%1 %2 %3]\n")
                    .arg(QLatin1String(state))
                    .arg(index)
                    .arg(QString::fromStdString(block.factoryName().text()));
    };
    std::vector<std::unique_ptr<Plm::Block>> blocks = everyKindUpdating(updated);
    for (size_t i = 0; i < blocks.size(); ++i) {
        section("preset", i, *blocks[i]);
        text += faceOf(*blocks[i]);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        BrTest::makeAllExternal(*blocks[i]);
        section("external", i, *blocks[i]);
        text += faceOf(*blocks[i]);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::unique_ptr<Plm::Block> empty = Plm::BlockRegistry::instance().create(blocks[i]->factoryName());
        if (!empty) {
            continue;
        }
        section("loaded", i, *empty);
        text += faceOf(*empty);
    }
    return text;
}

TEST(KindFaces, EveryKindShowsItsRecordedFace)
{
    BrTest::ensureRendererApp();
    const QString actual = record();
    QFile file(QStringLiteral(BLOCK_RENDERERS_TESTS_DIR "/kind_faces.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString expected = QString::fromUtf8(file.readAll());
    if (actual == expected) {
        return;
    }
    QtTestFiles::writeFile(QStringLiteral("kind_faces.actual.txt"), actual.toUtf8());
    const QStringList actualLines = actual.split(QLatin1Char('\n'));
    const QStringList expectedLines = expected.split(QLatin1Char('\n'));
    QString section;
    int reported = 0;
    for (qsizetype i = 0; i < std::max(actualLines.size(), expectedLines.size()) && reported < 20; ++i) {
        const QString a = i < actualLines.size() ? actualLines[i] : QStringLiteral("(end)");
        const QString e = i < expectedLines.size() ? expectedLines[i] : QStringLiteral("(end)");
        if (e.startsWith(QLatin1Char('['))) {
            section = e;
        }
        if (a != e) {
            ADD_FAILURE() << section.toStdString() << " line " << i + 1 << "\n  recorded: " << e.toStdString()
                          << "\n  now:      " << a.toStdString();
            ++reported;
        }
    }
}

} // namespace
