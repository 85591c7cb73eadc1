/*
 * Shows the texts of the open effect and writes the user's edits back to it. Opening a resource
 * builds the form if needed and fills the fields with their signals blocked, so loading does not
 * count as editing. An edit goes through onCommentsChanged() into the effect, and the request for
 * an update follows at once or through a single-shot timer. The effect is looked up again for each
 * use from the project and path kept in current_. The last texts shown or stored are remembered,
 * so that a refresh can tell changes made elsewhere from the panel's own.
 */
#include "common/comments/comments.h"

#include "common/notifications/i_notifier.h"
#include "common/project_api/i_project.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/text_edit.h"

#include "qt_ext/web_page.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace Ple {

// The widgets are children of the panel, which deletes them; this struct merely points to them.
struct Comments::Form {
    QVBoxLayout* verticalLayout = nullptr;
    TextEdit* comments = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* videoUrl = nullptr;

    void setupUi(QWidget* panel)
    {
        if (panel->objectName().isEmpty()) {
            panel->setObjectName("Comments");
        }
        panel->resize(469, 232);
        verticalLayout = new QVBoxLayout(panel);
        verticalLayout->setObjectName("verticalLayout");
        comments = new TextEdit(panel);
        comments->setObjectName("comments");
        verticalLayout->addWidget(comments);
        label_2 = new QLabel(panel);
        label_2->setObjectName("label_2");
        label_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        verticalLayout->addWidget(label_2);
        videoUrl = new QLineEdit(panel);
        videoUrl->setObjectName("videoUrl");
        verticalLayout->addWidget(videoUrl);
        panel->setWindowTitle(QCoreApplication::translate("Comments", "Form"));
        label_2->setText(QCoreApplication::translate("Comments", "Video tutorial URL"));
        // The fields' names for screen readers.
        comments->editor()->setAccessibleName(QCoreApplication::translate("Comments", "Effect description"));
        // Copies the label's text, so it must come after the label has been given one.
        videoUrl->setAccessibleName(label_2->text());
        // Tab leaves the description as it leaves any field; Ctrl+Tab types a tab.
        comments->editor()->setTabChangesFocus(true);
    }
};

// The form is not built here but by ensureUi(), at the first show or the first opened resource.
Comments::Comments(QWidget* parent, INotifier* notifier)
    : QWidget(parent)
    , notifier_(notifier)
{
}

// Defined here because Form is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
Comments::~Comments() = default;

TextEdit* Comments::commentsEdit() const
{
    return ui_ ? ui_->comments : nullptr;
}

QLineEdit* Comments::videoUrlEdit() const
{
    return ui_ ? ui_->videoUrl : nullptr;
}

QString Comments::videoNotificationText(const QString& url, const QString& effectName)
{
    // Both values go into one arg() call, which replaces in a single pass. With chained calls an
    // address containing "%2" would itself be filled with the effect's name. The link target is a
    // fixed word; the real address is held by the notification's callback.
    return tr("<big><center><b>Video tutorial available for \"%2\" effect.</b><br><a href=\"link\">%1</a></center></big>")
        .arg(url.toHtmlEscaped(), effectName.toHtmlEscaped());
}

void Comments::ensureUi()
{
    if (uiBuilt_) {
        return;
    }
    uiBuilt_ = true;
    ui_ = std::make_unique<Form>();
    ui_->setupUi(this);
    // The description reports each change by the user and so defers the update; the address
    // reports only when its editing is finished and updates at once.
    connect(ui_->comments, &TextEdit::contentChangedByUser, this, [this] { onCommentsChanged(true); });
    connect(ui_->videoUrl, &QLineEdit::editingFinished, this, [this] { onCommentsChanged(false); });
    ui_->comments->editor()->installEventFilter(this);
    // Nothing is open yet, so the panel stays disabled until updateEditors() finds a current
    // resource.
    setEnabled(false);
    applyTimer_ = new QTimer(this);
    applyTimer_->setSingleShot(true);
    connect(applyTimer_, &QTimer::timeout, this, &Comments::onApplyTimer);
    ui_->comments->setColorActionVisible(false);
}

IEffectTexts* Comments::currentEffect() const
{
    if (!current_) {
        return nullptr;
    }
    return current_->first->findResource(current_->second).effect;
}

