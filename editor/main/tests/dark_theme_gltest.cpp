// The dark theme as read from the screen: in the project settings and the emitter guide of the
// editor a user starts, every check box, radio button and checkable group box stands out from the
// background around it (WCAG contrast at least 3:1), the disabled texts stay readable (4.5:1), and
// the axes picture keeps its labels whole and legible. Screenshots go to
// <build>/screenshots/dark_theme/.
#include "common/documents/project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/project_settings_preview.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "editor_test_steps.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/testing/test_app.h"

#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::processEvents;

// WCAG 2 contrast for graphical objects and for text.
constexpr double IndicatorContrast = 3.0;
constexpr double TextContrast = 4.5;

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb)
{
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the ring `gap` pixels around the rectangle have: what the rectangle
// stands on.
QRgb backgroundAround(const QImage& screen, const QRect& rect, int gap = 3)
{
    std::map<QRgb, int> counts;
    const QRect ring = rect.adjusted(-gap, -gap, gap, gap);
    for (int x = ring.left(); x <= ring.right(); ++x) {
        for (const int y : {ring.top(), ring.bottom()}) {
            ++counts[screen.pixel(x, y)];
        }
    }
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        for (const int x : {ring.left(), ring.right()}) {
            ++counts[screen.pixel(x, y)];
        }
    }
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// The strongest contrast to the background among the pixels of the rectangle's outline (its
// two outermost pixel rows and columns, the antialiased edge included).
double outlineContrast(const QImage& screen, const QRect& rect, QRgb background)
{
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const bool edge = x - rect.left() < 2 || rect.right() - x < 2 || y - rect.top() < 2
                              || rect.bottom() - y < 2;
            if (edge) {
                best = std::max(best, contrast(screen.pixel(x, y), background));
            }
        }
    }
    return best;
}

// The strongest contrast to the background inside the rectangle: a text's stems.
double strongestContrast(const QImage& screen, const QRect& rect, QRgb background)
{
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            best = std::max(best, contrast(screen.pixel(x, y), background));
        }
    }
    return best;
}

// A button's indicator and text on the screen; empty where a scroll area or the window hides them.
struct ButtonParts {
    QRect indicator;
    QRect text;
};

// The part of the widget's rectangle that is on the screen, in screen coordinates; empty unless
// all of it is.
QRect onScreen(const QWidget& widget, const QRect& rect)
{
    return widget.visibleRegion().contains(rect) ? rect.translated(widget.mapToGlobal(QPoint(0, 0))) : QRect();
}

ButtonParts partsOf(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.state |= button.isChecked() ? QStyle::State_On : QStyle::State_Off;
    const bool radio = qobject_cast<const QRadioButton*>(&button) != nullptr;
    QStyle* style = button.style();
    const QRect indicator = style->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
    const QRect text = style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                             &option, &button);
    return {onScreen(button, indicator), onScreen(button, text.intersected(button.rect()))};
}

QRect groupBoxIndicator(const QGroupBox& box)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.state |= box.isChecked() ? QStyle::State_On : QStyle::State_Off;
    return onScreen(box, box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &box));
}

QString describe(const QWidget& w, const QString& text)
{
    return QStringLiteral("%1 \"%2\"%3%4")
        .arg(w.metaObject()->className(), text, w.isEnabled() ? QString() : QStringLiteral(" (disabled)"),
             w.property("checked").toBool() ? QStringLiteral(" (checked)") : QString());
}

class DarkTheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviewTesting::ensureApp();
        app = qobject_cast<QApplication*>(QCoreApplication::instance());
        ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
        QDir().mkpath(shotFolder());
        Plm::registerStandardExportFactories();
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings, Ple::makeProjectBackend(),
                                             Ple::makeToolWindows());
        processEvents();
        EditorTesting::closeWelcomeDialogs();
        wnd->resize(1280, 860);
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
        const fs::path file = fs::path(dir.path().toStdString()) / "proj" / "proj.cvproj";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(Plm::Project::create(file));
        wnd->openProject(file, false);
        processEvents();
        ASSERT_FALSE(wnd->openProjects().empty());
        project = qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
        ASSERT_NE(project, nullptr);
    }

    void TearDown() override
    {
        wnd.reset();
        settings.reset();
        processEvents();
        app->setStyleSheet(QString());
    }

    static QString shotFolder() { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/dark_theme"); }

    // The X screen once everything is drawn; kept under the name.
    QImage screen(const QString& name)
    {
        processEvents();
        QTest::qWait(50);
        processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        image.save(shotFolder() + "/" + name + ".png");
        return image;
    }

    // Every visible check box, radio button and checkable group box under the widget reaches the
    // contrast with its indicator; the disabled ones' texts reach the text contrast. The number of
    // indicators measured.
    int expectReadable(const QImage& shot, const QWidget& root)
    {
        int measured = 0;
        for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !(qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))) {
                continue;
            }
            const ButtonParts parts = partsOf(*button);
            if (parts.indicator.isEmpty()) {
                continue;
            }
            const QRgb background = backgroundAround(shot, parts.indicator);
            EXPECT_GE(outlineContrast(shot, parts.indicator, background), IndicatorContrast)
                << describe(*button, button->text()).toStdString();
            ++measured;
            if (!button->isEnabled() && !button->text().isEmpty() && !parts.text.isEmpty()) {
                EXPECT_GE(strongestContrast(shot, parts.text, background), TextContrast)
                    << "text of " << describe(*button, button->text()).toStdString();
            }
        }
        for (QGroupBox* box : root.findChildren<QGroupBox*>()) {
            if (!box->isVisible() || !box->isCheckable()) {
                continue;
            }
            const QRect indicator = groupBoxIndicator(*box);
            if (indicator.isEmpty()) {
                continue;
            }
            const QRgb background = backgroundAround(shot, indicator);
            EXPECT_GE(outlineContrast(shot, indicator, background), IndicatorContrast)
                << describe(*box, box->title()).toStdString();
            ++measured;
        }
        for (QLabel* label : root.findChildren<QLabel*>()) {
            const QRect rect = label->isVisible() ? onScreen(*label, label->contentsRect()) : QRect();
            if (!rect.isEmpty() && !label->isEnabled() && !label->text().isEmpty() && label->pixmap().isNull()) {
                const QRgb background = backgroundAround(shot, rect, 1);
                EXPECT_GE(strongestContrast(shot, rect, background), TextContrast)
                    << describe(*label, label->text()).toStdString();
            }
        }
        return measured;
    }

    QApplication* app = nullptr;
    Plm::ExporterRegistryScope registry;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
    Ple::Project* project = nullptr;
};

} // namespace

