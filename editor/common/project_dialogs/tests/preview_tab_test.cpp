/*
 * Checks the preview page of the project settings: what its controls write, what loading shows,
 * and the small axes picture that follows the flips and the axis colours. Settings are read
 * straight after a click or key press, with no apply step between. The picture is judged by
 * sampling pixels of the label's pixmap near points where an axis line is expected. Style sheets
 * are set on the whole application, so the fixture clears them after each test.
 */
#include "common/project_dialogs/project_settings_preview.h"

#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "dialogs_fixture.h"

#include "particle_layout_model/project/project_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>

using DialogsTesting::child;

namespace {

// The picture's drawing area starts 10 pixels in and is 108 pixels wide and high.
constexpr int Margin = 10;
// With the margin on both sides this fills the 128 pixel label: 10 + 108 + 10.
constexpr int Side = 108;

class PreviewTab : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        settings = std::make_unique<Plm::ProjectSettings>(dir.path());
        tab = std::make_unique<Ple::ProjectSettingsPreview>(nullptr, settings.get());
        ASSERT_TRUE(DialogsTesting::showAndWait(tab.get()));
    }
    void TearDown() override
    {
        // The style sheet belongs to the application, not to the tab, so without this reset one
        // test's colours would carry over into the next.
        qApp->setStyleSheet(QString());
        DialogsTest::TearDown();
    }

    QImage picture() const { return child<QLabel>(tab.get(), "axesPixmap_")->pixmap().toImage(); }
    // Whether the picture shows the axis colour at a point of the drawing area or next to it (the
    // lines are antialiased).
    bool shows(double x, double y, const QColor& axis) const
    {
        const QImage image = picture();
        const int cx = static_cast<int>(Margin + x);
        const int cy = static_cast<int>(Margin + y);
        // Reads the 3 by 3 block round the point. The point (72, 36) is pixel (82, 46), so columns
        // 81 to 83 and rows 45 to 47 are tried. For coordinates from 0 to 108 the block stays
        // inside the 128 pixel picture.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor pixel = image.pixelColor(cx + dx, cy + dy);
                // Pixels with an alpha of 200 or less never count, whatever their colour. Each
                // channel may be off by up to 39: for the axis colour (64, 64, 255) a pixel of
                // (90, 90, 230) still matches.
                if (pixel.alpha() > 200 && std::abs(pixel.red() - axis.red()) < 40 &&
                    std::abs(pixel.green() - axis.green()) < 40 && std::abs(pixel.blue() - axis.blue()) < 40) {
                    return true;
                }
            }
        }
        return false;
    }
    Ple::QDoubleSpinBoxExt* angle() const { return child<Ple::QDoubleSpinBoxExt>(tab.get(), "projPerspAngle_"); }

    // Has to outlive the tab, which holds a raw pointer to it; the order of declaration sees to
    // that.
    std::unique_ptr<Plm::ProjectSettings> settings;
    std::unique_ptr<Ple::ProjectSettingsPreview> tab;
};

} // namespace

TEST_F(PreviewTab, ShowsTheDefaultsOfANewProject)
{
    EXPECT_EQ(child<QComboBox>(tab.get(), "rendererType_")->currentText(), "PSBin (CPU)");
    EXPECT_TRUE(child<QRadioButton>(tab.get(), "projOrthoRadio_")->isChecked());
    EXPECT_EQ(child<QComboBox>(tab.get(), "projPerspAngleType_")->currentText(), "Horizontal");
    EXPECT_EQ(angle()->text(), "45.00");
    auto* x = child<QCheckBox>(tab.get(), "checkBox");
    EXPECT_TRUE(x->isChecked());
    EXPECT_FALSE(x->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(tab.get(), "flippedYCheck_")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(tab.get(), "flippedZCheck_")->isChecked());
    EXPECT_EQ(child<QLabel>(tab.get(), "axesPixmap_")->size(), QSize(128, 128));
    WidgetTesting::saveScreenshot(tab.get(), "project_settings_preview");
}

TEST_F(PreviewTab, EachControlWritesItsSetting)
{
    auto* renderer = child<QComboBox>(tab.get(), "rendererType_");
    // The key goes to the focused combo box. Down on the closed box moves one entry on, here from
    // index 0 to 1, and the setting holds that index.
    renderer->setFocus();
    QTest::keyClick(renderer, Qt::Key_Down);
    EXPECT_EQ(settings->rendererType(), 1);
    EXPECT_EQ(renderer->currentText(), "GPU33 (GPU)");

    DialogsTesting::clickButton(child<QRadioButton>(tab.get(), "projPerspRadio_"));
    EXPECT_EQ(settings->projection(), 1);
    auto* angleType = child<QComboBox>(tab.get(), "projPerspAngleType_");
    angleType->setFocus();
    QTest::keyClick(angleType, Qt::Key_Down);
    EXPECT_EQ(settings->perspType(), 1);
    DialogsTesting::clickButton(child<QRadioButton>(tab.get(), "projOrthoRadio_"));
    EXPECT_EQ(settings->projection(), 0);

    DialogsTesting::clickButton(child<QCheckBox>(tab.get(), "flippedYCheck_"));
    EXPECT_FALSE(settings->flippedY());
    DialogsTesting::clickButton(child<QCheckBox>(tab.get(), "flippedZCheck_"));
    EXPECT_TRUE(settings->flippedZ());
    // The disabled X check box takes no clicks.
    DialogsTesting::clickButton(child<QCheckBox>(tab.get(), "checkBox"));
    EXPECT_TRUE(child<QCheckBox>(tab.get(), "checkBox")->isChecked());
}

