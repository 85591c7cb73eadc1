#pragma once

#include <QChar>
#include <QWidget>

class QLineEdit;

// Edits one character: the next printable character typed replaces it; the context menu's
// "Clear Char" empties it. Every key press is taken, so none reaches the parent or a shortcut.
class QtCharEdit : public QWidget {
    Q_OBJECT

public:
    explicit QtCharEdit(QWidget* parent = nullptr);

    QChar value() const { return value_; }
    bool eventFilter(QObject* object, QEvent* event) override;

public Q_SLOTS:
    // Shows the character (nothing for the null character) without emitting.
    void setValue(const QChar& value);

Q_SIGNALS:
    void valueChanged(const QChar& value);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private Q_SLOTS:
    void slotClearChar();

private:
    void handleKeyEvent(QKeyEvent* event);

    QChar value_;
    QLineEdit* lineEdit_;
};
