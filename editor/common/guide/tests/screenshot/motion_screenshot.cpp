// The motion sections as the program styles them, on the X server of the tests: a picture of
// each to look at, and the controls a user sees in them.

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/section_slot.h"
#include "common/guide/sections/position_change.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/rotation.h"
#include "common/guide/testing/guide_testing.h"
#include "common/widgets/testing/widget_testing.h"
#include "ui_emitter_guide.h"
#include "ui_force_row.h"
#include "ui_rotation.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>

namespace {

// Builds an effect with two forces and a free rotation, shows it in a styled panel, saves the
// pictures and then checks the same widgets. The pictures are not compared with anything here;
// only the checks after them can fail on the content.
TEST(GuideMotionScreenshot, TheMotionSectionsWithForcesAndAFreeRotation)
{
    WidgetTesting::ensureTestApp();
    QFile styleFile(QStringLiteral(CORVANE_STYLE_SHEET));
    ASSERT_TRUE(styleFile.open(QIODevice::ReadOnly));
    // The sheet is set on the whole application before the panel exists, so the panel's widgets
    // are created with it in force.
    qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    // Declared before the panel and therefore destroyed after it, as the panel works on this
    // effect's guide.
    GuideTesting::GuidedEffect effect;
    Plm::EmitterGuide& guide = *effect.guide;
    // The type must change first: the cast that follows needs the forces object this call puts in
    // place.
    ASSERT_TRUE(guide.positionChange()->setType(Plm::Eg::PositionChange::Forces));
    auto& forces = dynamic_cast<Plm::Eg::PositionChangeForces&>(*guide.positionChange()->kind());
    ASSERT_TRUE(forces.addForce(Plm::Eg::PositionChangeForces::TurbulenceForce));
    ASSERT_TRUE(dynamic_cast<Plm::Eg::RotationControlled&>(*guide.rotation()->controlled())
                    .setMode(Plm::Eg::RotationControlled::FreeMode));

    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    panel.show();
    panel.setGuide(&guide);
    panel.resize(440, 900);
    // Each nested layout asks its parent in an event of its own.
    for (int i = 0; i < 50; ++i) {
        QApplication::processEvents();
    }
    const Ui_EmitterGuide& form = *panel.form();
    WidgetTesting::saveScreenshot(form.startPosition, QStringLiteral("guide_start_position"));
    WidgetTesting::saveScreenshot(form.changePosition, QStringLiteral("guide_movement_forces"));
    WidgetTesting::saveScreenshot(form.rotation, QStringLiteral("guide_rotation_free"));
    WidgetTesting::saveScreenshot(form.EG_scrollAreaWidgetContents, QStringLiteral("guide_motion_form"));

    // What the user sees: the forces kind checked with its two groups, two titled rows, the free
    // rotation with its axis.
    EXPECT_TRUE(form.changePosition_Forces->isChecked());
    EXPECT_TRUE(form.changePosition_VelocityGroup->isVisible());
    EXPECT_TRUE(form.changePosition_ForcesGroup->isVisible());
    EXPECT_FALSE(form.changePosition_PathGroup->isVisible());
    using Slot = Ple::Eg::SectionSlotFor<Ple::Eg::PositionChange, Plm::Eg::PositionChange>;
    // section() gives the general slot, and the cast reaches the controller of this particular
    // section. A slot of another type would throw here.
    const Ple::Eg::PositionChangeForces& rows =
        dynamic_cast<Slot&>(*panel.section(Ple::Eg::SectionId::PositionChange)).controller().forces();
    // One row comes with the forces kind and one from the added turbulence. This must hold before
    // row 1 is used below.
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_TRUE(rows.rowWidget(1)->isVisible());
    // Rows are numbered from zero, so the second one carries "#1".
    EXPECT_EQ(rows.rowForm(1).groupBox->title(), "#1: Turbulence");
    // A row squeezed to its title would be about one text line high. With a font height of 16 the
    // row must exceed 48 pixels, which shows that its contents were given room.
    EXPECT_GT(rows.rowWidget(1)->height(), rows.rowForm(1).groupBox->fontMetrics().height() * 3);
    const Ui_EmitterGuide_Rotation& rotation =
        dynamic_cast<Ple::Eg::SectionSlotFor<Ple::Eg::Rotation, Plm::Eg::Rotation>&>(
            *panel.section(Ple::Eg::SectionId::Rotation))
            .controller()
            .form();
    EXPECT_TRUE(rotation.free->isChecked());
    EXPECT_TRUE(rotation.axis->isVisible());
    EXPECT_FALSE(rotation.velocityFreeGroup->isVisible());
    // The style sheet belongs to the shared application object, so it is cleared for tests that
    // run later in the same process.
    qApp->setStyleSheet(QString());
}

} // namespace
