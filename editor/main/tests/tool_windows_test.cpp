// The program's dock windows: each dock holds the window its area provides, wired as the program
// wires it.
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"

#include "particle_layout_model/graph/random_uuid.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

TEST(ToolWindows, ThePropertiesDockHoldsTheStyledPanelAndTheListenerFollowsIt)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    QTemporaryDir dir;
    QSettings settings(dir.filePath("config.ini"), QSettings::IniFormat);
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    Ple::MainWnd wnd("1.4.11-linux", "", settings, Ple::makeProjectBackend(), Ple::makeToolWindows());
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
            d->hide();
        }
    }

    auto* panel = qobject_cast<Ple::PropsWnd*>(wnd.dock("properties_wnd")->contentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(wnd.propsWnd(), panel);
    Ple::PropertyBrowser* browser = panel->propertyBrowser();
    EXPECT_EQ(PropertiesTesting::viewOf(*browser)->gridLineColor(), QColor(0x32, 0x41, 0x4B));

    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd.propsEditingListener());
    ASSERT_NE(listener, nullptr);
    QSignalSpy blocks(listener, &Ple::BlockPropsEditingListener::blockIsBeingEdited);
    PropertiesTesting::TestProps props;
    PropertiesTesting::TestObject object(PropertiesTesting::everyRowKind(props));
    object.blockId = Plm::randomUuid();
    browser->setObject(&object);
    ASSERT_EQ(blocks.count(), 1);
    EXPECT_EQ(blocks.at(0).at(0).value<boost::optional<boost::uuids::uuid>>(), object.blockId);
    EXPECT_TRUE(browser->property("editing").toBool());
    browser->setObject(nullptr);
    EXPECT_EQ(blocks.count(), 2);
}

TEST(ToolWindows, TheSchemeDockHoldsTheSchemeViewThatTheUpdatePassReaches)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    QTemporaryDir dir;
    QSettings settings(dir.filePath("config.ini"), QSettings::IniFormat);
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    Ple::MainWnd wnd("1.4.11-linux", "", settings, Ple::makeProjectBackend(), Ple::makeToolWindows());
    QApplication::processEvents();

    auto* view = qobject_cast<Ple::EmitterWnd*>(wnd.dock("emitter_scheme")->contentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(wnd.emitterSchemeWnd()->widget(), view);
    EXPECT_EQ(view->mainWnd(), &wnd);
    EXPECT_EQ(view->editableEmitter(), nullptr) << "the resource window shows emitters in it";
    view->ensurePolished();
    EXPECT_EQ(view->palette().color(view->backgroundRole()), QColor(0x19, 0x23, 0x2D));
    wnd.updateAllWindows();
}

} // namespace
