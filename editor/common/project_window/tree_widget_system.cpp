/*
 * Runs the row of an effect file, which adds a source line and an error display to the common
 * resource row. refresh() does the base part, rereads source and name, then hands the stored
 * compilers back to setExportCompilers(), which gathers the messages into the sign's tooltip and
 * sets hasErrors_. paintOverlay() relies on that flag and errorSignClicked() on the tooltip, so
 * both show the last gathering. startRename() marks the tree as editing, and the callback passed
 * by nameChanged() has the mark cleared.
 */
#include "common/project_window/tree_widget_system.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/properties/editors/system_editor.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/pixmap_cache.h"

#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "qt_ext/notice.h"
#include "qt_ext/qt_ext_signals.h"
#include "qt_ext/widget_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace Ple::Pw {

TreeWidgetSystem::TreeWidgetSystem(Tree* tree, Plm::ProjectResourceHandler& handler)
    : TreeWidgetResource(tree, handler)
{
    // Has to be set before refresh() runs below, because the base part asks propsEditor() whether
    // it is editing.
    editor_ = new SystemEditor(this, qobject_cast<MainWnd*>(mainWnd()), project(), &handler);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setObjectName("EffectBackground");

    iconLabel_ = new QLabel(this);
    iconLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    iconLabel_->setPixmap(PixmapCache::instance().get(":/editor/images/proj_wnd_icon_system.png"));
    layout->addWidget(iconLabel_, 0, Qt::AlignVCenter);

    errorSign_ = new GraphicsButtonWidget(this, buttonImage(":/editor/images/but_error_sign.png"));
    errorSign_->setObjectName("ErrorSign");
    errorSign_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    QT_CHECKED_CONNECT(errorSign_, SIGNAL(clicked()), this, SLOT(errorSignClicked()));
    layout->addWidget(errorSign_, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout();
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    layout->addLayout(lines);
    sourceLabel_ = new QLabel(this);
    sourceLabel_->setObjectName("EffectSource");
    // An explicit hide keeps the label from appearing together with the row before refresh() has
    // found a reference.
    sourceLabel_->hide();
    QtExt::scaleWidgetFont(sourceLabel_, 0.8f);
    lines->addWidget(sourceLabel_);
    nameLabel_ = makeNameLabel("EffectFilename", true);
    lines->addWidget(nameLabel_);
    connect(nameLabel_, &EditableLabel::textEdited, this, &TreeWidgetSystem::nameChanged);

    refresh();
}

TreeWidgetSystem::~TreeWidgetSystem() = default;

ObjectPropsEditor* TreeWidgetSystem::propsEditor() const
{
    return editor_;
}

void TreeWidgetSystem::startRename()
{
    tree()->setEditing(true);
    nameLabel_->startEditing();
}

QString TreeWidgetSystem::rowName() const
{
    return nameLabel_->text();
}

bool TreeWidgetSystem::refresh()
{
    TreeWidgetResource::refresh();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = resourceHandler();
    if (!handler) {
        return false;
    }
    // isHidden() tells the label's own state even while the row is not on screen, which
    // isVisible() would not.
    const bool wasShown = !sourceLabel_->isHidden();
    if (handler->referenceCount() > 0) {
        // Only the first reference is shown, with its folder but without its extension:
        // "fx/fire.ext" reads "> fx/fire".
        const boost::filesystem::path& source = handler->referencePath(0);
        sourceLabel_->setText("> " + QString::fromStdString((source.parent_path() / source.stem()).string()));
        sourceLabel_->show();
    } else {
        sourceLabel_->hide();
    }
    // A refresh during a rename must not overwrite what the user is typing.
    if (!nameLabel_->isEditing()) {
        nameLabel_->setText(QString::fromStdString(handler->fileName()));
    }
    // The list is the same, but the load error and the messages may have changed, so they are
    // gathered again. A copy is passed because the method assigns to compilers_.
    setExportCompilers(Compilers(compilers_));
    // Hidden before and shown now gives true; a new text in a line that stays shown gives false.
    return wasShown != !sourceLabel_->isHidden();
}

void TreeWidgetSystem::setExportCompilers(const Compilers& compilers)
{
    compilers_ = compilers;
    QStringList messages;
    bool errors = false;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = resourceHandler();
    if (handler && handler->loadError()) {
        // Any load error other than LoadErrorCorrupted gets the text about a newer version.
        messages.append(*handler->loadError() == Plm::ProjectResourceHandler::LoadErrorCorrupted
                            ? tr("File is corrupted")
                            : tr("Resource is created with newer version of the editor"));
        errors = true;
    }
    for (const std::shared_ptr<Plm::SystemExportCompiler>& compiler : compilers_) {
        // The list may hold null entries, which are skipped.
        if (!compiler) {
            continue;
        }
        for (const std::string& message : compiler->errorMessages()) {
            messages.append(QString::fromStdString(message));
            errors = true;
        }
    }
    errorSign_->setVisible(errors);
    errorSign_->setToolTip(messages.join("\n\n"));
    // The band depends on the flag alone, so a repaint is requested when the flag flips and not
    // when only the messages differ.
    if (errors != hasErrors_) {
        hasErrors_ = errors;
        update();
    }
}

void TreeWidgetSystem::errorSignClicked()
{
    QtExt::tell(mainWnd(), QtExt::Gravity::Warning, tr("File load error"), errorSign_->toolTip());
}

void TreeWidgetSystem::paintOverlay(QPainter& painter)
{
    if (!hasErrors_) {
        return;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    // One pixel stays free on each side: a row of 100 by 40 gives a band of 98 by 38 around an
    // inner part of 78 by 18.
    const QRect band = rect().adjusted(1, 1, -1, -1);
    if (band.isValid()) {
        const QRect inner = band.adjusted(ErrorBandWidth, ErrorBandWidth, -ErrorBandWidth, -ErrorBandWidth);
        QRegion clip(band);
        // In a row too small for an inner part, such as one 22 pixels high, nothing is cut out and
        // the whole band is hatched.
        if (inner.isValid()) {
            clip -= QRegion(inner);
        }
        // Replaces whatever clip the painter had, which restore() brings back. The rectangle drawn
        // below then marks only the frame.
        painter.setClipRegion(clip, Qt::ReplaceClip);
        painter.setBrush(QBrush(QColor(255, 0, 0, 180), Qt::BDiagPattern));
        painter.drawRect(band);
    }
    painter.restore();
}

void TreeWidgetSystem::nameChanged(const QString& name)
{
    // Guarded pointers, since the window or the tree may be gone by the time the callback runs.
    QPointer<ProjectWnd> wnd = projectWnd();
    QPointer<Tree> tree = this->tree();
    renameFile(nameLabel_, name, [wnd, tree](const boost::optional<boost::filesystem::path>& newPath) {
        if (newPath && wnd) {
            wnd->activateResource(*newPath);
        }
        // Reached whether or not the file was moved, so a failed move ends the editing state too.
        clearTreeEditingLater(tree);
    });
}

} // namespace Ple::Pw

#include "moc_tree_widget_system.cpp"
