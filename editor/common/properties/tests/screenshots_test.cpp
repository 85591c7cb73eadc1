// Pictures of the properties panel for a person to look at: every row kind in the styled panel,
// then the editors as the program shows them.
//
// Sections and their suites:
//   1. Styled panel                PanelScreenshot
//   2. Editors in the main window  EditorScreenshots

#include "common/accessors/emitter_accessor.h"
#include "common/documents/project.h"
#include "common/properties/editors/emitter_editor.h"
#include "common/properties/editors/system_editor.h"
#include "common/properties/paths/file_edit.h"
#include "common/properties/paths/image_path_edit.h"
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/modal_answers.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "editors_fixture.h"

#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "utils/testing/hang_guard.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

// ---- Styled panel ----

namespace PanelScreenshotTests {

using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;

using PropertiesTesting::ValueColumn;

// The panel as the editor shows it, with the application's style sheet, one row of every kind
// and the states a row can show: modified, external, with an action, read-only, being edited.
TEST(PanelScreenshot, EveryRowKindInTheStyledPanel)
{
    WidgetTesting::ensureTestApp();
    QFile styleFile(QStringLiteral(CORVANE_STYLE_SHEET));
    ASSERT_TRUE(styleFile.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    TestProps props;
    props.size.setOverride(4.0f);
    props.color.setExternal(true);
    props.rotation.setDefault(glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    TestObject object(PropertiesTesting::everyRowKind(props));
    object.reflection = true;

    Ple::PropsWnd wnd(nullptr);
    wnd.resize(420, 420);
    wnd.show();
    Ple::PropertyBrowser* browser = wnd.propertyBrowser();
    browser->setObject(&object);
    browser->setPropertyActionText(PropertiesTesting::propertyNamed(*browser, "texture"), QStringLiteral("🖉"));
    QtRefPropertyEditorView* view = PropertiesTesting::viewOf(*browser);
    PropertiesTesting::clickCell(*view, PropertiesTesting::rowNamed(*browser, "title"), ValueColumn);
    QApplication::processEvents();

    EXPECT_EQ(view->gridLineColor(), QColor(0x32, 0x41, 0x4B));
    EXPECT_FALSE(PropertiesTesting::propertyNamed(*browser, "shared")->isEnabled());
    // The orange outline while an object is shown.
    const QImage editing = wnd.grab().toImage();
    const QPoint edge = view->mapTo(&wnd, QPoint(0, view->height() / 2));
    EXPECT_EQ(editing.pixelColor(edge), QColor(0xFF, 0x55, 0x00));
    WidgetTesting::saveScreenshot(&wnd, QStringLiteral("properties_every_row_kind"));

    browser->setObject(nullptr);
    QApplication::processEvents();
    EXPECT_NE(wnd.grab().toImage().pixelColor(edge), QColor(0xFF, 0x55, 0x00));
    WidgetTesting::saveScreenshot(&wnd, QStringLiteral("properties_empty"));
    qApp->setStyleSheet(QString());
}

} // namespace PanelScreenshotTests

// ---- Editors in the main window ----
// The editors as the program shows them, in the main window's "Properties" dock with the
// application's style sheet, grabbed from the X server into <build>/screenshots.

namespace EditorScreenshotTests {

using PropertiesTesting::ModalAnswers;

using PropertiesTesting::ValueColumn;

class EditorScreenshots : public EditorsTesting::EditorsTest {
protected:
    void SetUp() override
    {
        EditorsTest::SetUp();
        QFile styleFile(QStringLiteral(CORVANE_STYLE_SHEET));
        ASSERT_TRUE(styleFile.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));
        effect = env->addEffect("fx", 2);
        env->mainWnd().resize(1280, 800);
        env->mainWnd().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&env->mainWnd(), utils::testing::HangGuardMs));
        env->mainWnd().raisePropertiesWindow();
    }
    void TearDown() override
    {
        env->mainWnd().setCurrentObjectPropsEditor(nullptr);
        EditorsTest::TearDown();
        qApp->setStyleSheet(QString());
    }