void Comments::updateEditors()
{
    ensureUi();
    // While blocked, the fields can be filled without onCommentsChanged() storing the loaded text
    // back into the effect.
    const QSignalBlocker blockComments(ui_->comments);
    const QSignalBlocker blockUrl(ui_->videoUrl);
    if (current_) {
        setEnabled(true);
        const ResourceLookup found = current_->first->findResource(current_->second);
        // A resource that is not loaded gets empty fields. For one of another kind neither branch
        // runs and the fields keep their contents, which is why onResourceOpened() empties them
        // beforehand.
        if (found.state == ResourceLookup::NotLoaded) {
            shownComments_.clear();
            shownVideoUrl_.clear();
            ui_->comments->setContent(QString());
            ui_->videoUrl->setText(QString());
        } else if (found.state == ResourceLookup::Effect && found.effect) {
            shownComments_ = found.effect->comments();
            shownVideoUrl_ = found.effect->videoUrl();
            ui_->comments->setContent(QString::fromStdString(shownComments_));
            ui_->videoUrl->setText(QString::fromStdString(shownVideoUrl_));
        }
    } else {
        shownComments_.clear();
        shownVideoUrl_.clear();
        ui_->comments->setContent(QString());
        ui_->videoUrl->setText(QString());
        setEnabled(false);
        // The text is already in the effect, so closing drops only the pending request for an
        // update.
        applyTimer_->stop();
    }
}

void Comments::refreshFromEffect()
{
    if (!ui_ || !current_) {
        return;
    }
    const ResourceLookup found = current_->first->findResource(current_->second);
    if (found.state != ResourceLookup::Effect || !found.effect) {
        return;
    }
    const QSignalBlocker blockComments(ui_->comments);
    const QSignalBlocker blockUrl(ui_->videoUrl);
    // Compared with the remembered text, not with the editor's: a stored "words" comes back from
    // html() as a whole HTML document, which would look like a change and reset the cursor at
    // every refresh.
    if (found.effect->comments() != shownComments_) {
        shownComments_ = found.effect->comments();
        ui_->comments->setContent(QString::fromStdString(shownComments_));
        // The typed text that started the delay has been replaced, so its update is no longer
        // wanted. A changed address alone leaves the timer running.
        applyTimer_->stop();
    }
    if (found.effect->videoUrl() != shownVideoUrl_) {
        shownVideoUrl_ = found.effect->videoUrl();
        ui_->videoUrl->setText(QString::fromStdString(shownVideoUrl_));
    }
}

void Comments::onResourceOpened(IProject* project, const boost::filesystem::path& resourcePath)
{
    ensureUi();
    // Passing through the closed state empties the fields and stops the timer, so neither texts
    // nor a pending update of the previous resource carry over to the new one.
    if (current_) {
        current_.reset();
        updateEditors();
    }
    current_.emplace(project, resourcePath);
    updateEditors();

    // A received project's address is offered only as a page of the web, never as a file or a program.
    const QString url = ui_->videoUrl->text();
    if (!QtExt::webPageUrl(url).isEmpty() && notifier_) {
        // The file name without folder and extension: "/p/quiet.cved" gives "quiet".
        const QString name = QString::fromStdString(resourcePath.stem().string());
        // The callback keeps its own copy of the address and ignores the link text it is given, so
        // it opens this address even if another resource has been opened since.
        notifier_->notify(INotifier::Info, INotifier::Long, videoNotificationText(url, name), this,
                          [url](const QString&) { QtExt::openWebPage(url); });
    }
}

void Comments::onResourceClosed()
{
    current_.reset();
    updateEditors();
}

void Comments::onCommentsChanged(bool deferredUpdate)
{
    IEffectTexts* effect = currentEffect();
    if (!effect || !ui_) {
        return;
    }
    const std::string comments = ui_->comments->html().toStdString();
    const std::string url = ui_->videoUrl->text().toStdString();
    // Both setters run before their results are combined; calling them inside the condition would
    // skip the address whenever the description had changed.
    const bool commentsChanged = effect->setComments(comments);
    const bool urlChanged = effect->setVideoUrl(url);
    // Remembered even when nothing changed, so that refreshFromEffect() does not take the panel's
    // own text for a foreign one.
    shownComments_ = comments;
    shownVideoUrl_ = url;
    if (commentsChanged || urlChanged) {
        // Each stored change restarts the delay: changes at 0 and 1500 ms lead to one request at
        // 3500 ms. An address edit cancels the wait, as its immediate request covers the
        // description too.
        applyTimer_->stop();
        if (deferredUpdate) {
            applyTimer_->start(ApplyDelayMs);
        } else {
            Q_EMIT updateViewRequested();
        }
    }
}

void Comments::onApplyTimer()
{
    Q_EMIT updateViewRequested();
}

bool Comments::eventFilter(QObject* watched, QEvent* event)
{
    if (ui_ && watched == ui_->comments->editor()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            // Accepting the override makes Qt deliver Ctrl+Tab as a key press instead of trying it
            // as a shortcut. The tab is inserted on that second event, so it is typed once.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
            } else {
                ui_->comments->editor()->insertPlainText(QStringLiteral("\t"));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Comments::showEvent(QShowEvent* event)
{
    StartupTimer::instance().mark("    Comments::showEvent start");
    // Covers a panel shown before a resource was opened: it appears with its form, disabled.
    ensureUi();
    QWidget::showEvent(event);
    StartupTimer::instance().mark("    Comments::showEvent done");
}

} // namespace Ple

#include "moc_comments.cpp"
