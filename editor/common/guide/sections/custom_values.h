#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QSignalMapper;
class QToolButton;
class QWidget;
class Ui_EmitterGuide;
class Ui_EmitterGuide_CustomValue;
class Ui_EmitterGuide_CustomValues;

namespace Plm::Eg {
class CustomValueList;
}

namespace Ple {

class CollapsibleGroupBox;
class EmitterGuide;

namespace Eg {

class MultiValue;

// The "Custom particle properties" section: one row per custom value of the guide (its value's
// editor in a group titled with its name, a button that renames it and one that removes it) and
// "Add custom property", which asks the new value's name. Rows follow the list by value id.
class CustomValues : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    // One custom value's row.
    struct Row {
        boost::uuids::uuid id{};
        // A child of the form's value list, deleted later.
        QWidget* widget = nullptr;
        std::shared_ptr<Ui_EmitterGuide_CustomValue> form;
        std::unique_ptr<MultiValue> editor;
        QToolButton* editButton = nullptr;

        ~Row();
    };

    CustomValues(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm);
    ~CustomValues() override;

    // Binds the list (null unbinds) with new rows.
    void setModel(Plm::Eg::CustomValueList* model);
    // Keeps the rows of values still listed in order, drops the others and appends rows for new
    // values.
    void updateFromModel();

    Ui_EmitterGuide_CustomValues& form() const { return *form_; }
    const std::vector<std::unique_ptr<Row>>& rows() const { return rows_; }

public Q_SLOTS:
    void addRowPressed();
    // An index outside the list is ignored.
    void removeRowPressed(int rowIndex);
    void editValuePressed(int rowIndex);
    // Stored in the list, shown in the title; no commit, no update pass.
    void collapsed(bool state);

private:
    bool isReflected() const;
    std::unique_ptr<Row> makeRow(size_t index);
    void dropRow(size_t i);
    void updateTitle();
    // The name the user enters, or none for an empty one or Cancel.
    boost::optional<std::string> askName(const std::string& defaultName) const;

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> panelForm_;
    CollapsibleGroupBox* group_;
    QSignalMapper* removeMapper_;
    QSignalMapper* editMapper_;
    std::shared_ptr<Ui_EmitterGuide_CustomValues> form_;
    QString savedTitle_;
    std::vector<std::unique_ptr<Row>> rows_;
    Plm::Eg::CustomValueList* model_ = nullptr;
    bool updating_ = false;
};

} // namespace Eg
} // namespace Ple
