#include "common/properties/props_wnd.h"

#include "common/properties/property_browser.h"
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
