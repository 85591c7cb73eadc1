#pragma once

#include "common/shell/testing/main_window_fixture.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QStringList>
#include <Qt>

#include <memory>
#include <string>
#include <vector>

class QAbstractItemView;
class QMenu;
class QMimeData;
class QPoint;
class QWidget;

namespace Plm {
class System;
}

namespace Ple {
class EmitterWnd;
class Project;
class ResourceWnd;
} // namespace Ple

namespace RwTest {

// The name of the n-th effect of a test project: "fx<n>".
std::string effectName(int n);

// The main window as the program makes it with the "Emitters" window, the emitter scheme and the
// properties panel, shown, over a real project on disk (ShellTesting::MainWindowFixture: its
// update passes, view data and undo steps reach the main window through the shell's
// MainWndWindows). Needs the test's QApplication.
class ResourceWindowFixture : public ShellTesting::MainWindowFixture {
public:
    // withProjectWindow: the project has its project window, as in the program, and open opens
    // through it.
    explicit ResourceWindowFixture(bool withProjectWindow = false);

    Ple::Project& project() const { return *project_; }
    Ple::ResourceWnd& resourceWnd() const;
    Ple::EmitterWnd& schemeView() const;

    // A new effect file, saved, with just the emitters "e0", "e1", ... made as the editor makes new ones
    // (the default blocks), each with extraBlocks test blocks more; unloaded again, so that it
    // opens as a saved file does. Its path.
    boost::filesystem::path addEffect(const std::string& name, int emitters, int extraBlocks = 0);
    // A stand-alone emitter resource file holding an emitter made as the editor makes new ones,
    // saved and unloaded as addEffect leaves its effect; its path.
    boost::filesystem::path addEmitterResource(const std::string& name);
    // A block resource file, saved and unloaded; its path.
    boost::filesystem::path addBlockResource(const std::string& name);
    // A new effect file beside the effect that reflects it (the project's "Reflect" of a file); its path.
    boost::filesystem::path addReflection(const boost::filesystem::path& effect);
    // Opens the resource as a double click in the project window does.
    void open(const boost::filesystem::path& path);
    // The project window's active resource; none without a project window.
    boost::optional<boost::filesystem::path> activeInProjectWindow() const;
    // The effect the project holds now (undo and redo replace it).
    Plm::System& effect(const boost::filesystem::path& path) const;
    std::vector<boost::uuids::uuid> emitterIds(const boost::filesystem::path& path) const;

private:
    Ple::Project* project_ = nullptr;
};

// Delivers what is posted, deferred deletions included, a few rounds deep.
void processEvents();

// The widget's window active and the keyboard focus in the widget, as after a click into it.
void focus(QWidget& widget);
// The context menu that a right click at the point of the view's viewport opens; null when none.
QMenu* openContextMenu(QAbstractItemView& view, const QPoint& at);
// The menu's entries in order, "-" for a separator.
QStringList entries(const QMenu& menu);
// Drags the data over the point of the view's viewport with the action; whether the view takes it.
bool dragOver(QAbstractItemView& view, const QMimeData& data, const QPoint& at, Qt::DropAction action);
// Drops the data at the point with the action, then delivers what the drop posted.
void drop(QAbstractItemView& view, const QMimeData& data, const QPoint& at, Qt::DropAction action);

} // namespace RwTest
