#pragma once

#include "common/guide/sections/item_rows.h"

#include <boost/core/noncopyable.hpp>

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QSignalMapper;
class Ui_EmitterGuide;
class Ui_EmitterGuide_TerminatorTemplate;

namespace Plm::Eg {
class Termination;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

// The "Termination" section: one row per terminator ("Max Lifetime" or "Path") with its remove
// button, and "Add terminator..." with a menu of the two kinds. Adding a second maximum life or
// removing the only one asks first: the values over the particle's life need exactly one. The
// rows are rebuilt only when the list's revision changed since they were built.
class Termination : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    // One terminator's row: its widget in the list, the row's form and controller.
    using Row = ItemRow<Ui_EmitterGuide_TerminatorTemplate>;

    Termination(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~Termination() override;

    // Binds the section (null unbinds) and rebuilds the rows.
    void setModel(Plm::Eg::Termination* model);
    void updateFromModel();

    const std::vector<std::unique_ptr<Row>>& rows() const { return rows_.rows(); }

public Q_SLOTS:
    void addTerminatorPressed();
    void addMaxLifeTerminator();
    void addPathTerminator();
    // An index outside the list is ignored.
    void removeTerminatorPressed(int terminatorIndex);

private:
    bool isReflected() const;
    void rebuildRows();
    // The user's OK to lose the values over the particle's life.
    bool confirmLifeChange() const;
    void addTerminator(uint8_t type);

    QSignalMapper* removeMapper_;
    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> form_;
    Plm::Eg::Termination* model_ = nullptr;
    ItemRows<Ui_EmitterGuide_TerminatorTemplate> rows_;
};

} // namespace Eg
} // namespace Ple
