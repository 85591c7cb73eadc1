// The panel as the program styles it, on the X server of the tests: a picture to look at, and the
// colours the style sheet gives its section frames, reflected overrides and the edited block's
// button.

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/section_slot.h"
#include "common/guide/testing/guide_testing.h"
#include "common/guide/values/multi_value.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "ui_emitter_guide.h"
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
#include "particle_layout_model/guide/sections/position_start.h"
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
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

using Ple::Eg::SectionId;

// A stand-in controller of the starting position, whose controller comes later: the start point's
// value list in the section's widget.
class StartPointSection {
public:
    StartPointSection(Ple::EmitterGuide& panel, QWidget* container)
        : editor_(&panel, container, Ple::Eg::ValueLimits())
    {
    }
    void setModel(Plm::Eg::PositionStart* section) { editor_.setModel(section ? section->point()->values() : nullptr); }
    void updateFromModel() { editor_.updateFromModel(); }

private:
    Ple::Eg::MultiValue editor_;
};

// The panel's controllers, with the stand-in for the starting position.
Ple::EmitterGuide::SectionFactory sections()
{
    return [](SectionId id, Ple::EmitterGuide& panel) -> std::unique_ptr<Ple::Eg::SectionSlot> {
        if (id == SectionId::PositionStart) {
            return Ple::Eg::makeSectionSlot(
                std::make_unique<StartPointSection>(panel, panel.form()->startPosition_ValueGroup),
                &Plm::EmitterGuide::positionStart);
        }
        return Ple::Eg::createSection(id, panel);
    };
}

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
        panel = std::make_unique<Ple::EmitterGuide>(nullptr, std::make_shared<GuideTesting::RecordingHost>(),
                                                    sections());
        panel->show();
        panel->setGuide(&guide);
        panel->resize(420, 900);
        panel->onBlockIsBeingEdited(edited);
        panel->refreshFromModel();
        for (int i = 0; i < 5; ++i) {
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

} // namespace
