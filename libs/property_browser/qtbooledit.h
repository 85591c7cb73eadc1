#pragma once

#include <QWidget>

class QCheckBox;

// A check box that can show its state as "True" or "False" and toggles on a left click anywhere
// in the widget.
class QtBoolEdit : public QWidget {
    Q_OBJECT

public:
    explicit QtBoolEdit(QWidget* parent = nullptr);

    bool textVisible() const { return textVisible_; }
    // Shows the state as text, or no text.
    void setTextVisible(bool textVisible);

    Qt::CheckState checkState() const;
    void setCheckState(Qt::CheckState state);
    bool isChecked() const;
    // The text follows the state the box reports afterwards.
    void setChecked(bool checked);
    // Silences the box and so toggled.
    bool blockCheckBoxSignals(bool block);

Q_SIGNALS:
    void toggled(bool);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The arrows the box leaves to the tree around it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateText();

    QCheckBox* checkBox_;
    bool textVisible_ = true;
};
