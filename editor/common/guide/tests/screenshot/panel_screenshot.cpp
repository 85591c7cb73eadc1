// The panel as the program styles it, on the X server of the tests: a picture to look at, and the
// colours the style sheet gives its section frames, reflected overrides and the edited block's
// button.

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/section_slot.h"
#include "common/guide/sections/position_change.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/rotation.h"
#include "common/guide/testing/guide_testing.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "ui_emitter_guide.h"
#include "ui_force_row.h"
#include "ui_rotation.h"
#include "ui_value_fixed.h"
#include "ui_value_graphs.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_color.h"
#include "common/guide/values/value_graphs.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/values_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

QColor pixelAt(const QImage& image, const QWidget& grabbed, const QWidget& widget, const QPoint& at)
{
    return image.pixelColor(widget.mapTo(&grabbed, at));
}

// The application styled as the program styles it, and the panel over a guide.
class GuidePanelScreenshot : public testing::Test {
protected:
    GuidePanelScreenshot()
    {
        WidgetTesting::ensureTestApp();
        QFile styleFile(QStringLiteral(CORVANE_STYLE_SHEET));
        EXPECT_TRUE(styleFile.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));
    }
    ~GuidePanelScreenshot() override
    {
        panel.reset();
        qApp->setStyleSheet(QString());
    }
    // Shows the guide with the block the properties panel edits, its widgets laid out.
    void show(Plm::EmitterGuide& guide, const boost::uuids::uuid& edited)
    {
        panel = std::make_unique<Ple::EmitterGuide>(nullptr, std::make_shared<GuideTesting::RecordingHost>());
        panel->show();
        panel->setGuide(&guide);
        panel->resize(420, 900);
        panel->onBlockIsBeingEdited(edited);
        panel->refreshFromModel();
        // Each nested layout asks its parent in an event of its own.
        for (int i = 0; i < 50; ++i) {
            QApplication::processEvents();
        }
    }

    // The guides' owners, which outlive the panel.
    std::optional<GuideTesting::ReflectingEmitter> reflecting;
    std::optional<GuideTesting::GuidedEffect> guided;
    std::unique_ptr<Ple::EmitterGuide> panel;
};

TEST_F(GuidePanelScreenshot, TheStyledPanelOverAReflectingEmitter)
{
    // The source: a start point on a path, the opacity over the particles' life.
    GuideTesting::ReflectingEmitter& reflected = reflecting.emplace();
    Plm::EmitterGuide& source = *reflected.source.guide;
    ASSERT_TRUE(source.positionStart()->point()->values()->valueAt(0).setKind(Plm::Eg::ValueKind::PointFromPath));
    ASSERT_TRUE(source.transparency()->value()->valueAt(0).setKind(Plm::Eg::ValueKind::OverParticleLife));
    reflected.sync();
    Plm::EmitterGuide& guide = reflected.guide();
    // The reflection's own colour.
    auto& colour = dynamic_cast<Plm::Eg::Value::FixedBase&>(*guide.color()->value()->valueAt(0).kindObject());
    colour.setValue(0, 1.0f);
    colour.setValue(1, 0.6f);
    colour.setValue(2, 0.2f);

    const auto& curves = dynamic_cast<const Plm::Eg::Value::GraphBase&>(
        *guide.transparency()->value()->valueAt(0).kindObject());
    show(guide, curves.curvesBlockId());
    const Ui_EmitterGuide& form = *panel->form();
    // The whole form, below the scroll area's view too.
    QWidget& contents = *form.EG_scrollAreaWidgetContents;
    const QImage image = contents.grab().toImage();
    WidgetTesting::saveScreenshot(panel.get(), QStringLiteral("guide_panel_reflected"));
    WidgetTesting::saveScreenshot(&contents, QStringLiteral("guide_panel_reflected_form"));

    // Each section's frame in its colour, on its left border.
    EXPECT_EQ(pixelAt(image, contents, *form.color, QPoint(0, form.color->height() / 2)), QColor("#FFAB91"));
    EXPECT_EQ(pixelAt(image, contents, *form.transparency, QPoint(0, form.transparency->height() / 2)),
              QColor("#81D4FA"));
    EXPECT_EQ(pixelAt(image, contents, *form.generation, QPoint(0, form.generation->height() / 2)), QColor("#FFF59D"));

    // The overridden colour's frame is dashed; the button of the curves being edited is orange.
    auto* fixedGroup = form.colorContent->findChild<Ple::Eg::ReflectedWidget*>("fixedGroup");
    ASSERT_NE(fixedGroup, nullptr);
    EXPECT_TRUE(fixedGroup->isOverridden());
    int dashed = 0;
    for (int x = 0; x < fixedGroup->width(); ++x) {
        dashed += pixelAt(image, contents, *fixedGroup, QPoint(x, 0)) == QColor("#A9B2C3");
    }
    EXPECT_GT(dashed, fixedGroup->width() / 4);
    auto* button = form.transparencyContent->findChild<QPushButton*>("overParticleLife_EditGraph");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->property("editing").toBool());
    EXPECT_EQ(pixelAt(image, contents, *button, QPoint(0, button->height() / 2)), QColor("#FF5500"));
}

