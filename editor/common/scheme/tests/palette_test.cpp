// The block palette: its groups, entries and presets, the pictures rendered one per tick, the drags
// of fresh copies, and entries dragged into a real scheme.
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_entry_widgets.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/thin_progress_bar.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QMessageBox>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The expected factory name of each entry, in entry order; the indices used in the tests below
// count along this list, from 0 to 65. A name that repeats stands for several presets of one kind:
// func_expression fills 15 to 18 and func_curves 31 to 33. Inserting an entry shifts the indices
// behind it, so the numbers in the tests have to move along.
const char* const FactoryNames[] = {
    "param_lifetime", "param_position", "param_velocity", "param_user_float", "param_user_vec2", "param_user_vec3",
    "param_user_quat", "param_emitter",
    // Functions.
    "func_distrib_float", "func_distrib_vec2", "func_distrib_vec3", "func_direction_vec2", "func_direction_vec3",
    "func_rotation_axis", "func_rotation_from_axes", "func_expression", "func_expression", "func_expression",
    "func_expression", "func_lerp_float", "func_lerp_vec2", "func_lerp_vec3", "func_random", "func_random_vec",
    "func_random_vec", "func_axis_from_rotation", "func_conv2to3", "func_split_vec2", "func_split_vec3",
    "func_rot2vec", "func_vec2rot", "func_curves", "func_curves", "func_curves", "func_area", "func_path",
    "func_move", "func_move", "func_move", "func_force_move2", "func_force_move3", "func_transform",
    "func_transform", "func_transform3", "func_noise",
    // Globals.
    "glob_param_float", "glob_param_vec2", "glob_param_vec3", "glob_param_quat", "glob_time", "glob_system_time",
    "glob_emitter_pos", "glob_emitter_dir", "glob_emitter_rot", "glob_num_particles", "glob_camera_dir",
    "glob_emitter_traveled_dist",
    // Generators, terminators, constructors.
    "gen_periodic", "gen_distance", "gen_approx_rate", "gen_approx_distance", "gen_even_periodic",
    "gen_approx_manual", "term_less", "term_path", "construct_quads"};

std::unique_ptr<Plm::Block> load(const Bytes& bytes)
{
    return Plm::loadBlockFromBytes(bytes);
}

Bytes bytesOf(const QMimeData& data)
{
    return Ple::PaletteWnd::serializedBlockFromMime(&data);
}

// The ids that must differ between two copies of one entry. The order is fixed, so the same index
// in two results compares the same kind of id.
std::vector<boost::uuids::uuid> idsOf(const Plm::Block& block)
{
    return {block.id(), block.emitterId(), block.systemId(), block.revision()};
}

