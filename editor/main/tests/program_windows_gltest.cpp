// The program's windows on an X server, from how they are painted up to the roads a user walks: the
// dark theme read back from the screen, the road of an edit driven by the mouse and keys, and the
// same road walked by the keyboard alone.
//
// Sections and their suites:
//   1. The dark theme on the screen               DarkTheme
//   2. The road of an edit                        Road
//   3. The road of an edit by the keyboard alone  KeyRoad

#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/func/func_curves.h"
#include "common/documents/auto_save_handler.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/project_settings_preview.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_folder_base.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/modal_answers.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/resource_window/tree.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/block_picker_popup.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/keyboard_navigation.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/testing/accessible_walk.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/testing/test_app.h"
#include "preview/testing/test_effects.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "editor_test_steps.h"
#include "road_fixture.h"

#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"

#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "qt_ext/mnemonic.h"
#include "qt_ext/testing/qt_test_files.h"
#include "qt_ext/testing/window_mapping.h"

#include "utils/curves/plot.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The dark theme on the screen ----
// The dark theme as read from the screen: in the project settings and the emitter guide of the
// editor a user starts, every check box, radio button and checkable group box stands out from the
// background around it (WCAG contrast at least 3:1), the disabled texts stay readable (4.5:1), and
// the axes picture keeps its labels whole and legible. Screenshots go to
// <build>/screenshots/dark_theme/.

namespace DarkThemeTests {

namespace fs = boost::filesystem;

using ShellTesting::processEvents;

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
        QtTestFiles::makeFolders(shotFolder());
        Plm::registerStandardExportFactories();
        program = std::make_unique<ShellTesting::MainWindowFixture>(EditorTesting::programSetup());
        wnd = &program->mainWnd();
        // The test steps the preview when it looks at it: no tick runs behind its back.
        dynamic_cast<Ple::PreviewWnd&>(*wnd->previewWnd()).setClock([] { return std::chrono::steady_clock::now(); });
        wnd->resize(1280, 860);
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd, utils::testing::HangGuardMs));
        wnd->openProject(program->createProject("proj"), false);
        processEvents();
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        ASSERT_FALSE(wnd->openProjects().empty());
        project = qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
        ASSERT_NE(project, nullptr);
    }

    void TearDown() override
    {
        program.reset();
        app->setStyleSheet(QString());
    }

    static QString shotFolder() { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/dark_theme"); }

    // The X screen once everything is drawn; kept under the name.
    QImage screen(const QString& name)
    {
        // The X server has handled every drawing request once a round trip to it has come back.
        processEvents();
        QGuiApplication::sync();
        processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QtTestFiles::savePicture(image, shotFolder() + "/" + name + ".png");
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
    std::unique_ptr<ShellTesting::MainWindowFixture> program;
    Ple::MainWnd* wnd = nullptr;
    Ple::Project* project = nullptr;
};

// Each tab of the project settings: the export sections' check boxes (on and off, with their
// disabled contents), the preview's radio buttons and its disabled "X points right".
TEST_F(DarkTheme, TheProjectSettingsIndicatorsAndDisabledTextsStandOut)
{
    Ple::DialogProjectSettings dialog(project, wnd);
    dialog.resize(520, 640);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, utils::testing::HangGuardMs));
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
    QDockWidget* dock = wnd->dock(Ple::DockId::EmitterGuide);
    ASSERT_NE(dock, nullptr);
    dock->raise();
    ASSERT_TRUE(QTest::qWaitFor([dock] { return dock->widget()->findChildren<QRadioButton*>().size() > 3; }, utils::testing::HangGuardMs));
    const QImage shot = screen("guide");
    EXPECT_GE(expectReadable(shot, *dock->widget()), 6);
}

// The axes picture of the Preview tab in its four arrangements: the labels lie wholly inside it
// and its Z axis is legible on the dialog.
TEST_F(DarkTheme, TheAxesLabelsStayInsideThePictureAndAreLegible)
{
    Ple::DialogProjectSettings dialog(project, wnd);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, utils::testing::HangGuardMs));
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

} // namespace DarkThemeTests

// ---- The road of an edit ----
// The road of an edit in the editor a user starts: the real main window with the program's backend
// and windows, driven by mouse and key events. A new user agrees, creates a project and an effect,
// sees it move, drops a block from the palette, links it, changes it in the properties panel,
// undoes, saves, quits and finds everything again; the effect changed on disk is reloaded and a
// damaged one refused. Screenshots of each step go to <build>/screenshots/road/.

namespace RoadTests {

namespace fs = boost::filesystem;

using EditorTesting::paletteEntryOf;
using EditorTesting::Road;
using EditorTesting::ValueColumn;
using EditorTesting::writeBytes;
using ShellTesting::actionNamed;
using ShellTesting::processEvents;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Clicks the named button of the next modal dialog that shows up.
void clickInNextModal(const char* buttonName)
{
    auto* timer = new QTimer();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, buttonName] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* button = modal->findChild<QPushButton*>(buttonName)) {
                timer->stop();
                timer->deleteLater();
                button->click();
            }
        }
    });
    timer->start();
}

// Chooses the entry of the next pop-up menu.
void chooseInNextMenu(const QString& text)
{
    auto* timer = new QTimer();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            QAction* action = actionNamed(*menu, text);
            menu->close();
            if (action) {
                action->trigger();
            }
        }
    });
    timer->start();
}

// Of every second pixel of every second row, those for which the test holds; it gets the pixel
// and the one at the same place of the other image (the image itself when there is none).
int countPixels(const QImage& image, const std::function<bool(QRgb, QRgb)>& test, const QImage* other = nullptr)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            count += test(image.pixel(x, y), (other ? *other : image).pixel(x, y));
        }
    }
    return count;
}

// Pixels that differ between two frames of the same size by more than a few levels.
int differingPixels(const QImage& a, const QImage& b)
{
    return countPixels(
        a,
        [](QRgb p, QRgb q) {
            return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24;
        },
        &b);
}

// Pixels of the colour's family: more red than green and blue (the new effect's quads).
int reddishPixels(const QImage& image)
{
    return countPixels(image, [](QRgb p, QRgb) {
        return qRed(p) > 120 && qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60;
    });
}

// Pixels near white (the quads of a white texture).
int whitePixels(const QImage& image)
{
    return countPixels(image, [](QRgb p, QRgb) { return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230; });
}