// The sections of an emitter of its own, each away from its default: custom values, a path
// terminator, even periodic generation, rectangular particles with a multiplier, a texture grid.
TEST_F(GuidePanelScreenshot, TheStyledPanelWithEverySectionInUse)
{
    GuideTesting::GuidedEffect& effect = guided.emplace();
    Plm::EmitterGuide& guide = *effect.guide;
    Plm::Eg::CustomValueList& custom = *guide.customValues();
    for (const char* name : {"Heat", "Spin"}) {
        custom.at(*custom.add()).rename(name);
    }
    custom.setCollapsed(false);
    ASSERT_TRUE(guide.termination()->addTerminator(Plm::Eg::TerminationBase::PathType));
    ASSERT_TRUE(guide.generation()->setType(Plm::Eg::Generation::EvenPeriodic));
    ASSERT_TRUE(guide.size()->setSizeType(Plm::Eg::Size::Rect));
    ASSERT_TRUE(guide.size()->setChangeType(Plm::Eg::Size::MultiplierType));
    ASSERT_TRUE(guide.texMapping()->setType(Plm::Eg::TexMapping::Grid));
    auto& grid = dynamic_cast<Plm::Eg::TexMappingGrid&>(*guide.texMapping()->current());
    grid.setColumns(4);
    grid.setRows(2);

    show(guide, guide.termination()->at(1).blockId());
    const Ui_EmitterGuide& form = *panel->form();
    QWidget& contents = *form.EG_scrollAreaWidgetContents;
    const QImage image = contents.grab().toImage();
    WidgetTesting::saveScreenshot(&contents, QStringLiteral("guide_panel_sections_form"));

    // The path terminator's button is the one the properties panel edits.
    auto* editPath = form.termination_ListParent->findChild<QPushButton*>("buttonEditPath");
    ASSERT_NE(editPath, nullptr);
    EXPECT_EQ(pixelAt(image, contents, *editPath, QPoint(0, editPath->height() / 2)), QColor("#FF5500"));
    // Each custom value's edit button shows on its title line.
    const auto buttons = form.customValuesContent->findChildren<QToolButton*>("EditCustomValueNameButton");
    ASSERT_EQ(buttons.size(), 2);
    for (const QToolButton* button : buttons) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->y(), 0);
    }
    // The grid's " X " keeps the section's font.
    auto* times = form.textureGridContent->findChild<QLabel*>("label_2");
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->font().pointSize(), 8);
    EXPECT_TRUE(form.textureGrid->isChecked());
}

// The motion sections away from their defaults: motion with a directed and a turbulence force,
// the free controlled rotation.
TEST_F(GuidePanelScreenshot, TheStyledMotionSectionsWithForcesAndAFreeRotation)
{
    GuideTesting::GuidedEffect& effect = guided.emplace();
    Plm::EmitterGuide& guide = *effect.guide;
    ASSERT_TRUE(guide.positionChange()->setType(Plm::Eg::PositionChange::Forces));
    auto& forces = dynamic_cast<Plm::Eg::PositionChangeForces&>(*guide.positionChange()->kind());
    ASSERT_TRUE(forces.addForce(Plm::Eg::PositionChangeForces::TurbulenceForce));
    ASSERT_TRUE(dynamic_cast<Plm::Eg::RotationControlled&>(*guide.rotation()->controlled())
                    .setMode(Plm::Eg::RotationControlled::FreeMode));

    show(guide, boost::uuids::uuid{});
    const Ui_EmitterGuide& form = *panel->form();
    WidgetTesting::saveScreenshot(form.startPosition, QStringLiteral("guide_start_position"));
    WidgetTesting::saveScreenshot(form.changePosition, QStringLiteral("guide_movement_forces"));
    WidgetTesting::saveScreenshot(form.rotation, QStringLiteral("guide_rotation_free"));

    // The forces kind checked with its two groups, two titled rows, each as high as it asks.
    EXPECT_TRUE(form.changePosition_Forces->isChecked());
    EXPECT_TRUE(form.changePosition_VelocityGroup->isVisible());
    EXPECT_TRUE(form.changePosition_ForcesGroup->isVisible());
    EXPECT_FALSE(form.changePosition_PathGroup->isVisible());
    using Movement = Ple::Eg::SectionSlotFor<Ple::Eg::PositionChange, Plm::Eg::PositionChange>;
    const auto& rows =
        dynamic_cast<Movement&>(*panel->section(Ple::Eg::SectionId::PositionChange)).controller().forces().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->form->groupBox->title(), "#1: Turbulence");
    for (const auto& row : rows) {
        EXPECT_TRUE(row->widget->isVisible());
        EXPECT_GE(row->widget->height(), row->widget->minimumSizeHint().height());
    }
    // The free rotation with its axis.
    using Rotation = Ple::Eg::SectionSlotFor<Ple::Eg::Rotation, Plm::Eg::Rotation>;
    const Ui_EmitterGuide_Rotation& rotation =
        dynamic_cast<Rotation&>(*panel->section(Ple::Eg::SectionId::Rotation)).controller().form();
    EXPECT_TRUE(rotation.free->isChecked());
    EXPECT_TRUE(rotation.axis->isVisible());
    EXPECT_FALSE(rotation.velocityFreeGroup->isVisible());
}

} // namespace
