#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

// Shows a colour as a swatch and its channels, with a "..." button that opens the colour dialog
// (alpha included).
class QtColorEditWidget : public QWidget {
    Q_OBJECT

public:
    explicit QtColorEditWidget(QWidget* parent);

    QColor value() const { return value_; }
    // Escape, Return and Enter on the button are withheld from it and travel on to the editor's
    // watchers.
    bool eventFilter(QObject* object, QEvent* event) override;

public Q_SLOTS:
    // Shows the value without emitting.
    void setValue(const QColor& value);

Q_SIGNALS:
    // Only after the user chose a value in the dialog.
    void valueChanged(const QColor& value);

private Q_SLOTS:
    void buttonClicked();

private:
    QColor value_;
    QLabel* pixmapLabel_;
    QLabel* label_;
    QToolButton* button_;
};