TEST_F(Road, ANewUserMakesAnEffectSeesItMoveChangesItUndoesSavesAndFindsItAgain)
{
    // 1. A fresh configuration: the agreement first, then the welcome dialog's "New Project".
    clickInNextModal("agreeButton");
    start();
    ASSERT_EQ(wnd->acceptedEulaVersion(), Ple::MainWnd::CurrentEulaVersion);
    wnd->resize(1280, 860);
    waitShown();
    shot("01_welcome");

    const fs::path folder = fs::path(dir.path().toStdString()) / "Comets";
    TestFiles::makeFolders(folder);
    QPushButton* newProject = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            newProject = w->findChild<QPushButton*>("newProject");
        }
    }
    ASSERT_NE(newProject, nullptr) << "the welcome dialog offers a new project";
    QTest::mouseClick(newProject, Qt::LeftButton);
    processEvents();
    Ple::DialogCreateProject* wizard = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::DialogCreateProject*>(w); d && d->isVisible()) {
            wizard = d;
        }
    }
    ASSERT_NE(wizard, nullptr);
    {
        DialogsTesting::ModalAnswers answers;
        answers.chooseFolder(folder);
        QTest::mouseClick(DialogsTesting::child<QToolButton>(wizard, "folderButton"), Qt::LeftButton);
        EXPECT_TRUE(answers.done());
    }
    auto* nameEdit = DialogsTesting::child<QLineEdit>(wizard, "name");
    nameEdit->selectAll();
    QTest::keyClicks(nameEdit, "Comets");
    for (int page = 0; page < 3; ++page) {
        QTest::mouseClick(DialogsTesting::child<QPushButton>(wizard, "next"), Qt::LeftButton);
    }
    QTest::mouseClick(DialogsTesting::child<QPushButton>(wizard, "create"), Qt::LeftButton);
    processEvents();
    projectFile = folder / "Comets.cvproj";
    ASSERT_NE(project(), nullptr);
    ASSERT_EQ(project()->path(), projectFile);

    // "Create effect" in the menu of the project window's root row; the name kept with Return. The
    // dialogs gone, a desktop gives the main window the keys again.
    ASSERT_TRUE(QtExtTesting::activateWindow(*wnd));
    Ple::Pw::Tree& tree = *projectWnd()->tree();
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, utils::testing::HangGuardMs));
    const fs::path resources = project()->projectModel()->rootFolder().path();
    auto* root = qobject_cast<Ple::Pw::TreeWidgetFolderBase*>(tree.rowWidget(resources));
    ASSERT_NE(root, nullptr);
    chooseInNextMenu("Create effect");
    QTest::mouseClick(root->createButton(), Qt::LeftButton);
    processEvents();
    effect = resources / "New System.cved";
    ASSERT_TRUE(fs::exists(effect));
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, utils::testing::HangGuardMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    processEvents();
    EXPECT_FALSE(tree.isEditing());

    // It opens in "Emitters", its emitter in the scheme, and the preview plays it.
    ASSERT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
    EXPECT_EQ(scheme()->shownModelEmitter(), &emitter());
    raise(Ple::DockId::Preview);
    const QImage first = frameWhere([this](const QImage& f) { return particlePixels(f) > 200; });
    EXPECT_GT(particlePixels(first), 200) << "particles over the background";
    EXPECT_EQ(reddishPixels(first), 0) << "the new project's default texture, not the checkerboard of a missing one";
    const QImage later = frameWhere([&first](const QImage& f) { return differingPixels(first, f) > 50; });
    EXPECT_GT(differingPixels(first, later), 50) << "the particles move";
    QtTestFiles::savePicture(first, shotFolder() + "/01_preview_frame.png");
    shot("02_new_effect_playing");

    // 2. A value block dragged from the palette into the scheme.
    raise(Ple::DockId::EmitterScheme);
    Plm::BlockConstructQuads* quads = nullptr;
    for (Plm::Block& b : emitter().allBlocks()) {
        quads = quads ? quads : dynamic_cast<Plm::BlockConstructQuads*>(&b);
    }
    ASSERT_NE(quads, nullptr);
    const QPoint dropAt = connectorPoint(*quads, Plm::BlockConstructQuads::SizeKey) + QPoint(80, -120);
    const std::vector<boost::uuids::uuid> idsBefore = emitter().allBlocks().ids();
    const size_t blocksBefore = idsBefore.size();
    ASSERT_TRUE(dragFromPalette(paletteEntryOf<Plm::BlockFuncDistrib<float>>(), dropAt));
    ASSERT_EQ(emitter().allBlocks().size(), blocksBefore + 1);
    Plm::BlockFuncDistrib<float>* value = nullptr;
    for (Plm::Block& b : emitter().allBlocks()) {
        if (std::find(idsBefore.begin(), idsBefore.end(), b.id()) == idsBefore.end()) {
            value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(&b);
        }
    }
    ASSERT_NE(value, nullptr) << "the dropped block is in the model";
    const boost::uuids::uuid valueId = value->id();
    ASSERT_NE(scheme()->editableEmitter()->scene()->findBlock(valueId), nullptr) << "and in the scheme";
    EXPECT_TRUE(handler()->isModified());

    // A second generator is refused.
    {
        DialogsTesting::ModalAnswers answers;
        answers.answer(QMessageBox::Ok);
        EXPECT_FALSE(dragFromPalette(paletteEntryOf<Plm::BlockGenerator>(), dropAt + QPoint(-200, 0)));
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, "Only one generator allowed.");
    }
    EXPECT_EQ(emitter().allBlocks().size(), blocksBefore + 1);

    // A link from the new block's output to the quads' size: the quads take its size.
    raise(Ple::DockId::Preview);
    const QImage beforeLink = frame();
    raise(Ple::DockId::EmitterScheme);
    value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(valueId));
    quads = quads ? dynamic_cast<Plm::BlockConstructQuads*>(emitter().findBlock(quads->id())) : nullptr;
    ASSERT_TRUE(value && quads);
    mouseDrag(connectorPoint(*value, Plm::BlockFuncDistrib<float>::OutputKey),
              connectorPoint(*quads, Plm::BlockConstructQuads::SizeKey));
    const Plm::ConnectorRef sizeInput = quads->connectorRefByKey(Plm::BlockConstructQuads::SizeKey);
    const boost::optional<uint32_t> sizeLink = emitter().findLinkIndex(sizeInput);
    ASSERT_TRUE(sizeLink.has_value());
    ASSERT_EQ(emitter().linkAt(*sizeLink).output.blockId, valueId) << "the size comes from the new block";
    shot("03_block_linked");
    const int litBefore = particlePixels(beforeLink);
    const QImage linked = frameWhere([&](const QImage& f) { return particlePixels(f) < litBefore / 2; });
    EXPECT_LT(particlePixels(linked), litBefore / 2) << "the quads shrink to the new block's value";

    // 3. A click on the block shows its editor in "Properties"; a typed value is one commit.
    raise(Ple::DockId::EmitterScheme);
    QTest::mouseClick(scheme()->viewport(), Qt::LeftButton, {}, blockPoint(*emitter().findBlock(valueId)));
    processEvents();
    wnd->raisePropertiesWindow();
    processEvents();
    ASSERT_NE(PropertiesTesting::propertyNamed(browser(), "X"), nullptr) << "the block's rows";
    const boost::uuids::uuid revisionBefore = handler()->revision();
    typeIntoRow("X", "60");
    value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(valueId));
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->value(), 60.0f);
    EXPECT_NE(handler()->revision(), revisionBefore) << "a new generation";
    EXPECT_TRUE(handler()->isModified());
    // The copy is deferred (AutoSave's tests fire its timers); a slow run may find it written already.
    const fs::path autosave = handler()->autosavePath();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(autosave); }, utils::testing::HangGuardMs)) << "the auto-save copy";
    const QImage changed = frameWhere([&](const QImage& f) { return particlePixels(f) > litBefore; });
    EXPECT_GT(particlePixels(changed), litBefore) << "the quads grow to 60";
    shot("04_value_changed");

    // 4. Undo and Redo of the "Effect" menu.
    triggerEffectMenu("Undo");
    value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(valueId));
    ASSERT_NE(value, nullptr);
    EXPECT_NE(value->value(), 60.0f);
    EXPECT_NE(shownNumber("X"), 60.0) << "the panel shows the old value";
    EXPECT_NE(scheme()->editableEmitter()->scene()->findBlock(valueId), nullptr);
    const QImage undone = frameWhere([&](const QImage& f) { return particlePixels(f) < litBefore / 2; });
    EXPECT_LT(particlePixels(undone), litBefore / 2);
    triggerEffectMenu("Redo");
    value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(valueId));
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->value(), 60.0f);
    EXPECT_EQ(shownNumber("X"), 60.0);
    const QImage redone = frameWhere([&](const QImage& f) { return particlePixels(f) > litBefore; });
    EXPECT_GT(particlePixels(redone), litBefore);
    shot("05_redone");

    triggerEffectMenu("Save");
    EXPECT_FALSE(handler()->isModified());
    EXPECT_FALSE(fs::exists(autosave)) << "saving removes the copy";

    // 5. Quit and start again: the project, the effect, the block, the value, the layout, the recents.
    const std::map<std::string, QRect> layout = dockPlaces();
    quit();
    start();
    wnd->resize(1280, 860);
    waitShown();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->path(), projectFile);
    EXPECT_EQ(dockPlaces(), layout);
    ASSERT_GT(wnd->recents()->size(), 0u);
    EXPECT_EQ(wnd->recentsMenu()->actions().front()->text(), "Comets");
    // The effect's row, double-clicked.
    Ple::Pw::Tree& again = *projectWnd()->tree();
    ASSERT_TRUE(QTest::qWaitFor([&again] { return !again.isLoading(); }, utils::testing::HangGuardMs));
    QTreeWidgetItem* row = again.itemOf(effect);
    ASSERT_NE(row, nullptr) << "the effect is listed";
    again.scrollToItem(row);
    const QPoint at = again.visualItemRect(row).center();
    QTest::mouseClick(again.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(again.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([this] { return wnd->resourceWnd()->currentPath().has_value(); }, utils::testing::HangGuardMs));
    EXPECT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));
    value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(valueId));
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->value(), 60.0f);
    const QImage reopened = frameWhere([&](const QImage& f) { return particlePixels(f) > litBefore; });
    EXPECT_GT(particlePixels(reopened), litBefore);
    shot("06_reopened");
}

