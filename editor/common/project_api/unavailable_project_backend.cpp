/*
 * Answers each request for a project with a message box and a null result, so the editor can run
 * without being able to open projects. Opening and creating share one error box, and the create
 * dialog is itself a box with the same text. Callers must therefore be ready for null from both
 * calls.
 */
#include "common/project_api/unavailable_project_backend.h"

#include "common/project_api/i_project.h"

#include <QMessageBox>

namespace Ple {

namespace {

class UnavailableCreateDialog : public ICreateProjectDialog {
public:
    explicit UnavailableCreateDialog(QWidget* parent)
        : box_(new QMessageBox(QMessageBox::Information, QObject::tr("New project"),
                               UnavailableProjectBackend::message(), QMessageBox::Ok, parent))
    {
        // The box owns this object: deleting the box deletes the wrapper as well.
        QObject::connect(box_, &QObject::destroyed, box_, [this] { delete this; });
    }

    QDialog* dialog() override { return box_; }
    // Nothing can be created, so there is no path or settings to give. Pressing Ok ends the box
    // with QMessageBox::Ok (1024), not the 1 that stands for a created project.
    boost::filesystem::path projectFilePath() const override { return {}; }
    std::unique_ptr<IProjectSettings> projectSettings() const override { return nullptr; }

private:
    QMessageBox* box_;
};

void showOpenError(const ProjectBackend::Context& context, const boost::filesystem::path& path)
{
    QMessageBox box(QMessageBox::Critical, QObject::tr("Error opening project"),
                    QObject::tr("Can't open project file %1").arg(QString::fromStdString(path.string()))
                        + "\n\n" + UnavailableProjectBackend::message(),
                    QMessageBox::Ok, context.mainWnd);
    // Blocks until the user closes the box, so the caller gets its null afterwards.
    box.exec();
}

} // namespace

QString UnavailableProjectBackend::message()
{
    return QObject::tr("This build of the editor cannot open or create projects yet.");
}

IProject* UnavailableProjectBackend::open(const Context& context, const boost::filesystem::path& path)
{
    showOpenError(context, path);
    return nullptr;
}

IProject* UnavailableProjectBackend::create(const Context& context, const boost::filesystem::path& path,
                                            std::unique_ptr<IProjectSettings>)
{
    showOpenError(context, path);
    return nullptr;
}

ICreateProjectDialog* UnavailableProjectBackend::newCreateProjectDialog(QWidget* parent)
{
    // Owned by its message box: deleted with it.
    return new UnavailableCreateDialog(parent);
}

} // namespace Ple
