#pragma once

#include <QWidget>

class QBoxLayout;

namespace Ple {

// Hosts one inner editor widget (the curve editor of the block being edited).
class EditorWnd : public QWidget {
    Q_OBJECT

public:
    explicit EditorWnd(QWidget* parent);
    ~EditorWnd() override;

    // Replaces the hosted editor (the old one is deleted through the event loop); null empties.
    void setInnerEditor(QWidget* editor);
    QWidget* innerEditor() const { return innerEditor_; }

public Q_SLOTS:
    void onInnerEditorDestroyed(QObject* obj);

private:
    QBoxLayout* layout_;
    QWidget* innerEditor_ = nullptr;
};

} // namespace Ple
