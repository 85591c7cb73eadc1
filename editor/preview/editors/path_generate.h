#pragma once

#include "utils/curves/path.h"

#include <glm/vec2.hpp>

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QDialog;
class QPushButton;
class QWidget;

namespace Ple::Preview {

class PathEd;

// The live preview of one generator dialog: keeps the path from before the dialog, runs the
// regeneration job once the values have rested for 300 ms, and at the end commits the shape
// (one contentChanged) or puts the old path back.
class PathEdGenerateHelper : public QObject {
    Q_OBJECT

public:
    static constexpr int DebounceMs = 300;

    PathEdGenerateHelper(PathEd* editor, QObject* parent);
    ~PathEdGenerateHelper() override;

    // Copies the editor's path and empties its selection.
    void savePath();
    // Replaces the waiting job and restarts the debounce.
    void schedule(std::function<void()> job);
    // Runs the waiting job once more, then announces the editor's content as changed.
    void commit();
    // Drops the waiting job and restores the saved path, announcing nothing.
    void revert();

    bool isWaiting() const { return debounceTimer_.isActive(); }
    bool hasJob() const { return static_cast<bool>(pendingJob_); }

public Q_SLOTS:
    void onDebounceTimeout();

private:
    PathEd* editor_;
    Path<glm::vec2> savedPath_;
    QTimer debounceTimer_;
    std::function<void()> pendingJob_;
};

// One use of a shape's dialog: the form built on a dialog, its OK rule checked on every change,
// each acceptable change previewed through the helper.
class PathEdGenerateSession {
public:
    enum EnumShape {
        Ellipse,
        Rectangle,
        Polygon,
        Star,
        Cross,
        Diamond,
        Arrow,
        Spiral,
        Wave,
        Gear,
        Ring,
        RoundedRectangle,
        ShapeCount
    };

    PathEdGenerateSession(PathEd* editor, int shape, QWidget* parent);
    ~PathEdGenerateSession();

    // The menu text of a shape, in the path editor's translation context.
    static QString menuText(int shape);

    QDialog* dialog() const { return dialog_.get(); }
    QPushButton* okButton() const { return okButton_; }
    PathEdGenerateHelper* helper() const { return helper_; }
    // Runs the dialog modally and finishes it.
    int exec();
    // Commits when accepted, reverts otherwise.
    void finish(bool accepted);

private:
    void check();

    PathEd* editor_;
    std::unique_ptr<QDialog> dialog_;
    PathEdGenerateHelper* helper_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::function<bool()> acceptable_;
    std::function<void()> job_;
};

} // namespace Ple::Preview
