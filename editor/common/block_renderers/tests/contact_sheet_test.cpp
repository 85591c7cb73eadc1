// Renders every block the palette offers, their external variants and blocks in an emitter's
// states into one picture, <build>/screenshots/block_renderers_contact_sheet.png, for a person to
// look at. The test itself checks only that every block got a picture.
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/fake_settings_provider.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

using glm::vec2;
using glm::vec3;

// One picture of the sheet with its caption and a note.
struct Entry {
    // QPixmap shares its image data by reference count, so the copy kept here stays valid after
    // the renderer that drew it is destroyed at the end of Sheet::add.
    QPixmap picture;
    QString caption;
    QString note;
};

// Pictures are taken at the moment of add, so changing a block afterwards does not alter a cell
// already collected. The layout waits for draw, because the height of the sheet depends on how
// many entries each section ends up with.
class Sheet {
public:
    // Has to be called before the first add, which appends to sections_.back(); calling back() on
    // an empty vector is undefined.
    void section(const QString& title) { sections_.push_back({title, {}}); }

    // Provider and orientation are set before render so that they show in the picture. The ASSERT
    // macros return from this function, not from the test that called it: a block that fails is
    // left out, the blocks after it are still tried, and the gap shows up in count().
    void add(Plm::Block& block, const QString& note = QString(), BrTest::FakeSettingsProvider* provider = nullptr,
             int orientation = 0, bool palettePreview = true)
    {
        auto renderer =
            Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(&block), palettePreview);
        ASSERT_TRUE(renderer);
        renderer->setSettingsProvider(provider);
        renderer->setOrientation(orientation);
        renderer->render();
        ASSERT_FALSE(renderer->pixmap().isNull());
        sections_.back().second.push_back({renderer->pixmap(), renderer->caption(), note});
        ++count_;
    }

    // Counts the pictures that were really made. The increment is the last step of add, after both
    // assertions, so the test can compare this number with the number of add calls it made.
    int count() const { return count_; }

    // Works in two passes, because the pixmap needs its full size before anything is painted. The
    // first pass sums the heights, the second walks the same sections with the same row formula;
    // change both together, or the last rows fall off the sheet. For sections of 66, 66 and 20
    // entries the rows are 10, 10 and 3, so the height is 8 + 3 * 26 + 23 * 132 = 3122.
    QPixmap draw() const
    {
        constexpr int Columns = 7;
        constexpr int CellW = 176;
        constexpr int CellH = 132;
        constexpr int TitleH = 26;
        int height = 8;
        for (const auto& [title, entries] : sections_) {
            // Adding Columns - 1 rounds the division up: 66 entries take (66 + 6) / 7 = 10 rows,
            // 20 entries take 26 / 7 = 3, and an empty section takes none.
            height += TitleH + CellH * ((static_cast<int>(entries.size()) + Columns - 1) / Columns);
        }
        QPixmap sheet(Columns * CellW + 16, height);
        sheet.fill(QColor(0x19, 0x23, 0x2D));
        QPainter painter(&sheet);
        QFont small = painter.font();
        small.setPointSize(8);
        int y = 8;
        for (const auto& [title, entries] : sections_) {
            painter.setPen(QColor(0xF0, 0xF0, 0xF0));
            QFont bold = small;
            bold.setBold(true);
            bold.setPointSize(10);
            painter.setFont(bold);
            painter.drawText(QRect(8, y, Columns * CellW, TitleH), Qt::AlignLeft | Qt::AlignVCenter, title);
            y += TitleH;
            painter.setFont(small);
            for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
                const Entry& entry = entries[i];
                // Entry 9, for example, lands in column 2 of row 1: x = 8 + 2 * 176 = 360 and top
                // = y + 132.
                const int x = 8 + (i % Columns) * CellW;
                const int top = y + (i / Columns) * CellH;
                painter.setPen(QColor(0xC8, 0xC8, 0xC8));
                painter.drawText(QRect(x, top, CellW - 4, 14), Qt::AlignLeft, entry.caption);
                painter.setPen(QColor(0x80, 0x90, 0xA0));
                painter.drawText(QRect(x, top + 13, CellW - 4, 14), Qt::AlignLeft, entry.note);
                // The picture is drawn at its own size below the two text lines. It may be up to
                // 132 - 28 = 104 pixels high before it runs into the row beneath.
                painter.drawPixmap(x, top + 28, entry.picture);
            }
            y += CellH * ((static_cast<int>(entries.size()) + Columns - 1) / Columns);
        }
        return sheet;
    }

