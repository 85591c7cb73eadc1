#pragma once

#include "common/guide/sections/base.h"

#include <boost/core/noncopyable.hpp>

#include <QObject>

#include <memory>

class QWidget;
class Ui_EmitterGuide_TerminationPath;

namespace Plm::Eg {
class TerminationPath;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

// The row of a path terminator: "Edit path..." selects the path's block, whose path the
// properties panel then edits; in a reflected emitter the frame offers to discard the local path.
class TerminationPath : public QObject, public Base, private boost::noncopyable {
    Q_OBJECT

public:
    TerminationPath(EmitterGuide* panel, QWidget* content);
    ~TerminationPath() override;

    // Binds a Plm::Eg::TerminationPath (null unbinds), then refreshes.
    void setModel(Plm::Eg::Base* model) override;
    void updateFromModel() override;

    Ui_EmitterGuide_TerminationPath& form() const { return *form_; }

public Q_SLOTS:
    // Selects the path's block; no commit.
    void editPathPressed();
    void pathDiscarded();

private:
    EmitterGuide* panel_;
    QWidget* content_;
    std::shared_ptr<Ui_EmitterGuide_TerminationPath> form_;
    Plm::Eg::TerminationPath* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
