#pragma once

// Helpers shared by the preview editors' tests.
#include "preview/editors/preview_block_editors.h"

#include "common/properties/property_browser.h"
#include "common/shell/tool_windows.h"
#include "preview/testing/test_app.h"
#include "preview/window/preview_wnd.h"
#include "utils/testing/path_testing.h"

#include "property_browser/qtproperty.h"

#include <gtest/gtest.h>

namespace PreviewEditorsTesting {

// Tool windows with the real preview.
inline Ple::ToolWindows previewTools()
{
    PreviewTesting::ensureApp();
    Ple::ToolWindows tools;
    tools.preview = [](Ple::MainWnd& wnd) -> Ple::IPreviewWnd* { return new Ple::PreviewWnd(&wnd); };
    return tools;
}

// The panel's top-level row of that name; null without one.
inline QtProperty* row(Ple::PropertyBrowser& browser, const QString& name)
{
    for (QtProperty* p : browser.properties()) {
        if (p->propertyName() == name) {
            return p;
        }
    }
    return nullptr;
}

using UtilsTesting::expectNear;
using UtilsTesting::finite;

} // namespace PreviewEditorsTesting