// The open effect rewritten by another program is noticed and, when the user agrees, read again
// into every window; a damaged file is refused with a message, and the editor writes nothing over it.
TEST_F(Road, AnEffectRewrittenOnDiskIsReloadedAndADamagedOneIsRefusedAndLeftAlone)
{
    startWithNewEffect();
    ASSERT_FLOAT_EQ(sizeValue(), 30.0f);
    const boost::uuids::uuid sizeId = sizeBlockId();
    clickBlock(sizeId);
    ASSERT_NE(PropertiesTesting::propertyNamed(browser(), "X"), nullptr);
    const std::string saved30 = readBytes(effect);

    // Edited to 45 and saved; then another program puts the file of size 30 back.
    typeIntoRow("X", "45");
    triggerEffectMenu("Save");
    ASSERT_FLOAT_EQ(sizeValue(), 45.0f);
    {
        const auto boxes = rewriteOutside(saved30, {QMessageBox::Yes});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Effect was changed on disk.\n" + QString::fromStdString(effect.string()));
    }
    EXPECT_FLOAT_EQ(sizeValue(), 30.0f) << "read again";
    EXPECT_FALSE(handler()->isModified());
    EXPECT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect)) << "and open again";
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
    EXPECT_EQ(scheme()->shownModelEmitter(), &emitter());
    clickBlock(sizeId);
    // The properties of the block read again come with the next turns of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([this] { return PropertiesTesting::propertyNamed(browser(), "X") != nullptr; }, utils::testing::HangGuardMs));
    EXPECT_EQ(shownNumber("X"), 30.0);
    shot("07_reloaded_from_disk");

    // A damaged file: the message, the effect as it was, and the file left as it is.
    const std::string damaged = saved30.substr(0, saved30.size() / 3) + "damaged";
    {
        const auto boxes = rewriteOutside(damaged, {QMessageBox::Yes, QMessageBox::Ok});
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Effect was changed on disk.\n" + QString::fromStdString(effect.string()));
        EXPECT_EQ(boxes[1].title, "Error reading file");
        EXPECT_TRUE(boxes[1].text.endsWith(QString::fromStdString(effect.string()))) << boxes[1].text.toStdString();
    }
    EXPECT_FLOAT_EQ(sizeValue(), 30.0f) << "the editor keeps what it showed";
    EXPECT_TRUE(handler()->isModified()) << "as unsaved changes";
    EXPECT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
    clickBlock(sizeId);
    EXPECT_EQ(readBytes(effect), damaged) << "nothing written over it";
    // Still usable: an edit is drawn and committed.
    typeIntoRow("X", "50");
    EXPECT_FLOAT_EQ(sizeValue(), 50.0f);
    const fs::path autosave = handler()->autosavePath();
    Ple::AutoSaveHandler* autosaves = project()->autoSaveHandler();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(autosave) && autosaves->numPending() == 0; },
                                utils::testing::HangGuardMs))
        << "the auto-save copy";
    EXPECT_EQ(readBytes(effect), damaged) << "the auto-save copy goes beside it";
}

// Answers the next message box with the button once the condition holds, keeping its text.
class LateAnswer {
public:
    LateAnswer(QMessageBox::StandardButton button, std::function<bool()> when)
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, button, when = std::move(when)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            if (!open_) {
                open_ = true;
                text = box->text();
            }
            if (when()) {
                timer_.stop();
                box->button(button)->click();
            }
        });
        timer_.start(10);
    }
    bool answered() const { return open_ && !timer_.isActive(); }

    QString text;

private:
    QTimer timer_;
    bool open_ = false;
};

// No edit is lost on the way out: an edit typed just before the window closes is asked about, the
// auto-save that falls due while the question is open keeps it, "Cancel" leaves everything as it
// was, and "Yes" writes it.
TEST_F(Road, NoEditIsLostJustBeforeQuittingOrWhileTheSavePromptIsOpen)
{
    startWithNewEffect();
    const boost::uuids::uuid sizeId = sizeBlockId();
    clickBlock(sizeId);
    const fs::path autosave = handler()->autosavePath();

    // Two edits, the second before the event loop has run the first one's rebuild.
    typeIntoRow("X", "45");
    QtProperty* x = PropertiesTesting::propertyNamed(browser(), "X");
    ASSERT_NE(x, nullptr);
    browser().doubleManager()->setValue(x, 55.0);
    EXPECT_FLOAT_EQ(sizeValue(), 55.0f);

    // Closed at once: the question, open until the auto-save has written its copy, then Cancel.
    {
        LateAnswer cancel(QMessageBox::Cancel, [&autosave] { return fs::exists(autosave); });
        wnd->close();
        EXPECT_TRUE(QTest::qWaitFor([&cancel] { return cancel.answered(); }, utils::testing::HangGuardMs));
        processEvents();
        EXPECT_TRUE(cancel.text.startsWith("You have unsaved resource\n")) << cancel.text.toStdString();
    }
    ASSERT_TRUE(wnd->isVisible()) << "Cancel keeps the editor open";
    EXPECT_TRUE(handler()->isModified());
    EXPECT_FLOAT_EQ(sizeValue(), 55.0f);
    EXPECT_TRUE(fs::exists(autosave)) << "the copy written meanwhile holds the edit";
    EXPECT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));

    // Typed into the panel and closed before Return: asked about, saved with Yes.
    clickBlock(sizeId);
    {
        QtRefPropertyEditorView& view = *PropertiesTesting::viewOf(browser());
        QTreeWidgetItem* row = PropertiesTesting::rowNamed(browser(), "X");
        ASSERT_NE(row, nullptr);
        PropertiesTesting::clickCell(view, row, ValueColumn);
        processEvents();
        auto* spin = view.viewport()->findChild<QAbstractSpinBox*>();
        ASSERT_NE(spin, nullptr);
        wnd->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get(), utils::testing::HangGuardMs));
        spin->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([spin] { return spin->hasFocus(); }, utils::testing::HangGuardMs));
        spin->selectAll();
        QTest::keyClicks(spin, "65");
        EXPECT_FLOAT_EQ(sizeValue(), 55.0f) << "typed, not entered yet";
    }
    {
        LateAnswer yes(QMessageBox::Yes, [] { return true; });
        wnd->close();
        EXPECT_TRUE(QTest::qWaitFor([&yes] { return yes.answered(); }, utils::testing::HangGuardMs));
        processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return !wnd->isVisible(); }, utils::testing::HangGuardMs));
    wnd.reset();
    settings.reset();
    processEvents();
    EXPECT_FALSE(fs::exists(autosave)) << "saving removes the copy";

    // The file holds the last edit.
    std::unique_ptr<Plm::Project> reread = Plm::Project::open(projectFile);
    ASSERT_TRUE(reread);
    const std::shared_ptr<Plm::ProjectResourceHandler> saved = reread->findHandler(effect);
    ASSERT_TRUE(saved);
    saved->load();
    Plm::Emitter& e = saved->resource()->asSystemResource()->system().emitters().get(0);
    float size = -1.0f;
    for (Plm::Block& b : e.allBlocks()) {
        if (auto* quads = dynamic_cast<Plm::BlockConstructQuads*>(&b)) {
            const boost::optional<uint32_t> link =
                e.findLinkIndex(quads->connectorRefByKey(Plm::BlockConstructQuads::SizeKey));
            ASSERT_TRUE(link);
            size = dynamic_cast<Plm::BlockFuncDistrib<float>&>(*e.findBlock(e.linkAt(*link).output.blockId)).value();
        }
    }
    EXPECT_FLOAT_EQ(size, 65.0f);
}

