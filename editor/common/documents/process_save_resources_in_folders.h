#pragma once

#include <boost/filesystem/path.hpp>

#include <QObject>

#include <memory>
#include <vector>

class QWidget;

namespace Ple {

class Project;
class ProcessSaveResources;

// Collects the resources with unsaved changes under folders (or resource files) of one project
// and asks about each. Ends with succeeded or failed, then finished, possibly before start
// returns; with delete-when-done it deletes itself after finished.
class ProcessSaveResourcesInFolders : public QObject {
    Q_OBJECT

public:
    ProcessSaveResourcesInFolders(QObject* parent, QWidget* widget, Project* project, bool deleteWhenDone);
    ~ProcessSaveResourcesInFolders() override;

    void start(const std::vector<boost::filesystem::path>& paths);

Q_SIGNALS:
    void succeeded();
    void failed();
    void finished();
    void updateViewRequested();
    void discardRequested(const boost::filesystem::path& resourcePath);

private:
    void end(bool success);

    Project* project_;
    QWidget* widget_;
    bool deleteWhenDone_;
    std::shared_ptr<ProcessSaveResources> questions_;
};

} // namespace Ple
