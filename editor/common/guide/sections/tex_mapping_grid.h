#pragma once

#include "common/guide/sections/base.h"

#include <boost/core/noncopyable.hpp>

#include <QObject>

#include <memory>

class QWidget;
class Ui_EmitterGuide;
class Ui_EmitterGuide_Texgrid;

namespace Plm::Eg {
class TexMappingGrid;
}

namespace Ple {

class EmitterGuide;
class QDoubleSpinBoxExt;

namespace Eg {

class MultiValue;

// The texture grid's settings inside the "Texture Grid" group: the grid's columns and rows (whole
// numbers from 1 to 10000, each in a reflected frame) and the editor of the frame index.
class TexMappingGrid : public QObject, public Base, private boost::noncopyable {
    Q_OBJECT

public:
    // Builds the form in the group's content widget; it leaves with the controller.
    TexMappingGrid(EmitterGuide* panel, const std::shared_ptr<Ui_EmitterGuide>& panelForm);
    ~TexMappingGrid() override;

    // Binds the kind object when it is a Plm::Eg::TexMappingGrid, else nothing; then refreshes.
    void setModel(Plm::Eg::Base* model) override;
    void updateFromModel() override;

    Plm::Eg::TexMappingGrid* model() const { return model_; }
    Ui_EmitterGuide_Texgrid& form() const { return *form_; }
    MultiValue& frameIndexEditor() const { return *frameIndex_; }

private Q_SLOTS:
    void gridWidthChanged();
    void discardGridWidth();
    void gridHeightChanged();
    void discardGridHeight();

private:
    // Writes the model into the controls; no setter runs meanwhile.
    void refresh();
    // The count typed into the spin box, as a whole number, through the setter.
    void countChanged(const QDoubleSpinBoxExt& spin, bool (Plm::Eg::TexMappingGrid::*set)(unsigned int));
    void discardCount(void (Plm::Eg::TexMappingGrid::*reset)());

    EmitterGuide* panel_;
    // The form's widget inside the group's content widget.
    QWidget* page_;
    std::shared_ptr<Ui_EmitterGuide_Texgrid> form_;
    std::unique_ptr<MultiValue> frameIndex_;
    Plm::Eg::TexMappingGrid* model_ = nullptr;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