// Undo, redo and a change on disk replace the effect's objects while every window shows them: the
// windows let go of the old ones and follow the new ones, and the user goes on editing.
TEST_F(Road, AReloadWhileEveryWindowShowsTheEffectLeavesNoWindowOnAnOldObject)
{
    startWithNewEffect({}, true);
    // A curves block: its editor fills "Properties" and the "Graph Editor".
    raise(Ple::DockId::EmitterScheme);
    const QPoint at = scheme()->viewport()->rect().center() + QPoint(200, -150);
    const std::vector<boost::uuids::uuid> before = emitter().allBlocks().ids();
    ASSERT_TRUE(dragFromPalette(paletteEntryOf<Plm::BlockFuncCurves>(), at));
    boost::uuids::uuid curvesId{};
    for (const boost::uuids::uuid& id : emitter().allBlocks().ids()) {
        curvesId = std::find(before.begin(), before.end(), id) == before.end() ? id : curvesId;
    }
    ASSERT_NE(emitter().findBlock(curvesId), nullptr);

    // Every window on the effect: the scheme and the guide on its emitter, the block's editor in
    // "Properties" and the "Graph Editor", the preview playing it.
    const auto everyWindowFollows = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
        EXPECT_EQ(scheme()->shownModelEmitter(), &emitter());
        EXPECT_EQ(scheme()->shownGuide(), emitter().guide());
        auto* editor = dynamic_cast<Ple::BlockPropsEditor*>(wnd->currentObjectPropsEditor());
        if (editor) {
            EXPECT_TRUE(editor->isValid());
            EXPECT_NE(emitter().findBlock(editor->blockId()), nullptr);
        }
        const QImage shown = frameWhere([this](const QImage& f) { return particlePixels(f) > 200; });
        EXPECT_GT(particlePixels(shown), 200) << "the preview plays the effect";
        raise(Ple::DockId::GraphEditor);
        raise(Ple::DockId::EmitterGuide);
        shot(QString("08_every_window_") + when);
    };
    clickBlock(curvesId);
    ASSERT_NE(dynamic_cast<Ple::Be::FuncCurves*>(wnd->currentObjectPropsEditor()), nullptr);
    everyWindowFollows("shown");

    // Undo takes the block away with its editors.
    triggerEffectMenu("Undo");
    EXPECT_EQ(emitter().findBlock(curvesId), nullptr);
    EXPECT_EQ(wnd->currentObjectPropsEditor(), nullptr) << "no editor of a block that is gone";
    everyWindowFollows("undone");

    // Redo brings it back; selected again, its rows edit the new object.
    triggerEffectMenu("Redo");
    ASSERT_NE(emitter().findBlock(curvesId), nullptr);
    clickBlock(curvesId);
    ASSERT_NE(dynamic_cast<Ple::Be::FuncCurves*>(wnd->currentObjectPropsEditor()), nullptr);
    everyWindowFollows("redone");

    // Saved, changed and saved again, then the first file put back by another program and read again.
    triggerEffectMenu("Save");
    const std::string bytes = readBytes(effect);
    const boost::uuids::uuid sizeId = sizeBlockId();
    clickBlock(sizeId);
    typeIntoRow("X", "40");
    triggerEffectMenu("Save");
    clickBlock(curvesId);
    EXPECT_EQ(rewriteOutside(bytes, {QMessageBox::Yes}).size(), 1u);
    ASSERT_NE(emitter().findBlock(curvesId), nullptr);
    EXPECT_FLOAT_EQ(sizeValue(), 30.0f);
    everyWindowFollows("reloaded");
    clickBlock(curvesId);
    auto* curves = dynamic_cast<Ple::Be::FuncCurves*>(wnd->currentObjectPropsEditor());
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->isValid());

    // The user goes on: the size block's value typed in the panel is one more step.
    clickBlock(sizeId);
    typeIntoRow("X", "35");
    EXPECT_FLOAT_EQ(sizeValue(), 35.0f);
    EXPECT_TRUE(handler()->isModified());
    everyWindowFollows("edited");
}

// Failures on the road: a texture that cannot be read, an effect the runtime refuses and a save
// that fails each show what they should, and the editor goes on working.
TEST_F(Road, AFailureOnTheRoadShowsItsMessageAndLeavesTheEditorUsable)
{
    DocumentsTesting::SmallFileSystem disk(8 << 20);
    startWithNewEffect(disk.available() ? disk.path() : fs::path());
    const fs::path texture = project()->projectModel()->settings().texturesDir() / "default.png";

    // The effect's texture is missing: the checkerboard; unreadable: still the checkerboard; a
    // real picture: drawn at the next check of the file (a check made here, as the timer makes it).
    writeBytes(texture, "not a picture");
    preview()->recheckTextures();
    const QImage unreadable = frameWhere([](const QImage& f) { return reddishPixels(f) > 200; });
    EXPECT_GT(reddishPixels(unreadable), 200) << "drawn with the checkerboard";
    QImage white(16, 16, QImage::Format_ARGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(QtTestFiles::savePicture(white, QString::fromStdString(texture.string())));
    preview()->recheckTextures();
    // However late the frames come, the effect goes on filling the view with white quads.
    const QImage plain = frameWhere([](const QImage& f) { return reddishPixels(f) == 0 && whitePixels(f) > 1000; });
    EXPECT_EQ(reddishPixels(plain), 0) << "the white picture replaces the red checkerboard";
    const int particles = whitePixels(plain);
    EXPECT_GT(particles, 1000);
    shot("09_texture_loaded");

    // The generator deleted in the scheme: the effect can't run; the preview frames it as one
    // with problems and draws none of it, and Undo plays it again.
    Plm::Block* generator = nullptr;
    for (Plm::Block& b : emitter().allBlocks()) {
        generator = generator ? generator : dynamic_cast<Plm::BlockGenerator*>(&b);
    }
    ASSERT_NE(generator, nullptr);
    const boost::uuids::uuid generatorId = generator->id();
    clickBlock(generatorId);
    raise(Ple::DockId::EmitterScheme);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get(), utils::testing::HangGuardMs));
    scheme()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->hasFocus(); }, utils::testing::HangGuardMs));
    QTest::keyClick(scheme(), Qt::Key_Delete);
    processEvents();
    ASSERT_EQ(emitter().findBlock(generatorId), nullptr);
    Ple::Preview::Layout2Wnd* layout = preview()->layoutWnd()->asLayout2Wnd();
    const QImage refused = frameWhere([&](const QImage& f) { return whitePixels(f) < particles / 10; });
    EXPECT_LT(whitePixels(refused), particles / 10) << "nothing of the refused effect is drawn";
    EXPECT_TRUE(layout->hasProblems()) << "framed as an effect with problems";
    shot("10_effect_refused");
    triggerEffectMenu("Undo");
    const QImage again = frameWhere([&](const QImage& f) { return whitePixels(f) > particles / 2; });
    EXPECT_GT(whitePixels(again), particles / 2) << "the effect plays again";
    EXPECT_FALSE(layout->hasProblems());

    // A save that fails: the message, the effect still unsaved; with room again it saves.
    if (!disk.available()) {
        GTEST_SKIP() << "no small file system to fill here";
    }
    clickBlock(sizeBlockId());
    typeIntoRow("X", "45");
    disk.fill();
    {
        DialogsTesting::ModalAnswers answers;
        answers.answer(QMessageBox::Ok);
        triggerEffectMenu("Save");
        EXPECT_TRUE(answers.done());
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "Error saving file");
        EXPECT_EQ(answers.boxes[0].text, "Can't save file\n" + QString::fromStdString(effect.string()));
    }
    EXPECT_TRUE(handler()->isModified());
    EXPECT_FLOAT_EQ(sizeValue(), 45.0f);
    TestFiles::remove(disk.path() / "filler");
    triggerEffectMenu("Save");
    EXPECT_FALSE(handler()->isModified());
}

} // namespace RoadTests

