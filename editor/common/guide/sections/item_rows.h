#pragma once

#include "common/guide/sections/base.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QLayout>
#include <QSignalMapper>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace Ple::Eg {

// One row of a list section: its widget in the list, the row's form on it and the controller of
// the item it shows.
template <typename Form>
struct ItemRow {
    // A child of the list, deleted later: the row's own remove button may be the one clicked.
    QWidget* widget = nullptr;
    std::unique_ptr<Form> form;
    std::unique_ptr<Base> controller;
};

// The rows of a list section (terminators, forces): one per item in model order, each remove
// button mapped to its row's index, kept while the list's revision is the one they were built for.
// The owner builds the rows' forms only where the form is complete.
template <typename Form>
class ItemRows {
public:
    using Row = ItemRow<Form>;

    ItemRows(QWidget* list, QSignalMapper* removeMapper, QToolButton* Form::*removeButton)
        : list_(list)
        , removeMapper_(removeMapper)
        , removeButton_(removeButton)
    {
    }

    const std::vector<std::unique_ptr<Row>>& rows() const { return rows_; }
    bool isBuiltFor(const boost::uuids::uuid& revision) const { return revision_ == revision; }
    void refresh() const
    {
        for (const auto& row : rows_) {
            row->controller->updateFromModel();
        }
    }
    // A new last row with its form, the remove button enabled as asked and mapped to the row.
    Row& append(bool removable)
    {
        auto row = std::make_unique<Row>();
        row->widget = new QWidget(list_);
        row->widget->setContentsMargins(0, 0, 0, 0);
        list_->layout()->addWidget(row->widget);
        row->form = std::make_unique<Form>();
        row->form->setupUi(row->widget);
        QToolButton* remove = (*row->form).*removeButton_;
        remove->setEnabled(removable);
        QObject::connect(remove, &QToolButton::clicked, removeMapper_, qOverload<>(&QSignalMapper::map));
        removeMapper_->setMapping(remove, static_cast<int>(rows_.size()));
        rows_.push_back(std::move(row));
        return *rows_.back();
    }
    // The rows show the list of this revision.
    void setBuiltFor(const boost::uuids::uuid& revision) { revision_ = revision; }
    // Drops the rows, their controllers at once, and forgets the revision: a list shown again is
    // rebuilt whatever its revision.
    void clear()
    {
        for (const auto& row : rows_) {
            removeMapper_->removeMappings((*row->form).*removeButton_);
            row->widget->hide();
            row->widget->deleteLater();
            row->controller.reset();
        }
        rows_.clear();
        revision_.reset();
    }

private:
    QWidget* list_;
    QSignalMapper* removeMapper_;
    QToolButton* Form::*removeButton_;
    std::vector<std::unique_ptr<Row>> rows_;
    boost::optional<boost::uuids::uuid> revision_;
};

} // namespace Ple::Eg
