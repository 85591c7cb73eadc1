#pragma once

#include "common/documents/project_windows.h"
#include "common/notifications/i_notifier.h"

#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/path.hpp>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class System;
}

namespace Ple {
class PreviewCompileCache;
class Project;
} // namespace Ple

namespace PreviewTesting {

// Keeps every message it is given.
class RecordingNotifier : public Ple::INotifier {
public:
    struct Message {
        Type type;
        Duration duration;
        QString text;
    };

    void notify(Type type, Duration duration, const QString& text, QObject* context,
                std::function<void(QString)> onLinkActivated) override;
    void notify(Type type, Duration duration, const QString& text) override;

    std::vector<Message> messages;
};

// The main window's update pass as a count; it refreshes the project's views as the main window does.
class CountingWindows : public Ple::IEditorWindows {
public:
    void updateAllWindows() override;
    boost::optional<boost::filesystem::path> currentResourcePath() const override { return boost::none; }
    std::vector<uint8_t> saveViewData() override { return {}; }
    void loadViewData(const uint8_t*, size_t) override {}
    void updateActions() override {}

    int updates = 0;
    QPointer<Ple::Project> project;
};

// A project on disk, opened as the editor opens it, whose compile cache is the preview's.
class CompileProject {
public:
    CompileProject();
    ~CompileProject();

    CompileProject(const CompileProject&) = delete;
    CompileProject& operator=(const CompileProject&) = delete;

    Ple::Project& project() const;
    Ple::PreviewCompileCache& cache() const { return *cache_; }

    // A new effect file as the editor makes one (its default emitter); its path.
    boost::filesystem::path addEffect(const std::string& name);
    // The effect of the file, loaded when it was not.
    Plm::System& effect(const boost::filesystem::path& path) const;
    // The project's renderer type (0 the CPU runtime, 1 the GPU33 renderer).
    void setRendererType(int type);
    // Turns the exporter on in the project's settings; false when the project has no such exporter.
    bool enableExporter(const std::string& id);
    bool isHeldForPreview(const boost::filesystem::path& path) const;
    bool isLoaded(const boost::filesystem::path& path) const;

    RecordingNotifier notifier;
    CountingWindows windows;
    // The resources the project reported as rebuilt, in order.
    std::vector<boost::filesystem::path> rebuilt;

private:
    PlmTest::TempDir dir_;
    QPointer<Ple::Project> project_;
    Ple::PreviewCompileCache* cache_ = nullptr;
};

// Posted events and zero-delay timers run.
void processEvents();

} // namespace PreviewTesting