private:
    std::vector<std::pair<QString, std::vector<Entry>>> sections_;
    int count_ = 0;
};

TEST(ContactSheet, EveryPresetItsExternalVariantAndTheSchemeStatesGetAPicture)
{
    BrTest::ensureRendererApp();
    Sheet sheet;

    sheet.section(QStringLiteral("The palette's 66 presets"));
    std::vector<std::unique_ptr<Plm::Block>> presets = BrTest::palettePresets();
    // Stops the test here because presets 2, 11 and 64 are indexed further down and the final
    // count is built on 66.
    ASSERT_EQ(presets.size(), 66u);
    for (auto& block : presets) {
        sheet.add(*block);
    }

    sheet.section(QStringLiteral("The same presets with every property fed through an input"));
    // A second set is made instead of reusing the first, since makeAllExternal changes the blocks
    // and the section of states below still needs presets in their original form.
    std::vector<std::unique_ptr<Plm::Block>> externals = BrTest::palettePresets();
    for (auto& block : externals) {
        BrTest::makeAllExternal(*block);
        sheet.add(*block);
    }

    sheet.section(QStringLiteral("Blocks in an emitter of an effect, and the states of a scheme item"));
    auto effect = Plm::System::create("fx");
    auto ownedEmitter = std::make_unique<Plm::Emitter>("sparks");
    auto ownedAttached = std::make_unique<Plm::Emitter>("trail");
    // The references are taken before the unique_ptrs are moved into the effect. Moving a
    // unique_ptr does not move the emitter itself, so they stay usable while the effect keeps the
    // emitters.
    Plm::Emitter& emitter = *ownedEmitter;
    Plm::Emitter& attached = *ownedAttached;
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(ownedEmitter)));
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(ownedAttached)));
    // Hands the block to the emitter and returns a reference to it, taken before the move because
    // the pointer is null afterwards. Callers cast the result back to the concrete type to go on
    // configuring a block the emitter already owns.
    const auto add = [](Plm::Emitter& target, std::unique_ptr<Plm::Block> block) -> Plm::Block& {
        Plm::Block& added = *block;
        target.addBlock(std::move(block));
        return added;
    };
    // These go into the "trail" emitter, not into "sparks", whose blocks are pictured below.
    for (const char* name : {"wind", "gravity", "colour"}) {
        auto param = std::make_unique<Plm::BlockGlobParamTyped<vec3>>();
        param->setName(std::string(name));
        add(attached, std::move(param));
    }
    std::vector<Plm::BlockParamUser*> params;
    for (const char* name : {"size", "spin", "heat"}) {
        auto param = std::make_unique<Plm::BlockParamUserTyped<float>>();
        param->setName(std::string(name));
        param->setInitExternal(false);
        params.push_back(&static_cast<Plm::BlockParamUser&>(add(emitter, std::move(param))));
    }
    for (Plm::BlockParamUser* param : params) {
        sheet.add(*param, QStringLiteral("user parameter"));
    }
    // Index 1 is "spin", the second name in the loop above, which is what the note on the picture
    // says.
    auto& updater = add(emitter, std::make_unique<Plm::BlockParamUserUpdater>(*params[1]));
    sheet.add(updater, QStringLiteral("updater of \"spin\""));
    // An updater whose parameter the emitter does not hold.
    Plm::BlockParamUserTyped<float> elsewhere;
    sheet.add(add(emitter, std::make_unique<Plm::BlockParamUserUpdater>(elsewhere)),
              QStringLiteral("updater, no parameter"));
    // The link is made by id rather than by pointer, and the target sits in the same effect as the
    // emitter that holds this block.
    auto& attach = static_cast<Plm::BlockParamEmitter&>(add(emitter, Plm::BlockParamEmitter::create()));
    attach.setEmitterId(boost::optional<boost::uuids::uuid>(attached.id()));
    sheet.add(attach, QStringLiteral("attaches \"trail\""));
    sheet.add(add(emitter, Plm::BlockPositioner::create()), QStringLiteral("positioner"));
    sheet.add(add(emitter, Plm::BlockConstructStrip::create()), QStringLiteral("strip, no texture"), nullptr, 0, false);
    auto& periodic = static_cast<Plm::BlockGenPeriodic&>(add(emitter, Plm::BlockGenPeriodic::create()));
    periodic.setFixedShotsEnabled(true);
    periodic.setFixedShots(3u);
    periodic.setFixedTimeEnabled(true);
    sheet.add(periodic, QStringLiteral("time and shots on"));
    auto& even = static_cast<Plm::BlockGenEvenPeriodic&>(add(emitter, Plm::BlockGenEvenPeriodic::create()));
    even.setStartDelay(0.5f);
    even.setBurst(4.0f);
    even.setFixedTimeEnabled(true);
    sheet.add(even, QStringLiteral("delay, time, burst"));
    auto& forces =
        static_cast<Plm::BlockFuncForceMove<vec3>&>(add(emitter, std::make_unique<Plm::BlockFuncForceMove<vec3>>()));
    forces.setNumForces(2u);
    forces.setNumVels(1u);
    forces.setDrag(0.25f);
    // Only force 0 gets a value; the second of the two forces keeps its default.
    forces.setForce(0, vec3(0.0f, -9.8f, 0.0f));
    sheet.add(forces, QStringLiteral("2 forces, wind, drag"));
    auto& chain = static_cast<Plm::BlockFuncTransform3&>(add(emitter, Plm::BlockFuncTransform3::create()));
    chain.setNumOpers(3u);
    chain.setStartPos(vec3(1.0f, 2.0f, 0.0f));
    sheet.add(chain, QStringLiteral("start, 3 steps"));
    auto& expression = static_cast<Plm::BlockFuncExpression&>(add(emitter, Plm::BlockFuncExpression::create()));
    expression.setNumInputs(2u);
    // The line break is deliberate: it gives the picture an expression of two lines.
    expression.setExpression(std::string("sin(a) * b\n+ 1"));
    sheet.add(expression, QStringLiteral("two lines"));

    BrTest::FakeSettingsProvider reflected;
    reflected.reflected = true;
    // Copied after reflected was set, so this provider has both flags on.
    BrTest::FakeSettingsProvider reflectedWithOverrides = reflected;
    reflectedWithOverrides.overrides = true;
    BrTest::FakeSettingsProvider source;
    source.source = true;
    BrTest::FakeSettingsProvider highlighted;
    highlighted.highlighted = true;
    highlighted.pinned = true;
    // One block serves all four pictures, so any difference between them comes from the provider
    // alone.
    Plm::Block& sample = *presets[11];
    sheet.add(sample, QStringLiteral("reflected, no overrides"), &reflected);
    sheet.add(sample, QStringLiteral("reflected, overrides"), &reflectedWithOverrides);
    sheet.add(sample, QStringLiteral("reflection source"), &source);
    sheet.add(sample, QStringLiteral("highlighted, pinned"), &highlighted);
    sheet.add(*presets[64], QStringLiteral("turned a quarter"), nullptr, 1);
    sheet.add(*presets[2], QStringLiteral("turned a half"), nullptr, 2);
    auto area = Plm::BlockFuncArea::create();
    // Works on a copy that is three times as wide and then written back with setArea; the position
    // and height stay as they were.
    Plm::Area wide = area->area();
    wide.resize(wide.x, wide.y, wide.width * 3, wide.height);
    area->setArea(wide);
    sheet.add(*area, QStringLiteral("wide area"));

    // Two sections of 66 presets and 20 single pictures: 3 parameters, 10 further blocks in the
    // emitter, 4 provider states, 2 orientations and the wide area. Adding a picture means raising
    // the 20. A block skipped by a failed assertion in add ends the test here, before a screenshot
    // is saved.
    ASSERT_EQ(sheet.count(), 66 * 2 + 20);
    WidgetTesting::ensureTestApp();
    QLabel label;
    label.setPixmap(sheet.draw());
    // Gives the label the size of its pixmap, so that the screenshot holds the whole sheet.
    label.resize(label.sizeHint());
    WidgetTesting::saveScreenshot(&label, QStringLiteral("block_renderers_contact_sheet"));
}

} // namespace