void sendMouse(QWidget& target, QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons)
{
    // Qt names no causing button for a move, just the buttons held. For a press or release the
    // cause is the left button, and the buttons argument is the state after the event: left on a
    // press, none on a release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), target.mapToGlobal(QPointF(point)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// The tree as lines: a group's title, its entries container as "[first-last]" of entry indices;
// one space per level below the top.
std::vector<std::string> outline(QTreeWidget& tree)
{
    std::vector<std::string> lines;
    const auto index = [](QWidget* w) { return std::to_string(w->property("blockEntryIndex").toULongLong()); };
    // A std::function, because the lambda has to call itself for the child items.
    std::function<void(QTreeWidgetItem*, size_t)> walk = [&](QTreeWidgetItem* item, size_t depth) {
        QWidget* widget = tree.itemWidget(item, 0);
        if (auto* header = qobject_cast<Ple::Pal::HeaderWidget*>(widget)) {
            lines.push_back(std::string(depth, ' ') + header->label()->text().toStdString());
        } else if (auto* list = qobject_cast<Ple::WidgetsList*>(widget)) {
            const auto& widgets = list->widgets();
            // An entries container is a child item of its group, one level below the title, and
            // depth - 1 lines it up with that title: "Math" is at depth 1 and its list at depth 2,
            // and both get one space. The depth must be at least 1 here, as the unsigned
            // subtraction would wrap for a list at the top level.
            lines.push_back(std::string(depth - 1, ' ') + "[" +
                            (widgets.empty() ? "" : index(widgets.front()) + "-" + index(widgets.back())) + "]");
        }
        for (int i = 0; i < item->childCount(); ++i) {
            walk(item->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        walk(tree.topLevelItem(i), 0);
    }
    return lines;
}

// Returns the first header with exactly this title, or null when there is none.
Ple::Pal::HeaderWidget* headerOf(const Ple::PaletteWnd& palette, const QString& title)
{
    for (auto* header : palette.findChildren<Ple::Pal::HeaderWidget*>()) {
        if (header->label()->text() == title) {
            return header;
        }
    }
    return nullptr;
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        host = std::make_unique<QWidget>();
        // The host widget owns the palette, so the plain pointer stays valid until the fixture
        // goes.
        palette = new Ple::PaletteWnd(host.get());
        // With the timer stopped, no picture appears on its own; the tests call renderNextEntry
        // themselves and know at each point how many entries are done.
        palette->renderTimer()->stop();
    }

    // Finds the widget by the entry index it carries as a property, which does not depend on where
    // it sits in the tree. Gives null when no widget has that index.
    Ple::Pal::BlockWidget* widgetOf(size_t entry) const
    {
        for (auto* widget : palette->findChildren<Ple::Pal::BlockWidget*>()) {
            if (widget->property("blockEntryIndex").toULongLong() == entry) {
                return widget;
            }
        }
        return nullptr;
    }
    // Renders without an event loop. It stops when no picture is pending, one tick short of the
    // one that hides the progress bar.
    void renderAll() const
    {
        while (palette->pendingPictures() != 0) {
            palette->renderNextEntry();
        }
    }

    std::unique_ptr<QWidget> host;
    Ple::PaletteWnd* palette = nullptr;
};

TEST_F(PaletteTest, RightAfterConstructionEveryEntryHasItsBytesAndAPlaceholder)
{
    EXPECT_EQ(palette->objectName(), "PaletteWnd");
    EXPECT_EQ(palette->tree()->objectName(), "PaletteTree");
    EXPECT_TRUE(palette->tree()->isHeaderHidden());
    EXPECT_FALSE(palette->tree()->rootIsDecorated());
    EXPECT_EQ(palette->tree()->indentation(), 10);
    EXPECT_EQ(palette->tree()->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(palette->progressBar()->thickness(), 4);
    // isHidden looks at the bar's own flag. The host has not been shown, so isVisible would be
    // false whatever the palette had set.
    EXPECT_FALSE(palette->progressBar()->isHidden());
    EXPECT_EQ(palette->progressBar()->progress(), 0.0f);
    EXPECT_EQ(palette->blocksBackgroundColor(), QColor(0x19, 0x23, 0x2D)) << "set by the style sheet before rendering";

    const auto& entries = palette->entries();
    // Checked before the loop, which uses the same index for the entries and for the list of
    // names.
    ASSERT_EQ(entries.size(), std::size(FactoryNames));
    ASSERT_EQ(palette->pendingPictures(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const Ple::PaletteWnd::Entry& entry = entries[i];
        ASSERT_FALSE(entry.serializedBlock.empty());
        EXPECT_EQ(entry.serializedBlock[0], 0x04) << "untagged, host order, variable group headers";
        // Loading the record back shows that the bytes form a readable block and that the entry
        // stands at its expected place.
        EXPECT_EQ(load(entry.serializedBlock)->factoryName().text(), FactoryNames[i]);
        // Picture, caption and help text are filled in by the rendering, so they are still empty
        // here, while the bytes needed for a drag are already present.
        EXPECT_TRUE(entry.pixmap.isNull());
        EXPECT_TRUE(entry.caption.isEmpty());
        EXPECT_TRUE(entry.helpText.isEmpty());
        Ple::Pal::BlockWidget* widget = widgetOf(i);
        ASSERT_NE(widget, nullptr);
        // The minimum size holds room for the picture still to come; it is lifted once the entry
        // is rendered.
        EXPECT_EQ(widget->label()->minimumSize(), QSize(50, 30));
        EXPECT_EQ(widget->cursor().shape(), Qt::OpenHandCursor);
    }
}

TEST_F(PaletteTest, TheGroupsShowTheGlobalsOwnEntriesAboveTheCustomProperties)
{
    // The ranges run on in entry order except under Globals: its own entries 49 to 56 are shown
    // first and the subgroup with 45 to 48 below them, although the subgroup's entries come first
    // in the list.
    EXPECT_EQ(outline(*palette->tree()),
              (std::vector<std::string>{"Particle's properties", "[0-7]", "Functions", " Value providers", " [8-14]",
                                        " Math", " [15-21]", " Random", " [22-24]", " Converters", " [25-30]",
                                        " Curves & Areas", " [31-35]", " Move", " [36-40]", " Transform",
                                        " [41-43]", " Noise", " [44-44]", "Globals", "[49-56]",
                                        " Emitter's custom properties", " [45-48]", "Generators", "[57-62]",
                                        "Terminators", "[63-64]", "Constructors", "[65-65]"}));
    const QStringList tops{"Particle's properties", "Functions", "Globals", "Generators", "Terminators", "Constructors"};
    for (auto* header : palette->findChildren<Ple::Pal::HeaderWidget*>()) {
        // The property marks the headers at the top level, so it must be set on these six and on
        // no other.
        EXPECT_EQ(header->property("topHeader").toBool(), tops.contains(header->label()->text()))
            << header->label()->text().toStdString();
    }
    // Qt polishes widgets when they are first shown and applies style sheet fonts then, so the
    // sizes are read after this.
    host->show();
    EXPECT_EQ(headerOf(*palette, "Functions")->label()->font().pointSizeF(), 11.0) << "top headers in 11 pt";
    EXPECT_NE(headerOf(*palette, "Math")->label()->font().pointSizeF(), 11.0);
}

TEST_F(PaletteTest, ThePresetsAreThoseOfTheKinds)
{
    const auto& entries = palette->entries();
    const char* const expressions[] = {"a", "a + b", "a * b", "a / b"};
    const unsigned int inputs[] = {1, 2, 2, 2};
    for (size_t k = 0; k < 4; ++k) {
        // Entries 15 to 18 are the four expression presets, so k = 1 is entry 16, "a + b" with two
        // inputs.
        const auto block = load(entries[15 + k].serializedBlock);
        const auto* expression = dynamic_cast<const Plm::BlockFuncExpression*>(block.get());
        ASSERT_NE(expression, nullptr);
        EXPECT_EQ(expression->expression(), expressions[k]);
        EXPECT_EQ(expression->numInputs(), inputs[k]);
    }
    // A preset with n tracks uses the first n columns. Entry 32 has two tracks: one rises from 0
    // to 1, the other falls from 0.8 to 0.
    const float firstValues[] = {0.0f, 0.8f, 0.3f};
    const float secondValues[] = {1.0f, 0.0f, 0.7f};
    for (unsigned int n = 1; n <= 3; ++n) {
        // n runs from 1, so this reads entries 31 to 33, with one, two and three tracks.
        const auto block = load(entries[30 + n].serializedBlock);
        const auto* curves = dynamic_cast<const Plm::BlockFuncCurves*>(block.get());
        ASSERT_NE(curves, nullptr);
        ASSERT_EQ(curves->numTracks(), n);
        for (unsigned int k = 0; k < n; ++k) {
            const Plot& track = curves->track(k);
            ASSERT_EQ(track.numKeys(), 2u);
            EXPECT_EQ(track.key(0).time(), 0.0f);
            EXPECT_EQ(track.key(0).inValue(), firstValues[k]);
            EXPECT_EQ(track.key(1).time(), 1.0f);
            EXPECT_EQ(track.key(1).inValue(), secondValues[k]);
        }
    }
    const auto property = load(entries[3].serializedBlock);
    const auto* user = dynamic_cast<const Plm::BlockParamUserTyped<float>*>(property.get());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->name(), "Property");
    EXPECT_FALSE(user->isInitExternal());
}

TEST_F(PaletteTest, EachTickRendersTheNextEntryAndTheBarFollows)
{
    QSignalSpy rendered(palette, &Ple::PaletteWnd::blockEntryRendered);
    const size_t total = palette->entries().size();
    for (size_t n = 1; n <= total; ++n) {
        palette->renderNextEntry();
        ASSERT_EQ(rendered.count(), static_cast<int>(n));
        // The bar shows the share of entries done: after 3 of 66 it stands at about 0.045.
        EXPECT_FLOAT_EQ(palette->progressBar()->progress(), static_cast<float>(n) / static_cast<float>(total));
        if (n == 3 || n == total) {
            for (size_t i = 0; i < total; ++i) {
                const Ple::PaletteWnd::Entry& entry = palette->entries()[i];
                // Entries are rendered in index order: after three ticks, entries 0 to 2 have
                // picture, caption and help text while 3 to 65 have none yet.
                EXPECT_EQ(!entry.pixmap.isNull(), i < n) << i;
                EXPECT_EQ(!entry.caption.isEmpty(), i < n) << i;
                EXPECT_EQ(!entry.helpText.isEmpty(), i < n) << i;
            }
        }
    }
    EXPECT_FALSE(palette->progressBar()->isHidden()) << "hidden at the tick after the last picture";
    // The fixture stopped the timer, so it is started again for the next tick to have something to
    // stop. No event loop runs in between, so the timer itself fires nothing.
    palette->renderTimer()->start(0);
    palette->renderNextEntry();
    EXPECT_TRUE(palette->progressBar()->isHidden());
    EXPECT_FALSE(palette->renderTimer()->isActive());
    // The closing tick hides the bar and stops the timer but renders nothing, so the signal count
    // stays at the number of entries.
    EXPECT_EQ(rendered.count(), static_cast<int>(total));

    Ple::Pal::BlockWidget* first = widgetOf(0);
    EXPECT_EQ(first->label()->minimumSize(), QSize(0, 0));
    EXPECT_EQ(first->toolTip(), palette->entries()[0].helpText);
    EXPECT_EQ(palette->entries()[0].caption, "LifeTime");
    // A pixel close to the corner shows the background that the style sheet gave the palette,
    // which the picture is drawn on.
    EXPECT_EQ(palette->entries()[0].pixmap.toImage().pixelColor(1, 1), QColor(0x19, 0x23, 0x2D));
}

TEST_F(PaletteTest, TheTimerRendersOnePicturePerPassOfTheEventLoop)
{
    // A timer with interval 0 fires once per pass of the event loop, so the interface can react
    // between two pictures.
    palette->renderTimer()->start(0);
    EXPECT_EQ(palette->renderTimer()->interval(), 0);
    // Waits for the bar to be hidden rather than for the last picture, because hiding is the final
    // tick. After 20 seconds the wait gives up and the test fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->progressBar()->isHidden(); }, 20000));
    EXPECT_EQ(palette->pendingPictures(), 0u);
    for (const Ple::PaletteWnd::Entry& entry : palette->entries()) {
        EXPECT_FALSE(entry.pixmap.isNull());
    }
}

TEST_F(PaletteTest, ANewBackgroundLeavesThePicturesAsTheyAre)
{
    renderAll();
    const QImage before = palette->entries()[10].pixmap.toImage();
    QSignalSpy changed(palette, &Ple::PaletteWnd::stylePropertyChanged);
    palette->setBlocksBackgroundColor(QColor(Qt::red));
    // Setting the same colour again is no change, so the signal comes once for the two calls.
    palette->setBlocksBackgroundColor(QColor(Qt::red));
    EXPECT_EQ(changed.count(), 1);
    // Pictures already rendered are not drawn again, so this one keeps the old background.
    EXPECT_EQ(palette->entries()[10].pixmap.toImage(), before);
}

TEST_F(PaletteTest, DragsCarryFreshCopiesOnlyPastTheStartDistance)
{
    std::vector<Bytes> dragged;
    std::vector<QObject*> sources;
    // The runner takes the place of carrying out the drag, which would wait for real mouse input.
    // It copies what it needs during the call and keeps no reference to the drag.
    palette->setDragRunner([&](QDrag& drag) {
        dragged.push_back(bytesOf(*drag.mimeData()));
        sources.push_back(drag.source());
    });
    Ple::Pal::BlockWidget* widget = widgetOf(15);
    const int distance = QApplication::startDragDistance();
    const QPoint from(5, 5);

    // Short of the distance, and a release in between: no drag.
    sendMouse(*widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance - 1, 0), Qt::LeftButton);
    sendMouse(*widget, QEvent::MouseButtonRelease, from, Qt::NoButton);
    // This move is long enough and reports the left button held, but the release before it ended
    // the gesture, so no press is left to measure from.
    sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance, distance), Qt::LeftButton);
    EXPECT_TRUE(dragged.empty());

    for (int i = 0; i < 2; ++i) {
        sendMouse(*widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The distance is the sum of both axes and the limit itself counts. With a distance of 10
        // the move is (5, 5): neither axis gets there alone, but 5 + 5 does.
        sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance / 2, distance - distance / 2), Qt::LeftButton);
        // A further move within the same gesture must not start a second drag.
        sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance, distance), Qt::LeftButton);
        sendMouse(*widget, QEvent::MouseButtonRelease, from, Qt::NoButton);
    }
    ASSERT_EQ(dragged.size(), 2u) << "one drag per gesture";
    EXPECT_EQ(sources[0], palette);
    const auto first = load(dragged[0]);
    const auto second = load(dragged[1]);
    // The stored record is loaded as well, because a copy must differ from it and not just from
    // the other copy. The content stays the same, as the expression checked at the end shows.
    const auto record = load(palette->entries()[15].serializedBlock);
    EXPECT_EQ(dragged[0][0], 0x04);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NE(idsOf(*first)[k], idsOf(*second)[k]) << k;
        EXPECT_NE(idsOf(*first)[k], idsOf(*record)[k]) << k;
    }
    const auto* expression = dynamic_cast<const Plm::BlockFuncExpression*>(first.get());
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->expression(), "a");
}

