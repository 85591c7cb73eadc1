#pragma once

#include <QFrame>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace Ple {

// Shows its widgets side by side, left to right, wrapping into rows like words; its height
// follows the content and heightHintChanged tells the owner. Does not own the widgets.
class WidgetsList : public QFrame {
    Q_OBJECT

public:
    using Comparator = std::function<bool(QWidget*, QWidget*)>;

    explicit WidgetsList(QWidget* parent, std::optional<Comparator> comparator = std::nullopt);
    ~WidgetsList() override;

    void addWidget(QWidget* widget);
    // Removes a widget of the list (an unknown one is ignored); the widget is untouched.
    void removeWidget(QWidget* widget);
    // The list becomes these widgets, in this order, laid out once; widgets that leave it are
    // untouched.
    void setWidgets(std::vector<QWidget*> widgets);
    // Sorts stably by the comparator; without one nothing changes.
    void sort();

    const std::vector<QWidget*>& widgets() const { return widgets_; }
    QSize contentSize() const { return contentSize_; }

public Q_SLOTS:
    void updateLayout();

Q_SIGNALS:
    void heightHintChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize layoutWidgets();
    void applyContentSize(const QSize& size);

    std::vector<QWidget*> widgets_;
    QSize contentSize_{0, 0};
    std::optional<Comparator> comparator_;
};

// Hides, unparents and schedules the deletion of every direct child widget, then deletes the
// widget's layout: the widget can be filled anew at once.
void deleteChildWidgets(QWidget* widget);
// Sets the dynamic property "editing" for the style sheet, re-polishing only on change.
void setEditingProperty(QWidget* object, bool editing);

} // namespace Ple
