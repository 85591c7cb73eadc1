#pragma once

// Helpers shared by the preview editors' tests.
#include "preview/editors/preview_block_editors.h"

#include "common/properties/property_browser.h"
#include "common/shell/tool_windows.h"
#include "preview/testing/test_app.h"
#include "preview/window/preview_wnd.h"
#include "utils/curves/path.h"

#include "property_browser/qtproperty.h"

#include <gtest/gtest.h>

#include <glm/vec2.hpp>

#include <cmath>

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

// Whether every key and handle of the path is finite.
inline bool finite(const Path<glm::vec2>& path)
{
    const auto ok = [](const glm::vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    for (size_t k = 0; k < path.numKeys(); ++k) {
        if (!ok(path.key(k).value)) {
            return false;
        }
    }
    for (size_t s = 0; s < path.numSegments(); ++s) {
        if (!ok(path.segment(s).inCtrl) || !ok(path.segment(s).outCtrl)) {
            return false;
        }
    }
    return true;
}

inline void expectNear(const glm::vec2& a, const glm::vec2& b, const char* what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

} // namespace PreviewEditorsTesting
