#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace Ple {

class IProject;

// Walks the open projects asking to save unsaved work: first each project's unsaved settings
// (a question box shown without waiting), then each project's modified resources. Each run ends
// with exactly one of succeeded and failed, possibly before start returns.
class ProcessSaveProjects : public QObject {
    Q_OBJECT

public:
    ProcessSaveProjects(QObject* parent, QWidget* dialogParent);

    void start(const std::vector<IProject*>& projects);

Q_SIGNALS:
    void succeeded();
    void failed();

private:
    void askNextSettings();
    void saveResources();

    QWidget* dialogParent_;
    std::vector<QPointer<IProject>> projects_;
    size_t next_ = 0;
};

} // namespace Ple