TEST_F(PreviewTab, TheAngleIsStoredAsAWholeNumberAndLoadingNeverWritesItBack)
{
    // The fraction is cut off, not rounded: 45.7 would round to 46 but is stored as 45, and the
    // field then shows the stored number.
    DialogsTesting::typeIntoSpinBox(angle(), "45.7");
    EXPECT_EQ(settings->perspAngle(), 45.0f);
    EXPECT_EQ(angle()->text(), "45.00");
    DialogsTesting::typeIntoSpinBox(angle(), "60");
    EXPECT_EQ(settings->perspAngle(), 60.0f);

    // Shown as its whole part; the stored value stays as it was.
    settings->setPerspAngle(30.6f);
    tab->loadFromSettings();
    EXPECT_EQ(angle()->text(), "30.00");
    // If loading wrote the shown 30.00 back, merely opening the page would change the project from
    // 30.6 to 30.
    EXPECT_EQ(settings->perspAngle(), 30.6f);
    // The slot of whole degrees stores them.
    tab->projPerspAngleChanged(12);
    EXPECT_EQ(settings->perspAngle(), 12.0f);
}

TEST_F(PreviewTab, ThePictureFollowsTheFlips)
{
    const QColor red(0xFF, 0, 0), green(0, 0xFF, 0), blue(0x40, 0x40, 0xFF);
    // A third is 36, so the origin lies at (36, 36) with Y down and at (36, 72) with Y up. The
    // sampled points lie on the arms, away from the origin where the three lines meet.
    const double third = Side / 3.0;
    // Y down (the default): origin at a third of the height, Y arrow below it, Z towards the lower left.
    EXPECT_TRUE(shows(2 * third, third, red));
    // The x of 35.5 becomes column 45 once the margin is added and the fraction cut, and the y of
    // 90 becomes row 100.
    EXPECT_TRUE(shows(third - 0.5, 2.5 * third, green));
    EXPECT_FALSE(shows(third - 0.5, 0.5 * third, green));
    EXPECT_TRUE(shows(0.5 * third, 1.5 * third, blue));

    DialogsTesting::clickButton(child<QCheckBox>(tab.get(), "flippedYCheck_"));
    // Y up: the origin at two thirds of the height and the Y arrow above it.
    EXPECT_TRUE(shows(2 * third, 2 * third, red));
    EXPECT_TRUE(shows(third - 0.5, 0.5 * third, green));
    EXPECT_FALSE(shows(third - 0.5, 2.5 * third, green));

    DialogsTesting::clickButton(child<QCheckBox>(tab.get(), "flippedZCheck_"));
    // Z forward: towards the upper right.
    EXPECT_TRUE(shows(1.5 * third, 1.5 * third, blue));
    // This is where Z would end from the present origin if it still pointed to the lower left, at
    // (18, 90).
    EXPECT_FALSE(shows(0.5 * third, 2.5 * third, blue));
    WidgetTesting::saveScreenshot(tab.get(), "project_settings_preview_flipped");
}

TEST_F(PreviewTab, TheStyleSheetsColoursRedrawThePicture)
{
    QFile styleFile(QStringLiteral(CORVANE_STYLE_SHEET));
    ASSERT_TRUE(styleFile.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));
    // Pending events are handled first, so that the colours the style sheet sets are in place
    // before they are read.
    QApplication::processEvents();
    EXPECT_EQ(tab->axisXColor(), QColor(0xFF, 0, 0));
    EXPECT_EQ(tab->axisYColor(), QColor(0, 0xFF, 0));
    // Lighter than the blue of a widget without the style sheet: legible on the dark dialog.
    EXPECT_EQ(tab->axisZColor(), QColor(0x6B, 0x7B, 0xFF));
    EXPECT_EQ(tab->axisBackground(), QColor(0, 0, 0, 0));
    WidgetTesting::saveScreenshot(tab.get(), "project_settings_preview_styled");

    const double third = Side / 3.0;
    // Appended after the sheet's own rules, so it wins over an earlier one of equal specificity.
    // Qt style sheets write the "::" of a class name as "--".
    qApp->setStyleSheet(qApp->styleSheet() + "\nPle--ProjectSettingsPreview { qproperty-axisXColor: #00FFFF; }");
    QApplication::processEvents();
    EXPECT_TRUE(shows(2 * third, third, QColor(0, 0xFF, 0xFF)));
}
