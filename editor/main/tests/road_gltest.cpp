// The road of an edit in the editor a user starts: the real main window with the program's backend
// and windows, driven by mouse and key events. A new user agrees, creates a project and an effect,
// sees it move, drops a block from the palette, links it, changes it in the properties panel,
// undoes, saves, quits and finds everything again; the effect changed on disk is reloaded and a
// damaged one refused. Screenshots of each step go to <build>/screenshots/road/.
#include "common/documents/auto_refresh_handler.h"
#include "common/documents/auto_save_handler.h"
#include "common/documents/default_texture.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/resource_window/tree.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_folder_base.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/resource_window/resource_wnd.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/block.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/func/func_curves.h"
#include "common/block_renderers/palette_presets.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/widgets/graphics_button_widget.h"
#include "editor_test_steps.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/testing/test_app.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDockWidget>
#include <QDrag>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::actionNamed;
using EditorTesting::processEvents;

constexpr int ValueColumn = 1;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites the file in place, as another program does.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out << bytes;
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

// The palette entry of the first preset that is of the kind.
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

class Road : public ::testing::Test {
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

    // Starts the editor as main does on the configuration file of the test.
    void start()
    {
        settings = std::make_unique<QSettings>(dir.filePath("config/config_1_1_0.ini"), QSettings::IniFormat);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                             Ple::makeToolWindows());
        processEvents();
    }

    // Closes the main window as its close button does, then deletes it as main does.
    void quit()
    {
        wnd->close();
        processEvents();
        ASSERT_FALSE(wnd->isVisible());
        wnd.reset();
        settings.reset();
        processEvents();
    }

    // A started editor with the agreement accepted, a new project "proj" opened and a new effect
    // made in it with the project window's "Create effect", open in every window. The project is
    // made without the editor, so its effect shows the missing-texture checkerboard unless it is
    // given the default texture a project made by the editor has.
    void startWithNewEffect(const fs::path& root = {}, bool defaultTexture = false)
    {
        QSettings(dir.filePath("config/config_1_1_0.ini"), QSettings::IniFormat)
            .setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        start();
        EditorTesting::closeWelcomeDialogs();
        wnd->resize(1280, 860);
        waitShown();
        projectFile = (root.empty() ? fs::path(dir.path().toStdString()) : root) / "proj" / "proj.cvproj";
        fs::create_directories(projectFile.parent_path());
        const std::unique_ptr<Plm::Project> made = Plm::Project::create(projectFile);
        ASSERT_TRUE(made);
        if (defaultTexture) {
            ASSERT_TRUE(Ple::writeDefaultTexture(made->settings().texturesDir()));
        }
        wnd->openProject(projectFile, false);
        processEvents();
        ASSERT_NE(project(), nullptr);
        Ple::Pw::Tree& tree = *projectWnd()->tree();
        ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, 5000));
        const fs::path resources = project()->projectModel()->rootFolder().path();
        auto* root = qobject_cast<Ple::Pw::TreeWidgetFolderBase*>(tree.rowWidget(resources));
        ASSERT_NE(root, nullptr);
        root->createSystemAction()->trigger();
        processEvents();
        effect = resources / "New System.cved";
        ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, 2000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        processEvents();
        ASSERT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));
        ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));
    }

    // Until the project's disk watch listens again after the editor's own writes.
    void waitForTheDiskWatch()
    {
        // A write of another program while the editor writes (an auto-save, even one that finds
        // nothing to write) counts as the editor's own.
        Ple::AutoRefreshHandler* watch = project()->autoRefreshHandler();
        Ple::AutoSaveHandler* autosave = project()->autoSaveHandler();
        ASSERT_TRUE(QTest::qWaitFor(
            [this, watch, autosave] {
                return watch->isIdle() && autosave->numPending() == 0 && !project()->isRefreshing();
            },
            5000));
    }

    // Another program rewrites the effect's file; the boxes the editor shows then are answered in
    // order and returned.
    std::vector<DialogsTesting::ModalAnswers::Box> rewriteOutside(const std::string& bytes,
                                                                  std::initializer_list<QMessageBox::StandardButton> buttons)
    {
        DialogsTesting::ModalAnswers answers;
        for (QMessageBox::StandardButton button : buttons) {
            answers.answer(button);
        }
        waitForTheDiskWatch();
        writeBytes(effect, bytes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 8000)) << "the change is noticed";
        processEvents();
        return answers.boxes;
    }

    // Selects the block with a click in the scheme; its rows show in "Properties".
    void clickBlock(const boost::uuids::uuid& id)
    {
        raise("emitter_scheme");
        Plm::Block* block = emitter().findBlock(id);
        ASSERT_NE(block, nullptr);
        const Ple::Es::Block* shown = scheme()->editableEmitter()->scene()->findBlock(id);
        ASSERT_NE(shown, nullptr);
        // A scheme just raised or read again may still move its view on a busy machine, and the
        // click land beside the block: clicked again, a second apart (never a double click).
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            QTest::mouseClick(scheme()->viewport(), Qt::LeftButton, {}, blockPoint(*block));
            selected = QTest::qWaitFor([shown] { return shown->isSelected(); }, 1000);
        }
        ASSERT_TRUE(selected) << "the click selects the block";
        wnd->raisePropertiesWindow();
        processEvents();
    }

    // The id of the emitter's "Value" block that gives the quads their size.
    boost::uuids::uuid sizeBlockId() const
    {
        for (Plm::Block& b : emitter().allBlocks()) {
            if (auto* quads = dynamic_cast<Plm::BlockConstructQuads*>(&b)) {
                const boost::optional<uint32_t> link =
                    emitter().findLinkIndex(quads->connectorRefByKey(Plm::BlockConstructQuads::SizeKey));
                return link ? emitter().linkAt(*link).output.blockId : boost::uuids::uuid{};
            }
        }
        return {};
    }
    float sizeValue() const
    {
        auto* value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(sizeBlockId()));
        return value ? value->value() : -1.0f;
    }

    void waitShown()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
        processEvents();
    }

    Ple::Project* project() const
    {
        return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
    }
    Ple::ProjectWnd* projectWnd() const { return dynamic_cast<Ple::ProjectWnd*>(project()->projectWindow()); }
    Ple::ResourceWnd* resourceWnd() const { return dynamic_cast<Ple::ResourceWnd*>(wnd->resourceWnd()); }
    Ple::EmitterWnd* scheme() const { return qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget()); }
    Ple::PaletteWnd* palette() const { return wnd->findChild<Ple::PaletteWnd*>(); }
    Ple::PreviewWnd* preview() const { return dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd()); }
    Ple::Preview::View2Wnd* view() const { return preview()->layoutWnd()->asLayout2Wnd()->view(); }
    Ple::PropertyBrowser& browser() const { return *wnd->propsWnd()->propertyBrowser(); }

    std::shared_ptr<Plm::ProjectResourceHandler> handler() const
    {
        return project()->projectModel()->findHandler(effect);
    }
    Plm::Emitter& emitter() const
    {
        return handler()->resource()->asSystemResource()->system().emitters().get(0);
    }

    // Of every second pixel of every second row, those of the particles: bright, and off the
    // view's axes, which the preview draws in white over everything.
    int particlePixels(const QImage& image) const
    {
        const QPointF origin = preview()->layoutWnd()->asLayout2Wnd()->viewEditor()->mapFromScene(0, 0);
        int count = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                const bool onAxis = std::abs(x - origin.x()) < 3 || std::abs(y - origin.y()) < 3;
                count += !onAxis && std::max({qRed(p), qGreen(p), qBlue(p)}) > 100;
            }
        }
        return count;
    }

    // The preview's next frame as drawn into its frame buffer.
    QImage frame() const
    {
        preview()->frameTick();
        return view()->grabFramebuffer();
    }

    void raise(const char* dock)
    {
        wnd->dock(dock)->raise();
        processEvents();
    }

    // Where each dock in front sits, by title.
    std::map<std::string, QRect> dockPlaces() const
    {
        std::map<std::string, QRect> places;
        for (QDockWidget* d : wnd->findChildren<QDockWidget*>()) {
            // Docks behind another's tab are parked off the window.
            if (d->isVisible() && d->geometry().top() >= 0 && d->geometry().left() >= 0) {
                places[d->windowTitle().toStdString()] = d->isFloating() ? QRect() : d->geometry();
            }
        }
        return places;
    }

    static QString shotFolder() { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/road"); }
    // The X screen as the user sees it, into <build>/screenshots/road/<name>.png.
    void shot(const QString& name)
    {
        if (preview()->layoutWnd()->isVisible()) {
            preview()->frameTick();
            view()->repaint();
        }
        processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).copy(wnd->frameGeometry()).toImage();
        image.save(shotFolder() + "/" + name + ".png");
    }

    // The scheme view's point of a connector of the block.
    QPoint connectorPoint(const Plm::Block& block, int32_t key) const
    {
        Ple::Emitter* scene = scheme()->editableEmitter() ? scheme()->editableEmitter()->scene().get() : nullptr;
        const Ple::Connector* item = scene ? scene->findConnectorItem(block.connectorRefByKey(key)) : nullptr;
        if (!item) {
            ADD_FAILURE() << "no connector item";
            return {};
        }
        return scheme()->mapFromScene(item->sceneBoundingRect().center());
    }
    QPoint blockPoint(const Plm::Block& block) const
    {
        const std::shared_ptr<Ple::Emitter> scene = scheme()->editableEmitter()->scene();
        return scheme()->mapFromScene(scene->findBlock(block.id())->sceneBoundingRect().center());
    }
    void mouseDrag(const QPoint& from, const QPoint& to)
    {
        QWidget* viewport = scheme()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(viewport, from + (to - from) * i / 10);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        processEvents();
    }

    // Drags the palette's entry with the mouse; the drop lands on the scheme view's point.
    // Whether the scheme took it.
    bool dragFromPalette(size_t entry, const QPoint& at)
    {
        raise("palette_wnd");
        Ple::PaletteWnd& pal = *palette();
        EXPECT_TRUE(QTest::qWaitFor([&pal] { return pal.pendingPictures() == 0; }, 10000));
        QWidget* widget = nullptr;
        for (QWidget* w : pal.findChildren<QWidget*>()) {
            if (w->property("blockEntryIndex").isValid() && w->property("blockEntryIndex").toULongLong() == entry) {
                widget = w;
            }
        }
        if (!widget) {
            ADD_FAILURE() << "no palette entry " << entry;
            return false;
        }
        bool accepted = false;
        pal.setDragRunner([&](QDrag& drag) {
            EXPECT_TRUE(drag.mimeData()->hasFormat("application/corvane.serialized_block"));
            QWidget* target = scheme()->viewport();
            QDragEnterEvent entered(at, Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &entered);
            QDragMoveEvent moved(at, Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &moved);
            QDropEvent dropped(QPointF(at), Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
            accepted = dropped.isAccepted();
        });
        QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseMove(widget, QPoint(40, 40));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(40, 40));
        pal.setDragRunner({});
        processEvents();
        raise("emitter_scheme");
        return accepted;
    }

    // Types the text into the cell editor of the properties panel's row and presses Return.
    void typeIntoRow(const QString& path, const QString& text)
    {
        QtRefPropertyEditorView& view = *PropertiesTesting::viewOf(browser());
        QTreeWidgetItem* row = PropertiesTesting::rowNamed(browser(), path);
        ASSERT_NE(row, nullptr) << path.toStdString();
        view.scrollToItem(row);
        processEvents();
        PropertiesTesting::clickCell(view, row, ValueColumn);
        processEvents();
        QWidget* editor = nullptr;
        for (QWidget* child : view.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                editor = child;
            }
        }
        ASSERT_NE(editor, nullptr) << "no cell editor on " << path.toStdString();
        QWidget* input = editor;
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
            spin->selectAll();
        } else if (auto* line = editor->findChild<QLineEdit*>()) {
            line->selectAll();
            input = line;
        }
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        processEvents();
    }
    double shownNumber(const QString& path) const
    {
        QtProperty* p = PropertiesTesting::propertyNamed(browser(), path);
        return p ? browser().doubleManager()->value(p) : -1.0;
    }

    void triggerEffectMenu(const QString& text)
    {
        QAction* action = actionNamed(*wnd->effectMenu(), text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        ASSERT_TRUE(action->isEnabled()) << text.toStdString();
        action->trigger();
        processEvents();
    }

    // Runs the preview until the frame shows what the predicate wants; that frame.
    QImage frameWhere(const std::function<bool(const QImage&)>& wanted, int timeoutMs = 5000)
    {
        raise("preview_wnd");
        QImage image;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                image = frame();
                return wanted(image);
            },
            timeoutMs));
        return image;
    }

    QApplication* app = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
    fs::path projectFile;
    fs::path effect;
};

} // namespace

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
    fs::create_directories(folder);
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

    // "Create effect" in the menu of the project window's root row; the name kept with Return.
    Ple::Pw::Tree& tree = *projectWnd()->tree();
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, 5000));
    const fs::path resources = project()->projectModel()->rootFolder().path();
    auto* root = qobject_cast<Ple::Pw::TreeWidgetFolderBase*>(tree.rowWidget(resources));
    ASSERT_NE(root, nullptr);
    chooseInNextMenu("Create effect");
    QTest::mouseClick(root->createButton(), Qt::LeftButton);
    processEvents();
    effect = resources / "New System.cved";
    ASSERT_TRUE(fs::exists(effect));
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    processEvents();
    EXPECT_FALSE(tree.isEditing());

    // It opens in "Emitters", its emitter in the scheme, and the preview plays it.
    ASSERT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));
    EXPECT_EQ(scheme()->shownModelEmitter(), &emitter());
    raise("preview_wnd");
    const QImage first = frameWhere([this](const QImage& f) { return particlePixels(f) > 200; });
    EXPECT_GT(particlePixels(first), 200) << "particles over the background";
    EXPECT_EQ(reddishPixels(first), 0) << "the new project's default texture, not the checkerboard of a missing one";
    QImage later;
    QTest::qWait(100);
    later = frame();
    EXPECT_GT(differingPixels(first, later), 50) << "the particles move";
    first.save(shotFolder() + "/01_preview_frame.png");
    shot("02_new_effect_playing");

    // 2. A value block dragged from the palette into the scheme.
    raise("emitter_scheme");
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
    raise("preview_wnd");
    const QImage beforeLink = frame();
    raise("emitter_scheme");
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
    raise("emitter_scheme");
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(autosave); }, 4000)) << "the auto-save copy";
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
    ASSERT_TRUE(QTest::qWaitFor([&again] { return !again.isLoading(); }, 5000));
    QTreeWidgetItem* row = again.itemOf(effect);
    ASSERT_NE(row, nullptr) << "the effect is listed";
    again.scrollToItem(row);
    const QPoint at = again.visualItemRect(row).center();
    QTest::mouseClick(again.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(again.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([this] { return wnd->resourceWnd()->currentPath().has_value(); }, 3000));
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
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));
    EXPECT_EQ(scheme()->shownModelEmitter(), &emitter());
    clickBlock(sizeId);
    // The properties of the block read again come with the next turns of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([this] { return PropertiesTesting::propertyNamed(browser(), "X") != nullptr; }, 3000));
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
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));
    clickBlock(sizeId);
    EXPECT_EQ(readBytes(effect), damaged) << "nothing written over it";
    // Still usable: an edit is drawn and committed.
    typeIntoRow("X", "50");
    EXPECT_FLOAT_EQ(sizeValue(), 50.0f);
    QTest::qWait(2500);
    EXPECT_EQ(readBytes(effect), damaged) << "the auto-save copy goes beside it";
}

