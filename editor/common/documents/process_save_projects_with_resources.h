#pragma once

#include <boost/filesystem/path.hpp>

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace Ple {

class Project;

// Settles unsaved work of several projects before they close: first each project's unsaved
// settings (boxes shown without waiting), then each project's unsaved resources. Ends with
// exactly one of succeeded and failed, possibly before start returns; never deletes itself.
class ProcessSaveProjectsWithResources : public QObject {
    Q_OBJECT

public:
    ProcessSaveProjectsWithResources(QObject* parent, QWidget* widget);

    void start(std::vector<Project*> projects);

Q_SIGNALS:
    void succeeded();
    void failed();
    void updateViewRequested();
    void discardRequested(const boost::filesystem::path& resourcePath);

private:
    void askSettings(size_t from);
    void askResources(size_t from);

    QWidget* widget_;
    // Projects may close while a question is open: they are skipped then.
    std::vector<QPointer<Project>> projects_;
};

} // namespace Ple
