#pragma once

#include "common/guide/sections/base.h"

#include <boost/core/noncopyable.hpp>

#include <QObject>

#include <memory>

class QWidget;

namespace Plm::Eg {
class TerminationMaxLife;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;

// The row of a maximum life terminator: the editor of the maximum life, 0 or more.
class TerminationMaxLife : public QObject, public Base, private boost::noncopyable {
    Q_OBJECT

public:
    TerminationMaxLife(EmitterGuide* panel, QWidget* content);
    ~TerminationMaxLife() override;

    // Binds a Plm::Eg::TerminationMaxLife (null unbinds), then refreshes.
    void setModel(Plm::Eg::Base* model) override;
    // The content is enabled while the terminator matches its blocks, and only then refreshed.
    void updateFromModel() override;

    MultiValue& editor() const { return *editor_; }

private:
    QWidget* content_;
    std::unique_ptr<MultiValue> editor_;
    Plm::Eg::TerminationMaxLife* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