// ---- The road of an edit by the keyboard alone ----
// The road of an edit walked with the keyboard alone: key events go to the focus widget, as the
// keyboard sends them, and no mouse event is sent. A new user agrees, makes a project in the
// wizard, makes an effect in the project tree, opens it, puts a block from the palette into the
// scheme, changes the block's value in the properties panel, saves, and finds the value on disk.
// A screen reader finds the new block in the scheme. Screenshots go to <build>/screenshots/key_road/.

namespace KeyRoadTests {

namespace fs = boost::filesystem;

using EditorTesting::paletteEntryOf;
using EditorTesting::Road;
using EditorTesting::ValueColumn;
using QtExt::shownText;
using ShellTesting::processEvents;

// A desktop gives the focus back to the window under a modal one that closed; a bare X server
// leaves no window active. Done here as the desktop does it, only while no window is active: the
// modal window on top, else the main window.
void refocusAsADesktopDoes()
{
    if (QApplication::activeWindow()) {
        return;
    }
    QWidget* window = QApplication::activeModalWidget();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!window && w->isVisible() && qobject_cast<QMainWindow*>(w)) {
            window = w;
        }
    }
    if (window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        processEvents();
    }
}

// A key on the widget that has the focus (an open pop-up menu takes the keys first), as the
// keyboard sends it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    refocusAsADesktopDoes();
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* focus = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the focus for key " << key;
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    processEvents();
}

void type(const QString& text)
{
    refocusAsADesktopDoes();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    processEvents();
}

// Presses the key until the focus widget is what the test wants; whether it came. While no widget
// has the focus (its widget hidden as a page turns), the key goes to the active window, as the
// window system sends it there.
bool pressUntil(int key, const std::function<bool(QWidget*)>& wanted, int limit = 80)
{
    for (int i = 0;; ++i) {
        refocusAsADesktopDoes();
        QWidget* focus = QApplication::focusWidget();
        if (focus && wanted(focus)) {
            return true;
        }
        QWidget* target = focus ? focus : QApplication::activeWindow();
        if (i == limit || !target) {
            std::cerr << "pressUntil: after " << i << " presses the focus is on "
                      << (focus ? focus->metaObject()->className() : "nothing") << " \""
                      << (focus ? focus->objectName().toStdString() : std::string()) << "\"\n";
            return false;
        }
        QTest::keyClick(target, Qt::Key(key));
        processEvents();
    }
}

bool tabTo(QWidget* target)
{
    return target && pressUntil(Qt::Key_Tab, [target](QWidget* w) { return w == target; });
}

bool focusIsIn(const QWidget* w)
{
    const QWidget* focus = QApplication::focusWidget();
    return w && focus && (focus == w || w->isAncestorOf(focus));
}

// The agreement's button is reached with Tab and pressed with Space once the agreement shows.
void agreeByKeysInNextModal()
{
    auto* timer = new QTimer();
    timer->setInterval(0);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* agree = modal ? modal->findChild<QPushButton*>("agreeButton") : nullptr;
        if (!agree) {
            return;
        }
        if (!QApplication::focusWidget() || !modal->isAncestorOf(QApplication::focusWidget())) {
            // A desktop activates a new modal window; a bare X server may not.
            if (++*ticks == 200) {
                modal->activateWindow();
                QApplication::setActiveWindow(modal);
            }
            if (*ticks < 400) {
                return;
            }
        }
        timer->stop();
        timer->deleteLater();
        if (tabTo(agree)) {
            QTest::keyClick(agree, Qt::Key_Space);
        } else {
            ADD_FAILURE() << "Tab never reaches the agreement's button";
            agree->click();
        }
    });
    timer->start();
}

// Runs the steps once the next modal window shows and holds the focus, from a timer of the event
// loop (the window runs a loop of its own); the steps send keys as the keyboard does.
void inNextModal(std::function<void(QWidget* modal)> steps)
{
    auto* timer = new QTimer();
    timer->setInterval(0);
    QWidget* const before = QApplication::activeModalWidget();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, steps = std::move(steps), before] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        modal->activateWindow();
        QApplication::setActiveWindow(modal);
        steps(modal);
    });
    timer->start();
}

// Chooses the entry of the next pop-up menu by keys: Down until it is active, then Return.
void chooseByKeysInNextMenu(const QString& text)
{
    auto* timer = new QTimer();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        for (int i = 0; i < 20 && !(menu->activeAction() && shownText(menu->activeAction()->text()) == text); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        if (menu->activeAction() && shownText(menu->activeAction()->text()) == text) {
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            ADD_FAILURE() << "the keys never reach the entry " << text.toStdString();
            menu->close();
        }
    });
    timer->start();
}

// The road's editor, with the screenshots in a folder of their own.
class KeyRoad : public Road {
protected:
    QString shotFolder() const override { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/key_road"); }

    // The road's editor with a new effect, its window active as a desktop leaves a window the
    // user has just worked in.
    void startActiveWithNewEffect(bool defaultTexture = false)
    {
        startWithNewEffect({}, defaultTexture);
        wnd->activateWindow();
        QApplication::setActiveWindow(wnd.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get(), utils::testing::HangGuardMs));
        processEvents();
    }
};