// Each tab of the project settings: the export sections' check boxes (on and off, with their
// disabled contents), the preview's radio buttons and its disabled "X points right".
TEST_F(DarkTheme, TheProjectSettingsIndicatorsAndDisabledTextsStandOut)
{
    Ple::DialogProjectSettings dialog(project, wnd.get());
    dialog.resize(520, 640);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tabs = dialog.findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    int measured = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        tabs->setCurrentIndex(i);
        const QImage shot = screen(QStringLiteral("project_settings_%1").arg(i));
        measured += expectReadable(shot, *tabs->currentWidget());
    }
    // A section switched on shows its indicators checked and its contents enabled.
    const QList<QGroupBox*> sections = tabs->widget(2)->findChildren<QGroupBox*>();
    const auto section = std::find_if(sections.begin(), sections.end(), [](QGroupBox* b) { return b->isCheckable(); });
    ASSERT_NE(section, sections.end());
    (*section)->setChecked(true);
    tabs->setCurrentIndex(2);
    measured += expectReadable(screen("project_settings_export_on"), *tabs->currentWidget());
    EXPECT_GE(measured, 12) << "the tabs' indicators were found";
}

// The guide of a new effect's emitter: the generation kinds, the movement kinds and the other
// check boxes.
TEST_F(DarkTheme, TheGuidesIndicatorsStandOut)
{
    Plm::Project& model = *project->projectModel();
    const fs::path effect = model.createSystemResource("fx", model.rootFolder().path())->path();
    project->activateResource(effect);
    processEvents();
    QDockWidget* dock = wnd->dock("emitter_guide");
    ASSERT_NE(dock, nullptr);
    dock->raise();
    ASSERT_TRUE(QTest::qWaitFor([dock] { return dock->widget()->findChildren<QRadioButton*>().size() > 3; }, 3000));
    const QImage shot = screen("guide");
    EXPECT_GE(expectReadable(shot, *dock->widget()), 6);
}

// The axes picture of the Preview tab in its four arrangements: the labels lie wholly inside it
// and its Z axis is legible on the dialog.
TEST_F(DarkTheme, TheAxesLabelsStayInsideThePictureAndAreLegible)
{
    Ple::DialogProjectSettings dialog(project, wnd.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tabs = dialog.findChild<QTabWidget*>("tabWidget");
    tabs->setCurrentIndex(1);
    auto* picture = dialog.findChild<QLabel*>("axesPixmap_");
    auto* flipY = dialog.findChild<QCheckBox*>("flippedYCheck_");
    auto* flipZ = dialog.findChild<QCheckBox*>("flippedZCheck_");
    ASSERT_TRUE(picture && flipY && flipZ);
    for (const bool yDown : {true, false}) {
        for (const bool zForward : {false, true}) {
            SCOPED_TRACE(std::string(yDown ? "Y down" : "Y up") + (zForward ? ", Z forward" : ", Z back"));
            if (flipY->isChecked() != yDown) {
                flipY->click();
            }
            if (flipZ->isChecked() != zForward) {
                flipZ->click();
            }
            const QImage shot = screen(QStringLiteral("axes_%1_%2").arg(yDown).arg(zForward));
            const QRect rect(picture->mapToGlobal(QPoint(0, 0)), picture->size());
            const QRgb background = backgroundAround(shot, rect);
            // Whatever is drawn keeps off the picture's edge: nothing is cut there.
            QRect drawn;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    if (contrast(shot.pixel(x, y), background) > 1.5) {
                        drawn |= QRect(x, y, 1, 1);
                    }
                }
            }
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_TRUE(rect.adjusted(1, 1, -1, -1).contains(drawn))
                << "drawn " << drawn.x() - rect.x() << "," << drawn.y() - rect.y() << " " << drawn.width() << "x"
                << drawn.height();
            // Each axis colour reads on the dialog.
            const auto* tab = dialog.findChild<Ple::ProjectSettingsPreview*>();
            ASSERT_NE(tab, nullptr);
            for (const char* axis : {"axisXColor", "axisYColor", "axisZColor"}) {
                const QColor colour = tab->property(axis).value<QColor>();
                ASSERT_TRUE(colour.isValid()) << axis;
                EXPECT_GE(contrast(colour.rgb(), background), IndicatorContrast) << axis;
            }
        }
    }
}
