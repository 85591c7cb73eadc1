#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtstringpropertymanager.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <map>

class QLineEdit;
class QToolButton;

namespace Ple {

// The value editor of a file path row: a line edit followed by a "..." button that opens a
// picker. The field takes the editor's focus; Tab goes on to the button and Shift+Tab back. A value comes in from the property through setValue; typed text (on Return or focus
// loss) and a picked file leave through the concrete editor's signalValueChanged. The dialogs of
// the picker have the dialog parent (the main window) as their parent, never the editor, which
// the panel may delete while a dialog runs: the pickers check that the editor is still there
// after every modal call.
class PathEdit : public QWidget {
    Q_OBJECT

public:
    ~PathEdit() override;

    // Shows a value of the property without proposing it back.
    void setValue(const QString& value);
    // The value last taken from the property; typed text counts as changed when it differs.
    const QString& value() const { return value_; }
    QLineEdit* lineEdit() const { return lineEdit_; }
    QToolButton* button() const { return button_; }
    QWidget* dialogParent() const { return dialogParent_; }

public Q_SLOTS:
    // The line edit finished editing: proposes its text when it differs from the value.
    void slotEditChanged();
    // Runs the picker.
    void slotButtonPressed();

protected:
    PathEdit(QWidget* dialogParent, QWidget* parent, const QString& value);

    bool focusNextPrevChild(bool next) override;

    // Emits the concrete editor's signalValueChanged.
    virtual void proposeValue(const QString& value) = 0;
    // The text that typing proposes; the line edit's text unless an editor normalises it.
    virtual QString typedText();
    // Lets the user pick a file and proposes it; may delete the editor through nested event loops.
    virtual void browse() = 0;

    // Raised while the editor changes its own line edit.
    bool updating_ = false;

private:
    QWidget* dialogParent_;
    QLineEdit* lineEdit_;
    QToolButton* button_;
    QString value_;
};

// The bookkeeping shared by the path editors' factories: every open editor by property in
// creation order and the property of every editor, kept in step with the editors' lives; values
// of the manager go to every open editor of their property, values of an editor to its property.
// The factory owns no editor (each belongs to its tree cell) and no manager.
class PathEditFactoryBase : public QtAbstractEditorFactory<QtStringPropertyManager> {
    Q_OBJECT

public:
    ~PathEditFactoryBase() override;

    QWidget* dialogParent() const { return dialogParent_; }
    // The open editors of the property, in creation order.
    QList<PathEdit*> editorsOf(QtProperty* property) const;
    // The property of an open editor; null for an editor the factory does not know.
    QtProperty* propertyOf(const PathEdit* editor) const;
    // How many properties have open editors.
    size_t propertiesWithEditors() const { return createdEditors_.size(); }

public Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QString& value);
    void slotEditorDestroyed(QObject* object);

protected:
    // traceName, when given, prefixes the debug lines written for every proposed value.
    PathEditFactoryBase(QWidget* dialogParent, const char* traceName);

    // The editor of the factory's kind showing the value, or null when the factory makes none now.
    virtual PathEdit* makeEditor(const QString& value, QWidget* parent) = 0;
    // Connects the editor's signalValueChanged to the factory's slotEditorChangedValue.
    virtual void connectEditor(PathEdit* editor) = 0;
    // Writes a value that an editor proposes into the editor's property; nothing for an unknown
    // editor or a manager that the factory does not serve.
    void writeValue(PathEdit* editor, const QString& value);

    QWidget* createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtStringPropertyManager* manager) override;
    void disconnectPropertyManager(QtStringPropertyManager* manager) override;

private:
    QWidget* dialogParent_;
    const char* traceName_;
    std::map<QtProperty*, QList<PathEdit*>> createdEditors_;
    std::map<PathEdit*, QtProperty*> editorToProperty_;
};

} // namespace Ple
