#pragma once

#include <QObject>

#include <functional>

class QAction;
class QEvent;
class QLineEdit;
class QMenu;
class QString;

namespace QtExt {

// The longest name a name field takes, in UTF-16 code units: a name becomes part of file names
// ("<name> (12).cved", "<name>.autosave.lock") whose UTF-8 form (at most three bytes a unit) must
// stay within a file system's 255 bytes.
inline constexpr int NameMaxLength = 64;

// The one line a text makes as a name: each run of line breaks, tabs and other control characters
// becomes one space.
QString oneLineName(const QString& text);

// What makes a line edit a field of names (of emitters, effects, folders, blocks, custom values):
// whatever reaches it, typed, pasted by keys, from its menu or with the middle button, or dropped,
// becomes one line (oneLineName), and it takes at most NameMaxLength characters (a longer name it
// held when it became one stays, and cannot grow). A paste that the refusal (when set) refuses
// inserts nothing and raises pasteRefused. It lives as the edit's child.
class NameField : public QObject {
    Q_OBJECT

public:
    // Makes the edit a name field; the one it is already, when it is one. A validator the edit
    // has keeps its say over the one line.
    static NameField* attach(QLineEdit* edit);
    // The name field of the edit; null when it is none.
    static NameField* of(const QLineEdit* edit);

    using Refusal = std::function<bool(const QString& text)>;
    void setPasteRefusal(Refusal refusal) { refusal_ = std::move(refusal); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The Paste entry of a line edit's own context menu; null when it has none.
    static QAction* pasteActionOf(const QMenu& menu);

Q_SIGNALS:
    // A paste the refusal refused: nothing was inserted.
    void pasteRefused();

private:
    explicit NameField(QLineEdit* edit);
    // Inserts the text as one line at the cursor (over the selection), within the bound, unless
    // the refusal refuses it.
    void paste(const QString& text);

    QLineEdit* edit_;
    Refusal refusal_;
};

} // namespace QtExt