namespace {

// Answers the next message box with the button once it has been open for the time, keeping its text.
class LateAnswer {
public:
    LateAnswer(QMessageBox::StandardButton button, int afterMs)
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, button, afterMs] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            if (!open_.isValid()) {
                open_.start();
                text = box->text();
            }
            if (open_.elapsed() >= afterMs) {
                timer_.stop();
                box->button(button)->click();
            }
        });
        timer_.start(10);
    }
    bool answered() const { return open_.isValid() && !timer_.isActive(); }

    QString text;

private:
    QTimer timer_;
    QElapsedTimer open_;
};

} // namespace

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

    // Closed at once: the question, open for longer than the auto-save delay, then Cancel.
    {
        LateAnswer cancel(QMessageBox::Cancel, 2600);
        wnd->close();
        EXPECT_TRUE(QTest::qWaitFor([&cancel] { return cancel.answered(); }, 8000));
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
        spin->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([spin] { return spin->hasFocus(); }, 2000));
        spin->selectAll();
        QTest::keyClicks(spin, "65");
        EXPECT_FLOAT_EQ(sizeValue(), 55.0f) << "typed, not entered yet";
    }
    {
        LateAnswer yes(QMessageBox::Yes, 0);
        wnd->close();
        EXPECT_TRUE(QTest::qWaitFor([&yes] { return yes.answered(); }, 8000));
        processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return !wnd->isVisible(); }, 3000));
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
    raise("emitter_scheme");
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
        ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, 3000));
        EXPECT_EQ(scheme()->shownModelEmitter(), &emitter());
        EXPECT_EQ(scheme()->shownGuide(), emitter().guide());
        auto* editor = dynamic_cast<Ple::BlockPropsEditor*>(wnd->currentObjectPropsEditor());
        if (editor) {
            EXPECT_TRUE(editor->isValid());
            EXPECT_NE(emitter().findBlock(editor->blockId()), nullptr);
        }
        const QImage shown = frameWhere([this](const QImage& f) { return particlePixels(f) > 200; });
        EXPECT_GT(particlePixels(shown), 200) << "the preview plays the effect";
        raise("editor_wnd");
        raise("emitter_guide");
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
    // real picture: drawn at the next check of the file.
    writeBytes(texture, "not a picture");
    QTest::qWait(2200);
    const QImage unreadable = frameWhere([](const QImage& f) { return reddishPixels(f) > 200; });
    EXPECT_GT(reddishPixels(unreadable), 200) << "drawn with the checkerboard";
    QImage white(16, 16, QImage::Format_ARGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(QString::fromStdString(texture.string())));
    const QImage plain = frameWhere([](const QImage& f) { return reddishPixels(f) == 0; }, 6000);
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
    raise("emitter_scheme");
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    scheme()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->hasFocus(); }, 2000));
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
    fs::remove(disk.path() / "filler");
    triggerEffectMenu("Save");
    EXPECT_FALSE(handler()->isModified());
}
