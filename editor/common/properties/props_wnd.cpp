/*
 * Fills a widget with one property browser, forwards refreshes and objects to it, and turns each
 * resource path the main window reports into a folder for the path pickers.
 */
#include "common/properties/props_wnd.h"

#include "common/properties/property_browser.h"
#include "common/project_api/i_project.h"
#include "common/shell/main_wnd.h"

#include <QBoxLayout>

namespace Ple {

PropsWnd::PropsWnd(MainWnd* mainWnd)
    : QWidget(mainWnd)
    , browser_(new PropertyBrowser(mainWnd, this))
{
    setObjectName(QStringLiteral("PropsWnd"));
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // Without a main window the browser still works, but no folder is passed on from here.
    if (mainWnd) {
        // The pickers of images, videos and image sequences work relative to the opened effect's folder.
        connect(mainWnd, &MainWnd::resourceOpened, this,
                [this](IProject*, const boost::filesystem::path& resourcePath) {
                    // The last path component is dropped: a/b/c gives a/b.
                    browser_->onCurrentResourceParentPathChanged(resourcePath.parent_path());
                });
    }
}

PropsWnd::~PropsWnd() = default;

void PropsWnd::refresh()
{
    browser_->refresh();
}

void PropsWnd::setObject(PropertyBrowserObject* object)
{
    browser_->setObject(object);
}

} // namespace Ple

#include "moc_props_wnd.cpp"
