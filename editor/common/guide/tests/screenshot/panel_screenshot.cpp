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
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/values_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>

namespace {

using Ple::Eg::SectionId;

// A stand-in controller that shows one value list of a section in a widget of the panel's form.
class ListSection {
public:
    ListSection(Ple::EmitterGuide& panel, QWidget* container,
                std::function<Plm::Eg::MultiValue*(Plm::EmitterGuide*)> list)
        : editor_(&panel, container, Ple::Eg::ValueLimits())
        , list_(std::move(list))
    {
    }
    void setModel(Plm::EmitterGuide* guide) { editor_.setModel(guide ? list_(guide) : nullptr); }
    void updateFromModel() { editor_.updateFromModel(); }
    Ple::Eg::MultiValue& editor() { return editor_; }

private:
    Ple::Eg::MultiValue editor_;
    std::function<Plm::Eg::MultiValue*(Plm::EmitterGuide*)> list_;
};

// Hands the list section the whole guide, whatever the section.
struct GuideSlot final : Ple::Eg::SectionSlot {
    explicit GuideSlot(std::unique_ptr<ListSection> section)
        : section(std::move(section))
    {
    }
    void setGuide(Plm::EmitterGuide* guide) override { section->setModel(guide); }
    void updateFromModel() override { section->updateFromModel(); }
    std::unique_ptr<ListSection> section;
};

Ple::EmitterGuide::SectionFactory listSections()
{
    return [](SectionId id, Ple::EmitterGuide& panel) -> std::unique_ptr<Ple::Eg::SectionSlot> {
        const Ui_EmitterGuide& form = *panel.form();
        auto slot = [&panel](QWidget* container, std::function<Plm::Eg::MultiValue*(Plm::EmitterGuide*)> list) {
            return std::make_unique<GuideSlot>(std::make_unique<ListSection>(panel, container, std::move(list)));
        };
        switch (id) {
        case SectionId::Generation:
            return slot(form.generationContent, [](auto* g) { return &g->generation()->current()->value(); });
        case SectionId::PositionStart:
            return slot(form.startPosition_ValueGroup, [](auto* g) { return g->positionStart()->point()->values(); });
        case SectionId::Color:
            return slot(form.colorContent, [](auto* g) { return g->color()->value(); });
        case SectionId::Transparency:
            return slot(form.transparencyContent, [](auto* g) { return g->transparency()->value(); });
        default:
            return nullptr;
        }
    };
}

QColor pixelAt(const QImage& image, const QWidget& grabbed, const QWidget& widget, const QPoint& at)
{
    return image.pixelColor(widget.mapTo(&grabbed, at));
}

TEST(GuidePanelScreenshot, TheStyledPanelOverAReflectingEmitter)
{
    WidgetTesting::ensureTestApp();
    QFile styleFile(QStringLiteral(CORVANE_STYLE_SHEET));
    ASSERT_TRUE(styleFile.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    // The source: a start point on a path, the opacity over the particles' life.
    GuideTesting::ReflectingEmitter reflected;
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

    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host, listSections());
    panel.show();
    panel.setGuide(&guide);
    panel.resize(420, 900);
    const auto& curves = dynamic_cast<const Plm::Eg::Value::GraphBase&>(
        *guide.transparency()->value()->valueAt(0).kindObject());
    panel.onBlockIsBeingEdited(curves.curvesBlockId());
    panel.refreshFromModel();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const Ui_EmitterGuide& form = *panel.form();
    // The whole form, below the scroll area's view too.
    QWidget& contents = *form.EG_scrollAreaWidgetContents;
    const QImage image = contents.grab().toImage();
    WidgetTesting::saveScreenshot(&panel, QStringLiteral("guide_panel_reflected"));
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
    qApp->setStyleSheet(QString());
}

} // namespace