TEST_F(KeyRoad, ANewProjectANewEffectABlockFromThePaletteAChangedValueAndASaveByKeysAlone)
{
    // 1. The agreement, with Tab and Space.
    agreeByKeysInNextModal();
    start();
    ASSERT_EQ(wnd->acceptedEulaVersion(), Ple::MainWnd::CurrentEulaVersion);
    wnd->resize(1280, 860);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), utils::testing::HangGuardMs));
    processEvents();

    // 2. The welcome dialog's "New Project": Space presses the focused button.
    QWidget* welcome = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            welcome = w;
        }
    }
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome, utils::testing::HangGuardMs));
    auto* newProject = welcome->findChild<QPushButton*>("newProject");
    ASSERT_TRUE(tabTo(newProject)) << "Tab reaches \"New Project\"";
    shot("01_welcome_new_project_focused");
    press(Qt::Key_Space);
    Ple::DialogCreateProject* wizard = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::DialogCreateProject*>(w); d && d->isVisible()) {
            wizard = d;
        }
    }
    ASSERT_NE(wizard, nullptr) << "Space on the focused button opened the wizard";
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard, utils::testing::HangGuardMs));

    // 3. The wizard: the folder button by Tab (the system's folder dialog answered), the name typed,
    // the pages turned and the project made with Space on the focused buttons.
    const fs::path folder = fs::path(dir.path().toStdString()) / "Comets";
    TestFiles::makeFolders(folder);
    {
        DialogsTesting::ModalAnswers answers;
        answers.chooseFolder(folder);
        ASSERT_TRUE(tabTo(DialogsTesting::child<QToolButton>(wizard, "folderButton")));
        press(Qt::Key_Space);
        EXPECT_TRUE(answers.done());
    }
    ASSERT_TRUE(tabTo(DialogsTesting::child<QLineEdit>(wizard, "name")));
    press(Qt::Key_A, Qt::ControlModifier);
    type("Comets");
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(tabTo(DialogsTesting::child<QPushButton>(wizard, "next"))) << "page " << page;
        press(Qt::Key_Space);
    }
    ASSERT_TRUE(tabTo(DialogsTesting::child<QPushButton>(wizard, "create")));
    press(Qt::Key_Space);
    projectFile = folder / "Comets.cvproj";
    ASSERT_NE(project(), nullptr);
    ASSERT_EQ(project()->path(), projectFile);
    Ple::Pw::Tree& tree = *projectWnd()->tree();
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, utils::testing::HangGuardMs));

    // 4. The project dock by its key (Alt+1); Ctrl+N makes an effect there, Return keeps its name.
    press(Ple::toolDock(Ple::DockId::Project).key, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(&tree)) << "Alt+1 puts the focus into the project tree";
    press(Qt::Key_N, Qt::ControlModifier);
    const fs::path resources = project()->projectModel()->rootFolder().path();
    effect = resources / "New System.cved";
    ASSERT_TRUE(fs::exists(effect)) << "Ctrl+N made an effect";
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, utils::testing::HangGuardMs));
    shot("02_new_effect_named");
    press(Qt::Key_Return);
    EXPECT_FALSE(tree.isEditing());
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));

    // 5. Closed with Ctrl+W, opened again from its row with Return.
    press(Ple::toolDock(Ple::DockId::Project).key, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(&tree));
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_FALSE(wnd->resourceWnd()->currentPath().has_value()) << "Ctrl+W closed the effect";
    ASSERT_TRUE(focusIsIn(&tree));
    QTreeWidgetItem* effectRow = tree.itemOf(effect);
    ASSERT_NE(effectRow, nullptr);
    for (int i = 0; i < 10 && tree.currentItem() != effectRow; ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(tree.currentItem(), effectRow) << "the arrows reach the effect's row";
    press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return wnd->resourceWnd()->currentPath() == boost::make_optional(effect); }, utils::testing::HangGuardMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
    shot("03_effect_open");

    // 6. The palette by its key (Alt+6); the arrows go to the value block, Return puts it into the
    // scheme, selected, its rows in the properties panel.
    press(Ple::toolDock(Ple::DockId::BlocksPalette).key, Qt::AltModifier);
    Ple::PaletteWnd* pal = palette();
    ASSERT_NE(pal, nullptr);
    ASSERT_TRUE(focusIsIn(pal)) << "Alt+6 puts the focus into the palette";
    const size_t entry = paletteEntryOf<Plm::BlockFuncDistrib<float>>();
    const auto isEntry = [entry](QWidget* w) {
        return w->property("blockEntryIndex").isValid() && w->property("blockEntryIndex").toULongLong() == entry;
    };
    ASSERT_TRUE(pressUntil(Qt::Key_Right, isEntry, 200)) << "the arrows reach the value block";
    shot("04_palette_entry_focused");
    const std::vector<boost::uuids::uuid> idsBefore = emitter().allBlocks().ids();
    press(Qt::Key_Return);
    ASSERT_EQ(emitter().allBlocks().size(), idsBefore.size() + 1) << "Return put the block into the scheme";
    Plm::BlockFuncDistrib<float>* value = nullptr;
    for (Plm::Block& b : emitter().allBlocks()) {
        if (std::find(idsBefore.begin(), idsBefore.end(), b.id()) == idsBefore.end()) {
            value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(&b);
        }
    }
    ASSERT_NE(value, nullptr);
    const boost::uuids::uuid valueId = value->id();
    processEvents();
    ASSERT_EQ(scheme()->editableEmitter()->selection(), std::vector<boost::uuids::uuid>{valueId});

    // A screen reader finds the new block in the scheme, by kind and caption.
    Ple::Es::Block* item = scheme()->editableEmitter()->scene()->findBlock(valueId);
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* schemeOnBus = QAccessible::queryAccessibleInterface(scheme());
    ASSERT_NE(schemeOnBus, nullptr);
    QAccessibleInterface* blockOnBus = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(blockOnBus, nullptr);
    EXPECT_GE(schemeOnBus->indexOfChild(blockOnBus), 0);
    EXPECT_EQ(blockOnBus->text(QAccessible::Name), Ple::blockAccessibleName(*item));
    EXPECT_TRUE(blockOnBus->text(QAccessible::Name).startsWith("Function: "));

    // In the scheme (Alt+3) the arrows move the selection off the block and back.
    press(Ple::toolDock(Ple::DockId::EmitterScheme).key, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(scheme())) << "Alt+3 puts the focus into the scheme";
    shot("05_block_in_scheme");

    // 7. The properties panel (Alt+9): the arrows go to the row "X", Return edits it, the value is
    // typed and Return commits it.
    press(Ple::toolDock(Ple::DockId::Properties).key, Qt::AltModifier);
    QtRefPropertyEditorView& rows = *PropertiesTesting::viewOf(browser());
    ASSERT_TRUE(focusIsIn(&rows)) << "Alt+9 puts the focus into the properties";
    QTreeWidgetItem* x = PropertiesTesting::rowNamed(browser(), "X");
    ASSERT_NE(x, nullptr) << "the block's rows";
    for (int i = 0; i < 40 && rows.currentItem() != x; ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(rows.currentItem(), x) << "the arrows reach the row";
    press(Qt::Key_Return);
    QWidget* cell = QApplication::focusWidget();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell, &rows) << "Return opened the cell's editor";
    press(Qt::Key_A, Qt::ControlModifier);
    type("60");
    shot("06_value_typed");
    press(Qt::Key_Return);
    value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(valueId));
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->value(), 60.0f);
    EXPECT_TRUE(handler()->isModified());

    // 8. Ctrl+S saves the effect; the file holds the value.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(handler()->isModified());
    const std::unique_ptr<Plm::Project> saved = Plm::Project::open(projectFile);
    ASSERT_TRUE(saved);
    const std::shared_ptr<Plm::ProjectResourceHandler> savedEffect = saved->findHandler(effect);
    ASSERT_TRUE(savedEffect);
    ASSERT_TRUE(savedEffect->load());
    const Plm::Emitter& savedEmitter = savedEffect->resource()->asSystemResource()->system().emitters().get(0);
    const auto* savedValue = dynamic_cast<const Plm::BlockFuncDistrib<float>*>(savedEmitter.findBlock(valueId));
    ASSERT_NE(savedValue, nullptr) << "the block is in the saved file";
    EXPECT_FLOAT_EQ(savedValue->value(), 60.0f);
    shot("07_saved");
}

// The quads block of the road's effect.
Plm::BlockConstructQuads* quadsOf(Plm::Emitter& emitter)
{
    for (Plm::Block& b : emitter.allBlocks()) {
        if (auto* quads = dynamic_cast<Plm::BlockConstructQuads*>(&b)) {
            return quads;
        }
    }
    return nullptr;
}

// The properties panel's rows by keys: Down, then Up, until the row is current.
bool arrowToRow(QtRefPropertyEditorView& rows, QTreeWidgetItem* row)
{
    for (const int key : {Qt::Key_Down, Qt::Key_Up}) {
        for (int i = 0; i < 60 && row && rows.currentItem() != row; ++i) {
            press(key);
        }
    }
    return row && rows.currentItem() == row;
}

