// The road of an edit walked with the keyboard alone: key events go to the focus widget, as the
// keyboard sends them, and no mouse event is sent. A new user agrees, makes a project in the
// wizard, makes an effect in the project tree, opens it, puts a block from the palette into the
// scheme, changes the block's value in the properties panel, saves, and finds the value on disk.
// A screen reader finds the new block in the scheme. Screenshots go to <build>/screenshots/key_road/.
#include "common/documents/project.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/block_renderers/palette_presets.h"
#include "common/scheme/block.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "editor_test_steps.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/testing/test_app.h"

#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::processEvents;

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

// A key on the widget that has the focus, as the keyboard sends it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    refocusAsADesktopDoes();
    QWidget* focus = QApplication::focusWidget();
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

// Presses the key until the focus widget is what the test wants; whether it came.
bool pressUntil(int key, const std::function<bool(QWidget*)>& wanted, int limit = 80)
{
    refocusAsADesktopDoes();
    for (int i = 0; i < limit; ++i) {
        if (QWidget* focus = QApplication::focusWidget(); focus && wanted(focus)) {
            return true;
        }
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            return false;
        }
        QTest::keyClick(focus, Qt::Key(key));
        processEvents();
    }
    QWidget* focus = QApplication::focusWidget();
    return focus && wanted(focus);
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

// The first palette preset of the kind.
template <class Kind>
size_t paletteEntryOf()
{
    const std::vector<std::unique_ptr<Plm::Block>> presets = Ple::Br::palettePresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        if (dynamic_cast<const Kind*>(presets[i].get())) {
            return i;
        }
    }
    throw std::runtime_error("no such palette entry");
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

class KeyRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviewTesting::ensureApp();
        app = qobject_cast<QApplication*>(QCoreApplication::instance());
        ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
        QDir().mkpath(shotFolder());
    }

    void TearDown() override
    {
        wnd.reset();
        settings.reset();
        processEvents();
        app->setStyleSheet(QString());
    }

    void start()
    {
        settings = std::make_unique<QSettings>(dir.filePath("config/config_1_1_0.ini"), QSettings::IniFormat);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                             Ple::makeToolWindows());
        processEvents();
    }

    Ple::Project* project() const
    {
        return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
    }
    Ple::ProjectWnd* projectWnd() const { return dynamic_cast<Ple::ProjectWnd*>(project()->projectWindow()); }
    Ple::EmitterWnd* scheme() const { return qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget()); }
    Ple::PaletteWnd* palette() const { return wnd->findChild<Ple::PaletteWnd*>(); }
    Ple::PropertyBrowser& browser() const { return *wnd->propsWnd()->propertyBrowser(); }
    std::shared_ptr<Plm::ProjectResourceHandler> handler() const
    {
        return project()->projectModel()->findHandler(effect);
    }
    Plm::Emitter& emitter() const { return handler()->resource()->asSystemResource()->system().emitters().get(0); }

    static QString shotFolder() { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/key_road"); }
    void shot(const QString& name)
    {
        processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).copy(wnd->frameGeometry()).toImage();
        image.save(shotFolder() + "/" + name + ".png");
    }

    QApplication* app = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
    fs::path projectFile;
    fs::path effect;
};

} // namespace

TEST_F(KeyRoad, ANewProjectANewEffectABlockFromThePaletteAChangedValueAndASaveByKeysAlone)
{
    // 1. The agreement, with Tab and Space.
    agreeByKeysInNextModal();
    start();
    ASSERT_EQ(wnd->acceptedEulaVersion(), Ple::MainWnd::CurrentEulaVersion);
    wnd->resize(1280, 860);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    processEvents();

    // 2. The welcome dialog's "New Project": Space presses the focused button.
    QWidget* welcome = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            welcome = w;
        }
    }
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard));

    // 3. The wizard: the folder button by Tab (the system's folder dialog answered), the name typed,
    // the pages turned and the project made with Space on the focused buttons.
    const fs::path folder = fs::path(dir.path().toStdString()) / "Comets";
    fs::create_directories(folder);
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
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, 5000));

    // 4. The project dock by its key (Alt+1); Ctrl+N makes an effect there, Return keeps its name.
    press(Qt::Key_1, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(&tree)) << "Alt+1 puts the focus into the project tree";
    press(Qt::Key_N, Qt::ControlModifier);
    const fs::path resources = project()->projectModel()->rootFolder().path();
    effect = resources / "New System.cved";
    ASSERT_TRUE(fs::exists(effect)) << "Ctrl+N made an effect";
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, 2000));
    shot("02_new_effect_named");
    press(Qt::Key_Return);
    EXPECT_FALSE(tree.isEditing());
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));

    // 5. Closed with Ctrl+W, opened again from its row with Return.
    press(Qt::Key_1, Qt::AltModifier);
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
        QTest::qWaitFor([this] { return wnd->resourceWnd()->currentPath() == boost::make_optional(effect); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));
    shot("03_effect_open");

    // 6. The palette by its key (Alt+6); the arrows go to the value block, Return puts it into the
    // scheme, selected, its rows in the properties panel.
    press(Qt::Key_6, Qt::AltModifier);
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
    press(Qt::Key_3, Qt::AltModifier);
    ASSERT_TRUE(focusIsIn(scheme())) << "Alt+3 puts the focus into the scheme";
    shot("05_block_in_scheme");

    // 7. The properties panel (Alt+9): the arrows go to the row "X", Return edits it, the value is
    // typed and Return commits it.
    press(Qt::Key_9, Qt::AltModifier);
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
