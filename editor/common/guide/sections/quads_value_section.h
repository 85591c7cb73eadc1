#pragma once

#include <boost/core/noncopyable.hpp>

#include <QObject>

#include <memory>

class QWidget;
class Ui_EmitterGuide;

namespace Plm::Eg {
class QuadsValueSection;
}

namespace Ple {

class CollapsibleGroupBox;
class EmitterGuide;

namespace Eg {

class MultiValue;

// The controller of a section whose whole content is one value list between 0 and 1 (colour,
// transparency): its editor in the section's content widget, the group enabled while the section
// matches the emitter's blocks. The editor makes the edits.
class QuadsValueSection : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    ~QuadsValueSection() override;

    // Binds the section (null unbinds and disables the group).
    void setModel(Plm::Eg::QuadsValueSection* model);
    void updateFromModel();

    MultiValue& editor() const { return *editor_; }

public Q_SLOTS:
    // Stored in the section; no commit, no update pass.
    void collapsed(bool state);

protected:
    QuadsValueSection(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form, CollapsibleGroupBox* group,
                      QWidget* content);

private:
    void refreshGroup();

    std::shared_ptr<Ui_EmitterGuide> form_;
    CollapsibleGroupBox* group_;
    std::unique_ptr<MultiValue> editor_;
    Plm::Eg::QuadsValueSection* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