// The quads block's rows by keys alone: the pencil of "Quad origin" reached with the arrows opens
// the origin picker with Space, whose arrows move the origin; the texture field opened with
// Return takes what is typed, and Tab reaches "Choose Texture", whose file dialog picks another.
TEST_F(KeyRoad, TheQuadOriginAndTheTextureAreChosenInThePropertiesByKeysAlone)
{
    startActiveWithNewEffect(true);
    Plm::BlockConstructQuads* quads = quadsOf(emitter());
    ASSERT_NE(quads, nullptr);
    const boost::uuids::uuid quadsId = quads->id();
    const glm::vec2 origin = quads->origin();

    // The guide's "Appearance properties..." shows the quads block's rows (Alt+8, Tab, Space).
    press(Ple::toolDock(Ple::DockId::EmitterGuide).key, Qt::AltModifier);
    auto* appearance = wnd->findChild<QPushButton*>("appearProps");
    ASSERT_TRUE(tabTo(appearance)) << "Tab reaches \"Appearance properties...\"";
    press(Qt::Key_Space);

    // Properties (Alt+9): the arrows reach the pencil of "Quad origin", Space opens the picker.
    press(Ple::toolDock(Ple::DockId::Properties).key, Qt::AltModifier);
    QtRefPropertyEditorView& rows = *PropertiesTesting::viewOf(browser());
    ASSERT_TRUE(focusIsIn(&rows));
    ASSERT_TRUE(arrowToRow(rows, PropertiesTesting::rowNamed(browser(), "Quad origin"))) << "the arrows reach the row";
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    ASSERT_EQ(rows.currentColumn(), PropertiesTesting::ActionColumn);
    EXPECT_EQ(WidgetTesting::focusedName(), "Pick the quad origin on the texture");
    bool picked = false;
    inNextModal([&picked](QWidget* picker) {
        // The view holds the focus: Right moves the origin, Tab and Space press "Close".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        auto* close = picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
        picked = tabTo(close);
        QTest::keyClick(close, Qt::Key_Space);
    });
    shot("08_origin_pencil_focused");
    press(Qt::Key_Space);
    EXPECT_TRUE(picked) << "Tab reaches the picker's Close";
    quads = dynamic_cast<Plm::BlockConstructQuads*>(emitter().findBlock(quadsId));
    ASSERT_NE(quads, nullptr);
    EXPECT_FLOAT_EQ(quads->origin().x, origin.x + 0.05f) << "the picker's arrow moved the origin";
    EXPECT_FLOAT_EQ(quads->origin().y, origin.y);

    // The texture: Return opens the field with the focus, what is typed and Return sets it.
    const fs::path textures = project()->projectModel()->settings().texturesDir();
    PreviewTesting::writeImage(textures / "typed.png", Qt::red);
    PreviewTesting::writeImage(textures / "chosen.png", Qt::green);
    ASSERT_TRUE(arrowToRow(rows, PropertiesTesting::rowNamed(browser(), "Texture")));
    // Up and Down keep the cell: Left goes back to the value.
    while (rows.currentColumn() > PropertiesTesting::ValueColumn) {
        press(Qt::Key_Left);
    }
    press(Qt::Key_Return);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr) << "Return gave the field the focus";
    EXPECT_EQ(field->accessibleName(), "Texture");
    press(Qt::Key_A, Qt::ControlModifier);
    type("typed.png");
    press(Qt::Key_Return);
    quads = dynamic_cast<Plm::BlockConstructQuads*>(emitter().findBlock(quadsId));
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->texture(), "typed.png");

    // Tab from the field reaches "Choose Texture"; Space opens the file dialog.
    press(Qt::Key_Return);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    press(Qt::Key_Tab);
    QWidget* choose = QApplication::focusWidget();
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->accessibleName(), "Choose Texture");
    {
        PropertiesTesting::ModalAnswers answers;
        answers.push(PropertiesTesting::ModalAnswers::chooseFile(textures / "chosen.png"));
        press(Qt::Key_Space);
        EXPECT_TRUE(QTest::qWaitFor([&answers] { return answers.pending() == 0; }, utils::testing::HangGuardMs));
        EXPECT_TRUE(answers.unanswered.isEmpty());
    }
    processEvents();
    quads = dynamic_cast<Plm::BlockConstructQuads*>(emitter().findBlock(quadsId));
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->texture(), "chosen.png");
    EXPECT_TRUE(handler()->isModified());
}

// The Graph Editor by keys alone: a curves block put into the scheme from the palette, Alt+0 puts
// the focus on its curves, Home selects the first key of the active curve and the bus is told it,
// the arrows move it, Insert adds a key after it; each is an edit of the block's curve.
TEST_F(KeyRoad, ACurveKeyIsMovedAndAnotherAddedInTheGraphEditorByKeysAlone)
{
    startActiveWithNewEffect();
    press(Ple::toolDock(Ple::DockId::BlocksPalette).key, Qt::AltModifier);
    const size_t entry = paletteEntryOf<Plm::BlockFuncCurves>();
    const auto isEntry = [entry](QWidget* w) {
        return w->property("blockEntryIndex").isValid() && w->property("blockEntryIndex").toULongLong() == entry;
    };
    ASSERT_TRUE(pressUntil(Qt::Key_Right, isEntry, 200)) << "the arrows reach the curves block";
    press(Qt::Key_Return);
    Plm::BlockFuncCurves* curves = nullptr;
    for (Plm::Block& b : emitter().allBlocks()) {
        curves = curves ? curves : dynamic_cast<Plm::BlockFuncCurves*>(&b);
    }
    ASSERT_NE(curves, nullptr);
    const boost::uuids::uuid curvesId = curves->id();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dynamic_cast<Ple::Be::FuncCurves*>(wnd->currentObjectPropsEditor()); },
                                utils::testing::HangGuardMs));
    const auto track = [&]() -> const Plot& {
        return dynamic_cast<Plm::BlockFuncCurves*>(emitter().findBlock(curvesId))->track(0);
    };
    const size_t keys = track().numKeys();
    ASSERT_GE(keys, 2u);
    const float time = track().key(0).time();
    const float value = track().key(0).inValue();

    press(Ple::toolDock(Ple::DockId::GraphEditor).key, Qt::AltModifier);
    QWidget* canvas = QApplication::focusWidget();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->objectName(), "PlotEdCanvas") << "Alt+0 puts the focus on the curves";
    EXPECT_FALSE(WidgetTesting::focusedName().isEmpty());
    WidgetTesting::BusRecorder bus;
    press(Qt::Key_Home);
    EXPECT_TRUE(bus.lastFocusName().startsWith(QStringLiteral("Key 1 of %1").arg(keys))) << bus.dump().toStdString();
    EXPECT_EQ(WidgetTesting::focusedName(), bus.lastFocusName());
    press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_GT(track().key(0).inValue(), value) << "Shift+Up moved the key up a grid step";
    EXPECT_FLOAT_EQ(track().key(0).time(), time);
    EXPECT_TRUE(handler()->isModified());
    shot("09_curve_key_moved");
    press(Qt::Key_Insert);
    ASSERT_EQ(track().numKeys(), keys + 1) << "Insert added a key";
    EXPECT_GT(track().key(1).time(), track().key(0).time());
    EXPECT_LT(track().key(1).time(), track().key(2).time());
    EXPECT_TRUE(bus.lastFocusName().startsWith(QStringLiteral("Key 2 of %1").arg(keys + 1)))
        << bus.dump().toStdString();
    // Undo takes the key back: each was one edit of the effect.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(track().numKeys(), keys);
}

