/*
 * Renders the properties panel under the application's style sheet, checks a few colours and saves
 * two screenshots. The single test shows an object with many kinds of rows, then empties the panel
 * and looks at the same pixel again. The style sheet is set on the whole application, so it is
 * cleared at the end; otherwise later tests in the same process would be drawn with it.
 */
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtproperty.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTreeWidgetItem>

namespace {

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
    // Opens the title row's editor, so that the screenshot also has a row being edited.
    PropertiesTesting::clickCell(*view, PropertiesTesting::rowNamed(*browser, "title"), ValueColumn);
    QApplication::processEvents();

    EXPECT_EQ(view->gridLineColor(), QColor(0x32, 0x41, 0x4B));
    EXPECT_FALSE(PropertiesTesting::propertyNamed(*browser, "shared")->isEnabled());
    // The orange outline while an object is shown.
    const QImage editing = wnd.grab().toImage();
    // The middle of the view's left edge, mapped to the window because the window is what gets
    // grabbed. For a view 300 pixels high the point is (0, 150) before the mapping.
    const QPoint edge = view->mapTo(&wnd, QPoint(0, view->height() / 2));
    EXPECT_EQ(editing.pixelColor(edge), QColor(0xFF, 0x55, 0x00));
    WidgetTesting::saveScreenshot(&wnd, QStringLiteral("properties_every_row_kind"));

    browser->setObject(nullptr);
    QApplication::processEvents();
    // The same point must lose the orange, which shows that the first check did not just hit a
    // colour that is there in both states.
    EXPECT_NE(wnd.grab().toImage().pixelColor(edge), QColor(0xFF, 0x55, 0x00));
    WidgetTesting::saveScreenshot(&wnd, QStringLiteral("properties_empty"));
    qApp->setStyleSheet(QString());
}

} // namespace
