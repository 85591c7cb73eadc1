#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QToolButton;

// Shows a font as a sample and its family and size, with a "..." button that opens the font
// dialog.
class QtFontEditWidget : public QWidget {
    Q_OBJECT

public:
    explicit QtFontEditWidget(QWidget* parent);

    QFont value() const { return value_; }
    // Escape, Return and Enter on the button are withheld from it and travel on to the editor's
    // watchers.
    bool eventFilter(QObject* object, QEvent* event) override;

public Q_SLOTS:
    // Shows the value without emitting.
    void setValue(const QFont& value);

Q_SIGNALS:
    // Only after the user chose a value in the dialog.
    void valueChanged(const QFont& value);

private Q_SLOTS:
    void buttonClicked();

private:
    QFont value_;
    QLabel* pixmapLabel_;
    QLabel* label_;
    QToolButton* button_;
};
