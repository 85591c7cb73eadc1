/*
 * Shows one emitter's guide as a form of collapsible sections, each filled by its own controller.
 * The form and the controllers are built once, by whichever of showing, setGuide() or
 * refreshFromModel() comes first. setGuide() hands the guide to the controllers, picks the page
 * and refreshes; a refresh updates the controllers first, then the appearance button, the wheel
 * filters and, deferred, the Tab order, because updating may replace controls. Commits and block
 * selection go out through the host. The guide is held as a plain pointer, so it must be replaced
 * through setGuide() before it is destroyed.
 */
#include "common/guide/panel/emitter_guide.h"

#include "ui_emitter_guide.h"

#include "common/guide/panel/guide_host.h"
#include "common/guide/panel/reading_order.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace Ple {

namespace {

// Puts the scroll area back where it was scrolled when the scope ends. A section hidden while it
// holds the keyboard focus lets the scroll area pass the focus on and scroll to it, sideways too.
auto keepScrolled(QScrollArea& area)
{
    // The positions are read now and written back when the returned guard is destroyed, so the
    // caller has to keep it in a named variable.
    QScrollBar* horizontal = area.horizontalScrollBar();
    QScrollBar* vertical = area.verticalScrollBar();
    return utils::onScopeExit([horizontal, vertical, x = horizontal->value(), y = vertical->value()] {
        horizontal->setValue(x);
        vertical->setValue(y);
    });
}

} // namespace

EmitterGuide::EmitterGuide(QWidget* parent, std::shared_ptr<Eg::GuideHost> host, SectionFactory sections)
    : QWidget(parent)
    , host_(std::move(host))
    , sectionFactory_(sections ? std::move(sections) : SectionFactory(&Eg::createSection))
    , form_(std::make_shared<Ui_EmitterGuide>())
{
}

EmitterGuide::~EmitterGuide()
{
    editedBlock_.reset();
    // Controllers go in reverse order of creation and before the form, which they share. The
    // widgets themselves are children of the panel and are deleted after this body.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        it->reset();
    }
    form_.reset();
}

void EmitterGuide::ensureUi()
{
    if (initialised_) {
        return;
    }
    // Set before the building starts, so that a factory calling back into the panel doesn't start
    // a second set-up and group() already answers.
    initialised_ = true;
    form_->setupUi(this);
    for (int i = 0; i < Eg::SectionCount; ++i) {
        const auto id = static_cast<Eg::SectionId>(i);
        sections_[static_cast<size_t>(i)] = sectionFactory_(id, *this);
        // A section without its controller stays disabled.
        group(id)->setEnabled(sections_[static_cast<size_t>(i)] != nullptr);
    }
    form_->pages->setCurrentWidget(form_->pageNotAvailable);
    QT_CHECKED_CONNECT(form_->appearProps, SIGNAL(clicked()), this, SLOT(appearPropsClicked()));
    // The sections' controls take the focus and are scrolled to: the area itself is no Tab stop.
    form_->scrollArea->setFocusPolicy(Qt::NoFocus);
    // A colour's numbers are its channels.
    form_->colorContent->setProperty(Eg::ComponentNamesProperty,
                                     QStringList{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
    // An opened section's controls join the Tab order where they are read.
    for (int i = 0; i < Eg::SectionCount; ++i) {
        // An id without a group box in the form gives null and is skipped.
        if (CollapsibleGroupBox* box = group(static_cast<Eg::SectionId>(i))) {
            QT_CHECKED_CONNECT(box, SIGNAL(foldChanged(bool)), this, SLOT(arrangeForKeys()));
        }
    }
}

CollapsibleGroupBox* EmitterGuide::group(Eg::SectionId id) const
{
    // Before the set-up the form's widget pointers are not filled in yet.
    if (!initialised_) {
        return nullptr;
    }
    switch (id) {
    case Eg::SectionId::CustomValues:
        return form_->customValues;
    case Eg::SectionId::Generation:
        return form_->generation;
    case Eg::SectionId::Termination:
        return form_->termination;
    case Eg::SectionId::PositionStart:
        return form_->startPosition;
    case Eg::SectionId::PositionChange:
        return form_->changePosition;
    case Eg::SectionId::Rotation:
        return form_->rotation;
    case Eg::SectionId::Size:
        return form_->size;
    case Eg::SectionId::Color:
        return form_->color;
    case Eg::SectionId::Transparency:
        return form_->transparency;
    case Eg::SectionId::TexMapping:
        return form_->textureGrid;
    }
    return nullptr;
}

void EmitterGuide::showEvent(QShowEvent* event)
{
    StartupTimer::instance().mark("    EmitterGuide::showEvent start");
    ensureUi();
    QWidget::showEvent(event);
    StartupTimer::instance().mark("    EmitterGuide::showEvent done");
}

void EmitterGuide::setGuide(Plm::EmitterGuide* guide)
{
    ensureUi();
    // Taken before the sections change. refreshFromModel() keeps its own guard, which ends first;
    // this one ends last and so also undoes a scroll caused by handing over the guide.
    const auto scrolled = keepScrolled(*form_->scrollArea);
    guide_ = guide;
    // A null guide is passed on as well, so that the controllers let go of the old one before the
    // other page is shown.
    for (const auto& section : sections_) {
        if (section) {
            section->setGuide(guide);
        }
    }
    if (!guide) {
        form_->pages->setCurrentWidget(form_->pageNotAvailable);
        return;
    }
    form_->pages->setCurrentWidget(form_->pageAvailable);
    refreshFromModel();
}

void EmitterGuide::refreshFromModel()
{
    ensureUi();
    if (!guide_) {
        return;
    }
    const auto scrolled = keepScrolled(*form_->scrollArea);
    for (const auto& section : sections_) {
        if (section) {
            section->updateFromModel();
        }
    }
    updateAppearanceButton();
    // Runs after the sections' update, so that controls created by it are found too.
    installWheelGuard();
    arrangeForKeys();
}

void EmitterGuide::arrangeForKeys()
{
    // While a pass is pending further asks are dropped: three sections unfolded before the event
    // loop runs again lead to one pass.
    if (!initialised_ || arrangePending_) {
        return;
    }
    arrangePending_ = true;
    // The panel is the timer's context object, so the call is dropped if the panel is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        arrangePending_ = false;
        if (form_) {
            Eg::nameUnlabelledControls(*form_->pageAvailable);
            Eg::setReadingTabOrder(*form_->pageAvailable);
        }
    });
}