// The Preview Scene by keys alone: Alt+5 puts the focus on its list, Shift+F10 on the header row
// opens its menu, whose "Add picture" adds a picture (its file dialog answered); the arrows select
// it again, Ctrl+Down moves it later in the draw order and Delete deletes it.
TEST_F(KeyRoad, ASceneObjectIsAddedMovedAndDeletedInThePreviewSceneByKeysAlone)
{
    startActiveWithNewEffect();
    Plm::Preview2::Scene& scene = handler()->resource()->asSystemResource()->scene();
    const std::vector<boost::uuids::uuid> before = scene.order().ids();
    press(Ple::toolDock(Ple::DockId::PreviewScene).key, Qt::AltModifier);
    auto* list = wnd->findChild<Ple::Preview::Tree2Wnd*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(focusIsIn(list)) << "Alt+5 puts the focus into the scene's list, not into "
                                 << (QApplication::focusWidget()
                                         ? QApplication::focusWidget()->metaObject()->className()
                                         : "nothing");
    EXPECT_EQ(WidgetTesting::namelessReason(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name)), "");
    for (int i = 0; i < 5 && list->currentItem() != list->headerRowItem(); ++i) {
        press(Qt::Key_Up);
    }
    ASSERT_EQ(list->currentItem(), list->headerRowItem());
    chooseByKeysInNextMenu("Add picture");
    {
        PropertiesTesting::ModalAnswers answers;
        answers.push(PropertiesTesting::ModalAnswers::reject());
        press(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&scene, &before] { return scene.order().size() == before.size() + 1; }, utils::testing::HangGuardMs))
            << "the menu's \"Add picture\" added a picture";
        EXPECT_TRUE(QTest::qWaitFor([&answers] { return answers.pending() == 0; }, utils::testing::HangGuardMs))
            << "the picture's file dialog";
    }
    processEvents();
    const boost::uuids::uuid picture = scene.order().ids().front();
    ASSERT_NE(scene.findObject(picture)->asPicture(), nullptr);
    shot("10_scene_picture_added");

    // Back in the list, its row is the selected one; Ctrl+Down moves it, Delete deletes it.
    press(Ple::toolDock(Ple::DockId::PreviewScene).key, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(list));
    for (int i = 0;
         i < 5 && (!list->findRow(list->currentItem()) || list->findRow(list->currentItem())->objectId != picture);
         ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_NE(list->findRow(list->currentItem()), nullptr);
    ASSERT_EQ(list->findRow(list->currentItem())->objectId, picture);
    press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(scene.order().ids().size(), 2u);
    EXPECT_EQ(scene.order().ids()[1], picture) << "Ctrl+Down drew it later";
    press(Qt::Key_Delete);
    EXPECT_EQ(scene.order().ids(), before) << "Delete deleted it";
    EXPECT_TRUE(handler()->isModified());
}

// The block picker by keys alone: Space in the scheme opens it, a block's caption typed into its
// filter highlights that block, told on the bus as the focus, and Return adds it to the scheme.
TEST_F(KeyRoad, ABlockIsPickedByNameInTheBlockPickerWithTheHighlightedEntryTold)
{
    startActiveWithNewEffect();
    Ple::PaletteWnd* pal = palette();
    ASSERT_TRUE(QTest::qWaitFor([pal] { return pal->pendingPictures() == 0; }, utils::testing::HangGuardMs));
    const size_t entry = paletteEntryOf<Plm::BlockFuncCurves>();
    const QString caption = pal->entries()[entry].caption;
    ASSERT_FALSE(caption.isEmpty());

    press(Ple::toolDock(Ple::DockId::EmitterScheme).key, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(scheme()));
    WidgetTesting::BusRecorder bus;
    press(Qt::Key_Space);
    auto* picker = qobject_cast<Ple::BlockPickerPopup*>(scheme()->blockPicker());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), picker->filterField());
    EXPECT_EQ(WidgetTesting::focusedName(), "Filter blocks");
    type(caption);
    EXPECT_EQ(bus.lastFocusName(), caption) << bus.dump().toStdString();
    EXPECT_EQ(picker->filterField()->accessibleDescription(), "Return adds " + caption);
    shot("11_picker_filtered");
    const size_t blocks = emitter().allBlocks().size();
    press(Qt::Key_Return);
    ASSERT_EQ(emitter().allBlocks().size(), blocks + 1);
    const std::vector<boost::uuids::uuid> selected = scheme()->editableEmitter()->selection();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NE(dynamic_cast<Plm::BlockFuncCurves*>(emitter().findBlock(selected.front())), nullptr);
}

// Every dock's key (Alt+1 to Alt+0) puts the focus on a control a screen reader hears by a real
// name, inside that dock.
TEST_F(KeyRoad, EveryDocksKeyLandsOnANamedControlOfIt)
{
    startActiveWithNewEffect();
    const QList<QAction*>& keys = wnd->keyboard()->dockActions();
    ASSERT_EQ(keys.size(), 10);
    for (QAction* key : keys) {
        SCOPED_TRACE(key->text().toStdString());
        const QKeySequence sequence = key->shortcut();
        ASSERT_EQ(sequence.count(), 1);
        press(sequence[0].key(), sequence[0].keyboardModifiers());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << (QApplication::activeWindow()
                                          ? QApplication::activeWindow()->metaObject()->className()
                                          : "no active window");
        EXPECT_NE(qobject_cast<QDockWidget*>(focus), focus) << "the focus lands on a control, not its dock";
        EXPECT_EQ(WidgetTesting::namelessReason(WidgetTesting::focusedName()), "")
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    }
}

// The project tree by keys: Return on an effect's row opens the effect and leaves the focus in the
// tree, the only list a screen reader hears holding it; F2 opens a named field whose Return
// commits the rename and leaves the keys in the tree.
TEST_F(KeyRoad, ReturnInTheProjectTreeOpensAnEffectInPlaceAndF2RenamesItByKeys)
{
    startActiveWithNewEffect();
    const fs::path resources = project()->projectModel()->rootFolder().path();
    fs::path second;
    project()->createSystem("Second", resources, [&second](const fs::path& path) { second = path; });
    ASSERT_FALSE(second.empty());
    Ple::Pw::Tree& tree = *projectWnd()->tree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isLoading() && tree.itemOf(second); }, utils::testing::HangGuardMs));

    press(Ple::toolDock(Ple::DockId::Project).key, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(&tree));
    for (int i = 0; i < 10 && tree.currentItem() != tree.itemOf(second); ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(tree.currentItem(), tree.itemOf(second));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return wnd->resourceWnd()->currentPath() == boost::make_optional(second); }, utils::testing::HangGuardMs));
    processEvents();
    EXPECT_TRUE(focusIsIn(&tree))
        << "the keys stay in the tree, not in "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    // Only the tree and its current row say they hold the focus (no dock's tab, no other list's row).
    const QStringList focused = WidgetTesting::focusedObjects(QAccessible::queryAccessibleInterface(wnd.get()));
    EXPECT_EQ(focused, WidgetTesting::focusedObjects(QAccessible::queryAccessibleInterface(&tree)));
    EXPECT_EQ(focused.size(), 2) << focused.join(" | ").toStdString();

    // F2 on the first effect's row, a new name and Return: renamed, and nothing opened.
    for (int i = 0; i < 10 && tree.currentItem() != tree.itemOf(effect); ++i) {
        press(Qt::Key_Up);
    }
    ASSERT_EQ(tree.currentItem(), tree.itemOf(effect));
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, utils::testing::HangGuardMs));
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(WidgetTesting::namelessReason(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name)), "");
    press(Qt::Key_A, Qt::ControlModifier);
    type("Renamed");
    press(Qt::Key_Return);
    const fs::path renamed = resources / "Renamed.cved";
    ASSERT_TRUE(QTest::qWaitFor([&renamed] { return fs::exists(renamed); }, utils::testing::HangGuardMs)) << "Return renamed the effect";
    processEvents();
    // The renamed effect becomes the active one under its new name; the keys stay in the tree.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return wnd->resourceWnd()->currentPath() == boost::make_optional(renamed); }, utils::testing::HangGuardMs));
    EXPECT_FALSE(tree.isEditing());
    EXPECT_TRUE(focusIsIn(&tree));
}

} // namespace KeyRoadTests

} // namespace
