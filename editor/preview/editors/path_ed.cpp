// The path editor: its machine, its path and the clipboard's keys.
#include "preview/editors/path_ed.h"

#include "preview/editors/path_ed_states.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Ple::Preview {

namespace {

PathEdStates::State* currentState(EditorFsm::BaseFsm* machine)
{
    return dynamic_cast<PathEdStates::State*>(static_cast<PathEdStates::Machine*>(machine)->currentState());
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
    stateMachine_.reset();
}

void PathEd::init()
{
    createActions();
    stateMachine_ = std::make_unique<PathEdStates::Machine>(PathEdStates::BaseState{this});
}

EditorFsm::BaseFsm* PathEd::fsm()
{
    return stateMachine_.get();
}

void PathEd::copySelectedKeys()
{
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
    return dynamic_cast<const PathEdStates::KeyPaste*>(currentState(stateMachine_.get()));
}

void PathEd::notifyContentChanged()
{
    Q_EMIT contentChanged();
    setDirty(true);
}

void PathEd::setPath(const Path2& path, bool resetSelection)
{
    path_ = path;
    if (resetSelection) {
        clearSelection();
    } else {
        dropInvalidSelection();
    }
    setDirty(true);
}

} // namespace Ple::Preview
