#pragma once

#include "common/guide/values/value_limits.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>

#include <memory>
#include <vector>

class QWidget;
class Ui_EmitterGuide_MultiValue;
class Ui_EmitterGuide_MultiValueRow;
class Ui_EmitterGuide_MultiValueSingle;

namespace Plm::Eg {
class MultiValue;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class Value;

// The editor of one guide parameter's value list inside a container its owner chooses: the
// single form (one value editor and "∑", which makes the value combined) or the combined form
// (one row per element, kept by element id, the expression and "+"). Clicks change the model
// only; the forms follow the model on the refresh that the commit and update pair brings.
class MultiValue : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    // Builds nothing: the container keeps what it shows until a model is set. limits apply to the
    // single form's editor; rows use default limits.
    MultiValue(EmitterGuide* panel, QWidget* container, ValueLimits limits);
    ~MultiValue() override;

    // Rebuilds from scratch for the model (null hides the container).
    void setModel(Plm::Eg::MultiValue* model);
    void updateFromModel();

    Plm::Eg::MultiValue* model() const { return model_; }
    QWidget* container() const { return container_; }
    // The forms shown, one of them or none.
    Ui_EmitterGuide_MultiValueSingle* singleForm() const;
    Ui_EmitterGuide_MultiValue* combinedForm() const;
    // The value editor of the single form, or of the row at index i.
    Value* singleEditor() const;
    size_t rowCount() const;
    Value* rowEditor(size_t i) const;
    Ui_EmitterGuide_MultiValueRow* rowForm(size_t i) const;
    boost::uuids::uuid rowId(size_t i) const;

public Q_SLOTS:
    void makeMultiPressed();
    void addRowPressed();
    void removeRowPressed(const boost::uuids::uuid& rowId);
    void transformToSingleValue();
    void expressionChanged();
    void expressionDiscarded();
    void changeRowTypePressed(const boost::uuids::uuid& rowId);

private:
    struct Single;
    struct Combined;
    struct Row;

    bool isReflected() const;
    void clearForms();
    void buildSingle();
    void buildCombined();
    void rebuildCombined();
    std::unique_ptr<Row> makeRow(size_t element);
    void commitEdit() const;

    EmitterGuide* panel_;
    QWidget* container_;
    std::unique_ptr<Single> single_;
    std::unique_ptr<Combined> combined_;
    Plm::Eg::MultiValue* model_ = nullptr;
    bool updating_ = false;
    ValueLimits limits_;
};

} // namespace Eg
} // namespace Ple
