#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include <QWidget>

#include <memory>
#include <string>
#include <utility>

class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace Ple {

class INotifier;
class IEffectTexts;
class IProject;
class TextEdit;

// The panel that edits the description and the video tutorial address of the effect open in
// the resource window. Texts go into the effect at once; the update pass is requested 2000 ms
// after the last change of the description and at once for the address.
class Comments : public QWidget {
    Q_OBJECT

public:
    static constexpr int ApplyDelayMs = 2000;

    Comments(QWidget* parent, INotifier* notifier);
    ~Comments() override;

    // The form's widgets; null before the form is built.
    TextEdit* commentsEdit() const;
    QLineEdit* videoUrlEdit() const;
    QTimer* applyTimer() const { return applyTimer_; }

    // The notification text for an effect's address (both inserted once and HTML-escaped).
    static QString videoNotificationText(const QString& url, const QString& effectName);

Q_SIGNALS:
    void updateViewRequested();

public Q_SLOTS:
    void onResourceOpened(Ple::IProject* project, const boost::filesystem::path& resourcePath);
    void onResourceClosed();
    void onCommentsChanged(bool deferredUpdate);
    void onApplyTimer();
    // Shows the effect's texts again when they changed in the effect (a discard, an undo); what
    // the user is typing stays as it is.
    void refreshFromEffect();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Form;

    void ensureUi();
    void updateEditors();
    // The effect of the current resource, or null.
    IEffectTexts* currentEffect() const;

    INotifier* notifier_;
    boost::optional<std::pair<IProject*, boost::filesystem::path>> current_;
    std::unique_ptr<Form> ui_;
    QTimer* applyTimer_ = nullptr;
    bool uiBuilt_ = false;
    // The texts last shown from the effect or written to it.
    std::string shownComments_;
    std::string shownVideoUrl_;
};

} // namespace Ple
