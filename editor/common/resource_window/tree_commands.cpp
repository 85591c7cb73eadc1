// The effect tree's clipboard and drag and drop.
#include "common/documents/project.h"
#include "common/logging/log.h"
#include "common/notifications/i_notifier.h"
#include "common/resource_window/emitter_clipboard.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/scheme/edit/drag_data.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace Ple::Sw {

namespace {

// The entries of an id list in order, each as the text it holds; reading stops at the first entry
// that is no string.
std::vector<QString> idListEntries(const QByteArray& payload)
{
    std::vector<QString> entries;
    QDataStream stream(payload);
    while (!stream.atEnd()) {
        QString entry;
        stream >> entry;
        // A payload cut short inside an entry fails here before it can add a damaged string; the
        // entries read so far are still returned.
        if (stream.status() != QDataStream::Ok) {
            break;
        }
        entries.push_back(entry);
    }
    return entries;
}

// None when the text is no canonical id: dragMoveEvent then refuses the drag if it is the first
// entry, and dropEvent skips the entry.
boost::optional<boost::uuids::uuid> parsedId(const QString& text)
{
    return SchemeDrag::parseCanonicalUuid(text.toLatin1());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Clipboard

void Tree::actionCopy()
{
    announceSelection();
    const std::vector<Uuid> ids = selectedIds();
    const Plm::System* effect = system_->system();
    if (ids.empty() || !effect) {
        return;
    }
    std::vector<uint8_t> stream;
    // The clipboard is written only after saveEmitters has succeeded, so a refused copy leaves its
    // previous content in place.
    try {
        const std::shared_ptr<Sl::RevisionSaver> saver = Sl::makeRevisionSaver(&stream);
        effect->saveEmitters(*saver, ids);
    } catch (const Plm::System::DanglingReference& e) {
        notifyRefused(tr("The emitters can't be copied: %1"), e);
        return;
    }
    QApplication::clipboard()->setText(EmitterClipboard::textOf(stream), QClipboard::Clipboard);
}

// The text needs a %1 for the reason. The log gets the reason as it is, while the notification
// gets it HTML-escaped, so that characters such as < in it show as text and aren't read as markup.
void Tree::notifyRefused(const QString& text, const std::exception& reason) const
{
    LOG(WARNING) << text.arg(QString::fromStdString(reason.what())).toStdString();
    if (MainWnd* wnd = mainWnd(); wnd && wnd->notifier()) {
        wnd->notifier()->notify(INotifier::Error, INotifier::Long,
                                text.arg(QString::fromStdString(reason.what()).toHtmlEscaped()));
    }
}

bool Tree::pasteFromText(const QString& text, bool checkOnly)
{
    const boost::optional<QByteArray> stream = EmitterClipboard::streamOf(text);
    Plm::System* effect = system_->system();
    if (!stream || !effect) {
        return false;
    }
    // The loader is given a pointer into the bytes of stream, which is therefore declared outside
    // the try block and outlives it. With checkOnly the work ends once the loader has opened, so
    // true then means only that the stream opens; the paste itself can still be refused.
    try {
        // Opening reads the stream's flags: an unusable payload fails here.
        const std::shared_ptr<Sl::RevisionLoader> loader = Sl::makeRevisionLoader(
            reinterpret_cast<const uint8_t*>(stream->constData()), static_cast<size_t>(stream->size()));
        if (!checkOnly) {
            effect->pasteEmitters(*loader);
        }
    } catch (const Sl::Exception&) {
        // The order of the handlers matters: DanglingReference is a std::exception too, and behind
        // the general handler it would only be logged, without the notification.
        return false;
    } catch (const Plm::System::DanglingReference& e) {
        notifyRefused(tr("The emitters can't be pasted: %1"), e);
        return false;
    } catch (const std::exception& e) {
        LOG(WARNING) << "Copied emitters cannot be read: " << e.what();
        return false;
    }
    if (!checkOnly) {
        if (MainWnd* wnd = mainWnd()) {
            wnd->updateAllWindows();
        }
    }
    return true;
}

void Tree::actionPaste()
{
    announceSelection();
    // pasteFromText updates the windows but leaves the commit to its caller. The guarded pointer
    // turns null should the main window be destroyed during that update.
    QPointer<MainWnd> wnd = mainWnd();
    if (pasteFromText(QApplication::clipboard()->text(), false) && wnd) {
        wnd->commitCurrentResource();
    }
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

QStringList Tree::mimeTypes() const
{
    return {QString::fromLatin1(SchemeDrag::IdListMime), QString::fromLatin1(SchemeDrag::SerializedBlockMime)};
}

// Items without an emitter, such as the footer, add no id. The caller takes ownership of the
// returned object.
QMimeData* Tree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    std::vector<Uuid> ids;
    for (const QTreeWidgetItem* item : items) {
        if (const boost::optional<Uuid> id = emitterOf(item)) {
            ids.push_back(*id);
        }
    }
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(SchemeDrag::IdListMime), SchemeDrag::writeIdList(ids));
    return data;
}

Qt::DropActions Tree::supportedDropActions() const
{
    // In dropEvent a copy moves the emitters and a link reflects them. MoveAction isn't offered:
    // after such a drag Qt's item views remove the source rows themselves, while here rows follow
    // the model.
    return Qt::CopyAction | Qt::LinkAction;
}

void Tree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first for its scrolling and drop indicator; it also sets the event's
    // acceptance, which the code below then overrides.
    QTreeWidget::dragMoveEvent(event);
    const QMimeData* data = event->mimeData();
    const QString type = QString::fromLatin1(SchemeDrag::IdListMime);
    const Plm::System* effect = system_->system();
    if (data && effect && data->hasFormat(type)) {
        const std::vector<QString> entries = idListEntries(data->data(type));
        // Only the first entry decides whether the drag is accepted; dropEvent checks each entry
        // for itself.
        const boost::optional<Uuid> first = entries.empty() ? boost::none : parsedId(entries.front());
        if (first && effect->findSystemResource(*first)) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

void Tree::dropEvent(QDropEvent* event)
{
    // None over empty space or the footer, and passed on as such.
    const boost::optional<Uuid> before = emitterOf(itemAt(event->position().toPoint()));
    const QMimeData* data = event->mimeData();
    const QString type = QString::fromLatin1(SchemeDrag::IdListMime);
    Plm::System* effect = system_->system();
    if (!data || !effect || !data->hasFormat(type)) {
        event->ignore();
        return;
    }
    const bool copy = event->dropAction() == Qt::CopyAction;
    const boost::filesystem::path path = system_->resourcePath();
    for (const QString& entry : idListEntries(data->data(type))) {
        const boost::optional<Uuid> id = parsedId(entry);
        Plm::SystemResource* item = id ? effect->findSystemResource(*id) : nullptr;
        // Unreadable ids, ids this effect doesn't hold and block resources are skipped without
        // stopping the others.
        if (!item || item->asBlockResource()) {
            continue;
        }
        // The model changes after the drop has returned; each move puts its emitter before the
        // target, so several keep their order.
        QTimer::singleShot(0, this, [this, path, id = *id, before, copy] {
            // The call carries ids and the path by value, not the item pointer, which a change
            // before it runs could invalidate. For rows C, D, A, B with A and B dropped on D, the
            // first call gives C, A, D, B and the second C, A, B, D.
            Project* owner = project();
            if (!owner) {
                return;
            }
            if (copy) {
                owner->moveEmitter(path, id, before);
                return;
            }
            // The callback may find the tree gone, so it holds a guarded pointer instead of this.
            QPointer<Tree> self(this);
            owner->reflectSystemResource(path, id, before, [self](const Uuid& created) {
                if (self) {
                    self->showAdded(created);
                }
            });
        });
    }
    // The base dropEvent isn't called, as it would rearrange the items itself.
    event->acceptProposedAction();
}

} // namespace Ple::Sw