TEST(PaletteMime, OnlyTheSerializedBlockFormatGivesBytes)
{
    QMimeData text;
    text.setText("func_expression");
    EXPECT_TRUE(Ple::PaletteWnd::serializedBlockFromMime(&text).empty());
    EXPECT_TRUE(Ple::PaletteWnd::serializedBlockFromMime(nullptr).empty());
    QMimeData block;
    block.setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime), QByteArray("\x04\x01", 2));
    // The bytes come back unchanged: this step looks at the format and does not parse the block.
    EXPECT_EQ(Ple::PaletteWnd::serializedBlockFromMime(&block), (Bytes{0x04, 0x01}));
}

// Entries dragged into the scheme of the main window arrive there, each a block of its own.
TEST(PaletteIntoScheme, DraggedEntriesArriveInTheSchemeAsBlocksOfTheirOwn)
{
    SchemeTest::SchemeWindow window(true);
    window.useTestEditors();
    window.renderPalette();
    window.showScheme();
    Ple::PaletteWnd& palette = window.palette();
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);

    QPoint at(80, 90);
    bool accepted = false;
    // The runner hands the drag's data straight to a drop on the scheme. It holds the point by
    // reference, so changing it moves the next drop.
    palette.setDragRunner([&](QDrag& drag) { accepted = window.dropAt(*drag.mimeData(), at); });
    // An ASSERT inside a lambda leaves the lambda and not the test, and it needs a void return
    // type.
    const auto dragEntry = [&](size_t entry) {
        Ple::Pal::BlockWidget* widget = nullptr;
        for (auto* w : palette.findChildren<Ple::Pal::BlockWidget*>()) {
            if (w->property("blockEntryIndex").toULongLong() == entry) {
                widget = w;
            }
        }
        ASSERT_NE(widget, nullptr);
        // Reset for each drag, so that a result left from the last one cannot pass for this one,
        // even if no drag starts.
        accepted = false;
        sendMouse(*widget, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
        // 36 on each axis make 72, well past Qt's usual start distance of 10.
        sendMouse(*widget, QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
        sendMouse(*widget, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::NoButton);
    };

    // The "a + b" expression, twice, and a generator.
    dragEntry(16);
    EXPECT_TRUE(accepted);
    at = QPoint(200, 120);
    dragEntry(16);
    dragEntry(57);
    const Plm::Emitter& emitter = window.emitter();
    ASSERT_EQ(emitter.funcBlocks().size(), 2u);
    ASSERT_EQ(emitter.generatorBlocks().size(), 1u);
    const Plm::Block& first = emitter.funcBlocks().get(0);
    const Plm::Block& second = emitter.funcBlocks().get(1);
    EXPECT_NE(first.id(), second.id());
    EXPECT_TRUE(first.asFunc()->pinned());
    const QPointF scenePoint = window.toScene(QPoint(80, 90));
    EXPECT_EQ(first.asFunc()->position(), glm::vec2(scenePoint.x(), scenePoint.y()));
    EXPECT_EQ(dynamic_cast<const Plm::BlockFuncExpression&>(first).expression(), "a + b");
    // Each drop replaces the selection, so what remains is the block dropped last, the generator.
    EXPECT_EQ(window.editable().selection(), std::vector<boost::uuids::uuid>{emitter.generatorBlocks().ids()[0]});
    window.updateAll();
    EXPECT_NE(window.scene()->findBlock(first.id()), nullptr) << "the scene shows the new block";
    EXPECT_NE(window.scene()->findBlock(second.id()), nullptr);

    // A second generator is refused.
    dragEntry(58);
    EXPECT_FALSE(accepted);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Generator error");
    EXPECT_EQ(emitter.generatorBlocks().size(), 1u);
}

TEST(PaletteScreenshot, ThePaletteDockWithEveryPicture)
{
    SchemeTest::SchemeWindow window(true);
    window.renderPalette();
    window.mainWnd().resize(1280, 900);
    window.mainWnd().dock("palette_wnd")->raise();
    // Resizing and raising the dock take effect through events, so these have to be handled before
    // the picture is taken.
    BeTest::processEvents();
    Ple::PaletteWnd& palette = window.palette();
    EXPECT_TRUE(palette.progressBar()->isHidden() || palette.pendingPictures() == 0);
    const QString path = WidgetTesting::saveScreenshot(&palette, "palette");
    // Read back from the file, so a picture that was not written or cannot be read shows up as
    // null. The height check just rules out a collapsed palette; the content is not compared.
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.height(), 200);
}

} // namespace
