// The path editor: its machine, its path and the clipboard's keys.
#include "preview/editors/path_ed.h"

#include "preview/editors/path_ed_states.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Ple::Preview {

namespace {

// Ties the editor to its state machine and turns its condition into one spoken line. Paste
// requests and paste queries go to the current state, found by this cast, which gives null when
// that state is not a PathEdStates::State, so callers test it first. The machine itself must
// exist, so these calls need init() to have run. Key indexes are taken from the front and back of
// the selection, which relies on it being in ascending order. Edits report through tellKeys(),
// whose stored news describe() later puts into words.
PathEdStates::State* currentState(EditorFsm::BaseFsm* machine)
{
    return dynamic_cast<PathEdStates::State*>(static_cast<PathEdStates::Machine*>(machine)->currentState());
}

// Six significant digits hide float noise: 0.1f widened to double still reads "0.1", while 1234567
// becomes "1.23457e+06".
QString number(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

// "3 keys", "1 key", "no keys".
QString keysText(size_t count)
{
    if (count == 0) {
        return QStringLiteral("no keys");
    }
    return count == 1 ? QStringLiteral("1 key") : QStringLiteral("%1 keys").arg(count);
}

} // namespace

PathEd::PathEd(QObject* parent, Layout2Wnd* layout)
    : BaseEd(parent, layout)
{
    init();
}

PathEd::PathEd(QObject* parent, ViewProvider* viewProvider)
    : BaseEd(parent, viewProvider)
{
    init();
}

PathEd::~PathEd()
{
    // The current state's exit runs while the editor is whole; a gesture cut short tells nobody.
    blockSignals(true);
    // Members are destroyed in reverse order of declaration, so without this reset the machine,
    // declared first, would outlive the path and the selection.
    stateMachine_.reset();
}

void PathEd::init()
{
    // The actions come first so that they exist by the time the base state receives this editor.
    createActions();
    stateMachine_ = std::make_unique<PathEdStates::Machine>(PathEdStates::BaseState{this});
}

// The editor keeps ownership; the pointer is good until the destructor resets the machine.
EditorFsm::BaseFsm* PathEd::fsm()
{
    return stateMachine_.get();
}

void PathEd::copySelectedKeys()
{
    // In an ascending selection the last index is the highest, so this one test keeps both ends
    // within copyText()'s range.
    if (selectedKeys_.empty() || selectedKeys_.back() >= path_.numKeys()) {
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(PathClipboard::copyText(path_, selectedKeys_.front(), selectedKeys_.back()));
    }
}

bool PathEd::startPaste(const QString& text, const QPointF& scenePos)
{
    PathEdStates::State* state = currentState(stateMachine_.get());
    return state && state->startPaste(text, scenePos);
}

std::optional<PathEdStates::PasteTarget> PathEd::pasteTarget() const
{
    const PathEdStates::State* state = currentState(stateMachine_.get());
    return state ? state->pasteTarget() : std::nullopt;
}

bool PathEd::isPasting() const
{
    // A dynamic_cast of null gives null, so having no current state counts as not pasting.
    return dynamic_cast<const PathEdStates::KeyPaste*>(currentState(stateMachine_.get()));
}

void PathEd::notifyContentChanged()
{
    Q_EMIT contentChanged();
    setDirty(true);
}

QtExt::FocusedItem PathEd::focusedKey() const
{
    // The selection may hold indexes from before the path shrank, so the lowest is checked against
    // the present key count.
    if (selectedKeys_.empty() || selectedKeys_.front() >= path_.numKeys()) {
        return std::nullopt;
    }
    return selectedKeys_.front();
}

QString PathEd::describe() const
{
    const PathEdStates::State* state = currentState(stateMachine_.get());
    // A nonzero count of pasted keys marks a paste under way, and its line takes precedence over
    // any key news.
    if (const size_t pasted = state ? state->pastedKeyCount() : 0) {
        const std::optional<PathEdStates::PasteTarget> target = pasteTarget();
        QString where;
        if (target) {
            where = target->place == PathEdStates::PasteTarget::AtStart ? QStringLiteral(" at the start of the path")
                    : target->place == PathEdStates::PasteTarget::AtEnd ? QStringLiteral(" at the end of the path")
                                                                        : QStringLiteral(" into the path");
        }
        return QStringLiteral("Pasting %1%2: Return places them, Home and End take them to an end, Escape cancels")
            .arg(keysText(pasted), where);
    }
    const size_t count = path_.numKeys();
    const QtExt::FocusedItem key = focusedKey();
    if (!key) {
        const QString left = QStringLiteral("%1, none selected").arg(keysText(count));
        // The removal is told only while no key has focus; otherwise the focused key is described
        // instead.
        if (news_ == KeyNews::Removed && removed_ > 0) {
            return QStringLiteral("Removed %1: %2").arg(keysText(removed_), left);
        }
        // Only the wording for zero changes here, "no keys" to "No keys"; a leading digit has no
        // upper case.
        return left.at(0).toUpper() + left.mid(1);
    }
    const glm::vec2 at = path_.key(static_cast<uint32_t>(*key)).value;
    const size_t others = selectedKeys_.size() - 1;
    // Spoken numbers start at 1: with indexes 1 and 3 selected out of five keys this gives "Key 2
    // (and 1 more) of 5".
    const QString which = others == 0
                              ? QStringLiteral("Key %1 of %2").arg(*key + 1).arg(count)
                              : QStringLiteral("Key %1 (and %2 more) of %3").arg(*key + 1).arg(others).arg(count);
    const QString place = QStringLiteral("x %1, y %2").arg(number(at.x), number(at.y));
    switch (news_) {
    case KeyNews::Moved:
        return QStringLiteral("%1 moved to %2").arg(which, place);
    case KeyNews::Added:
        return QStringLiteral("%1 added at %2").arg(which, place);
    case KeyNews::Selected:
    case KeyNews::Removed:
        break;
    }
    return QStringLiteral("%1 selected at %2").arg(which, place);
}

void PathEd::tellKeys(KeyNews news, size_t removed)
{
    // Both fields are set before the telling because describe() reads them; the default of 0
    // clears an earlier removal's count.
    news_ = news;
    removed_ = removed;
    tellDescription();
}

void PathEd::setPath(const Path2& path, bool resetSelection)
{
    // The new path must be in place first, as the kept indexes are checked against its keys.
    path_ = path;
    if (resetSelection) {
        clearSelection();
    } else {
        dropInvalidSelection();
    }
    setDirty(true);
}

} // namespace Ple::Preview

#include "moc_path_ed.cpp"