    void showEditor(Ple::ObjectPropsEditor* editor)
    {
        env->mainWnd().setCurrentObjectPropsEditor(editor);
        env->mainWnd().updateAllWindows();
        QApplication::processEvents();
    }
    QWidget* dock() const { return env->mainWnd().dock(Ple::DockId::Properties); }
    // The panel's orange outline shows while an editor is current.
    void expectOutlined() const
    {
        QWidget* panel = env->mainWnd().propsWnd()->widget();
        QtRefPropertyEditorView* view = PropertiesTesting::viewOf(browser());
        const QImage image = panel->grab().toImage();
        EXPECT_EQ(image.pixelColor(view->mapTo(panel, QPoint(0, view->height() / 2))), QColor(0xFF, 0x55, 0x00));
    }

    boost::filesystem::path effect;
};

TEST_F(EditorScreenshots, EffectEditor)
{
    env->system(effect).setFixedFpsOverride(true);
    env->system(effect).setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    env->system(effect).setSortingOverride(Plm::SystemSorting::PerEmitter);
    auto* editor = new Ple::SystemEditor(owner.get(), &env->mainWnd(), &env->project(), env->handler(effect).get());
    showEditor(editor);
    ASSERT_EQ(browser().properties().size(), 6);
    expectOutlined();
    WidgetTesting::saveScreenshot(dock(), QStringLiteral("effect_editor"));
}

TEST_F(EditorScreenshots, EmitterEditor)
{
    env->system(effect).setSortingOverride(Plm::SystemSorting::PerEmitter);
    env->system(effect).setBlendingOverride(Plm::SystemBlending::Add);
    env->emitter(effect, 0).setSorting(Plm::ParticlesSorting::OlderFirst);
    auto* editor = new Ple::Es::Editor(owner.get(), &env->mainWnd(), &env->project(),
                                       Ple::EmitterAccessor::create(env->handler(effect), env->emitterIds(effect).at(0)));
    showEditor(editor);
    ASSERT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
    EXPECT_FALSE(row("Blending")->isEnabled());
    expectOutlined();
    WidgetTesting::saveScreenshot(dock(), QStringLiteral("emitter_editor"));
}

// The image picker's dialog as it opens over the editor, and the texture picker in its cell.
TEST_F(EditorScreenshots, PathPickers)
{
    PropertiesTesting::TestProps props;
    props.texture.setOverride(std::string("fire/spark.png"));
    PropertiesTesting::TestObject object([&props](PropertiesTesting::TestObject& self) {
        self.addFileProp(nullptr, "texture", props.changer(props.texture));
        QtProperty* image = self.browser()->imagePathManager()->addProperty("image");
        self.browser()->imagePathManager()->setValue(image, "img/a.png");
        self.addToParent(nullptr, image);
    });
    // The image picker starts in the opened effect's folder.
    PlmTest::writeFile(effect.parent_path() / "img" / "a.png", "x");
    Q_EMIT env->mainWnd().resourceOpened(&env->project(), effect);
    // The panel gives the texture picker no project for this object: the test gives it one.
    browser().setObject(&object);
    browser().fileEditFactory()->setProject(&env->project());
    QtRefPropertyEditorView& view = *PropertiesTesting::viewOf(browser());

    ModalAnswers answers;
    answers.push([](QWidget* dialog) {
        WidgetTesting::saveScreenshot(dialog, QStringLiteral("image_picker_dialog"));
        ModalAnswers::reject()(dialog);
    });
    PropertiesTesting::clickCell(view, PropertiesTesting::rowNamed(browser(), "image"), ValueColumn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0 && QApplication::activeModalWidget() == nullptr; },
                                utils::testing::HangGuardMs));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Select image");
    EXPECT_EQ(answers.seen[0].directory, QString::fromStdString((effect.parent_path() / "img").string()));

    PropertiesTesting::clickCell(view, PropertiesTesting::rowNamed(browser(), "texture"), ValueColumn);
    QApplication::processEvents();
    auto* texture = view.findChild<Ple::FileEdit*>();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->value(), "fire/spark.png");
    WidgetTesting::saveScreenshot(dock(), QStringLiteral("texture_picker_in_cell"));
    browser().setObject(nullptr);
}

} // namespace EditorScreenshotTests

} // namespace
