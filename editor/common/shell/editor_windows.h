#pragma once

#include "common/documents/project_windows.h"

#include <QPointer>

namespace Ple {

class MainWnd;

// The main window as the open projects reach it: its update pass, the resource its resource
// window shows, and that window's view state and menu.
class MainWndWindows : public IEditorWindows {
public:
    // Follows the main window given to attach; until then the calls do nothing.
    MainWndWindows() = default;
    void attach(MainWnd* wnd);

    void updateAllWindows() override;
    boost::optional<boost::filesystem::path> currentResourcePath() const override;
    std::vector<uint8_t> saveViewData() override;
    void loadViewData(const uint8_t* data, size_t size) override;
    void updateActions() override;

private:
    QPointer<MainWnd> wnd_;
};

} // namespace Ple