void EmitterGuide::updateAppearanceButton()
{
    // Relies on guide_ being set; refreshFromModel() has returned already when it is null.
    const bool hasConstruct = guide_->hasConstructBlock();
    form_->appearProps->setEnabled(hasConstruct);
    if (hasConstruct) {
        // With no block reported, the empty optional equals no id and the button is unmarked.
        setEditingProperty(form_->appearProps, editedBlock_ == guide_->constructBlockId());
    }
}

bool EmitterGuide::wheelGuarded(const QWidget& widget) const
{
    // A control counts as disabled also when a parent below the panel is disabled, as in a section
    // without its controller.
    return !widget.isEnabledTo(this) || qobject_cast<const QAbstractSpinBox*>(&widget)
           || qobject_cast<const QComboBox*>(&widget);
}

void EmitterGuide::installWheelGuard()
{
    for (QWidget* widget : findChildren<QWidget*>()) {
        // Removed from every widget first: a label that was disabled at the last refresh and is
        // enabled now must lose the filter.
        widget->removeEventFilter(this);
        if (!wheelGuarded(*widget)) {
            continue;
        }
        widget->installEventFilter(this);
        if (qobject_cast<QAbstractSpinBox*>(widget)) {
            // Strong focus covers Tab and click but not the wheel, so scrolling over a spin box
            // doesn't move the keyboard focus into it.
            widget->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

bool EmitterGuide::eventFilter(QObject* watched, QEvent* event)
{
    // The state is asked again at the event, since a control may have been enabled after the
    // filter was installed.
    if (event->type() == QEvent::Wheel && watched->isWidgetType() && wheelGuarded(*static_cast<QWidget*>(watched))) {
        // Ignored, the wheel goes on to the parents: the scroll area scrolls.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool EmitterGuide::isEmitterReflected() const
{
    return guide_ && guide_->emitter().reflectionSource().has_value();
}

void EmitterGuide::commitEdit()
{
    host_->commitEdit();
}

bool EmitterGuide::selectBlock(const bid::uuid& id)
{
    if (!host_->hasEditableBlock(id)) {
        return false;
    }
    // Clearing before adding leaves this block as the only selected one; the selection is applied
    // before the windows update.
    host_->clearSelection();
    host_->addToSelection(id);
    host_->applySelection();
    host_->updateAllWindows();
    return true;
}

void EmitterGuide::onBlockIsBeingEdited(boost::optional<bid::uuid> id)
{
    // Only noted here; the appearance button's mark follows at the next refresh.
    editedBlock_ = id;
}

void EmitterGuide::appearPropsClicked()
{
    // The id is asked only once the guide is known to have such a block.
    if (guide_ && guide_->hasConstructBlock()) {
        selectBlock(guide_->constructBlockId());
    }
}

} // namespace Ple

#include "moc_emitter_guide.cpp"
