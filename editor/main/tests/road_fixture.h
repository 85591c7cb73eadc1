#pragma once

// The road of an edit in the editor a user starts: the real main window with the program's backend
// and windows, driven by mouse and key events, and the keyboard's road built on it.
#include "common/block_renderers/palette_presets.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/shell/tool_docks.h"

#include "particle_layout_model/graph/block.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include "utils/testing/hang_guard.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QApplication;

namespace Plm {
class Emitter;
class ProjectResourceHandler;
} // namespace Plm

namespace Ple {
class EmitterWnd;
class MainWnd;
class PaletteWnd;
class PreviewWnd;
class Project;
class ProjectWnd;
class PropertyBrowser;
class ResourceWnd;
namespace Preview {
class View2Wnd;
}
} // namespace Ple

namespace EditorTesting {

// The properties panel's column of values.
constexpr int ValueColumn = 1;

// Rewrites the file in place, as another program does.
void writeBytes(const boost::filesystem::path& path, const std::string& bytes);

// Copies the folder with everything in it to a new folder, as the test's fixture.
void copyFolder(const boost::filesystem::path& from, const boost::filesystem::path& to);

// The first palette preset of the kind.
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

// The editor as main starts it on a configuration file of the test, with the steps of its road;
// screenshots go to <build>/screenshots/road/ unless a derived road names another folder.
class Road : public ::testing::Test {
protected:
    Road();
    ~Road() override;

    void SetUp() override;

    void TearDown() override;

    // Starts the editor as main does on the configuration file of the test.
    void start();

    // Closes the main window as its close button does, then deletes it as main does.
    void quit();

    // A started editor with the agreement accepted, a new project "proj" opened and a new effect
    // made in it with the project window's "Create effect", open in every window. The project is
    // made without the editor, so its effect shows the missing-texture checkerboard unless it is
    // given the default texture a project made by the editor has.
    void startWithNewEffect(const boost::filesystem::path& root = {}, bool defaultTexture = false);

    // Until the project's disk watch listens again after the editor's own writes.
    void waitForTheDiskWatch();

    // Another program rewrites the effect's file; the boxes the editor shows then are answered in
    // order and returned.
    std::vector<DialogsTesting::ModalAnswers::Box> rewriteOutside(
        const std::string& bytes, std::initializer_list<QMessageBox::StandardButton> buttons);

    // Selects the block with a click in the scheme; its rows show in "Properties".
    void clickBlock(const boost::uuids::uuid& id);

    // The id of the emitter's "Value" block that gives the quads their size.
    boost::uuids::uuid sizeBlockId() const;
    float sizeValue() const;

    void waitShown();

    Ple::Project* project() const;
    Ple::ProjectWnd* projectWnd() const;
    Ple::ResourceWnd* resourceWnd() const;
    Ple::EmitterWnd* scheme() const;
    Ple::PaletteWnd* palette() const;
    Ple::PreviewWnd* preview() const;
    Ple::Preview::View2Wnd* view() const;
    Ple::PropertyBrowser& browser() const;

    std::shared_ptr<Plm::ProjectResourceHandler> handler() const;
    Plm::Emitter& emitter() const;

    // Of every second pixel of every second row, those of the particles: bright, and off the
    // view's axes, which the preview draws in white over everything.
    int particlePixels(const QImage& image) const;

    // The preview's next frame as drawn into its frame buffer.
    QImage frame() const;

    void raise(Ple::DockId dock);

    // Where each dock in front sits, by title.
    std::map<std::string, QRect> dockPlaces() const;

    virtual QString shotFolder() const;
    // The X screen as the user sees it, into <build>/screenshots/road/<name>.png.
    void shot(const QString& name);

    // The scheme view's point of a connector of the block.
    QPoint connectorPoint(const Plm::Block& block, int32_t key) const;
    QPoint blockPoint(const Plm::Block& block) const;
    void mouseDrag(const QPoint& from, const QPoint& to);

    // Drags the palette's entry with the mouse; the drop lands on the scheme view's point.
    // Whether the scheme took it.
    bool dragFromPalette(size_t entry, const QPoint& at);

    // Types the text into the cell editor of the properties panel's row and presses Return.
    void typeIntoRow(const QString& path, const QString& text);
    double shownNumber(const QString& path) const;

    void triggerEffectMenu(const QString& text);

    // Runs the preview until the frame shows what the predicate wants; that frame.
    QImage frameWhere(const std::function<bool(const QImage&)>& wanted, int timeoutMs = utils::testing::HangGuardMs);

    QApplication* app = nullptr;
    QtTestFiles::TemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
    boost::filesystem::path projectFile;
    boost::filesystem::path effect;
};

} // namespace EditorTesting
