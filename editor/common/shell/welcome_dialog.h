#pragma once

#include <boost/filesystem/path.hpp>

#include <QColor>
#include <QDialog>

#include <memory>

class QGroupBox;
class QPushButton;

namespace Ple {

class ProjectRecents;

// The way into the editor when no project is open: new project, open project, samples and
// the recent projects, each a link that a click opens, and a Tab stop that Return opens. It only
// emits signals; the main window acts on them.
class WelcomeDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QColor recentProjectColor READ recentProjectColor WRITE setRecentProjectColor NOTIFY stylePropertyChanged)

public:
    // recents may be empty (the dialog then lists nothing).
    WelcomeDialog(QWidget* parent, std::shared_ptr<ProjectRecents> recents);
    ~WelcomeDialog() override;

    QColor recentProjectColor() const { return recentProjectColor_; }
    void setRecentProjectColor(const QColor& color);

    // Rebuilds the recent entries.
    void updateRecents();

    // The rich text of one recent entry: a link when the file exists, else struck through.
    static QString recentEntryHtml(const QString& path, bool exists, const QColor& color);

    // Set when the main window closed the dialog because a project was chosen elsewhere.
    bool closedForOpen() const { return closedForOpen_; }
    void setClosedForOpen(bool value) { closedForOpen_ = value; }

    QGroupBox* recentsGroup() const { return recentsGroup_; }
    QPushButton* newProjectButton() const { return newProject_; }
    QPushButton* openProjectButton() const { return openProject_; }
    QPushButton* openSamplesButton() const { return openSamples_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void createProjectClicked();
    void openProjectClicked();
    void openProject(const boost::filesystem::path& path, bool samplesProject);
    void stylePropertyChanged();

public Q_SLOTS:
    void openSamplesProjectClicked();
    void recentClicked(const QString& recentRoot);

private:
    void setupUi();

    std::shared_ptr<ProjectRecents> recents_;
    QColor recentProjectColor_;
    QPushButton* newProject_ = nullptr;
    QPushButton* openProject_ = nullptr;
    QPushButton* openSamples_ = nullptr;
    QGroupBox* recentsGroup_ = nullptr;
    bool closedForOpen_ = false;
};

} // namespace Ple
