#pragma once

#include "common/guide/panel/section_slot.h"
#include "common/shell/i_guide_wnd.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class Ui_EmitterGuide;

namespace Plm {
class EmitterGuide;
}

namespace Ple {

// The block ids of the slot's text, "boost::optional<bid::uuid>".
namespace bid = boost::uuids;

class CollapsibleGroupBox;

namespace Eg {
class GuideHost;
}

// The "Emitter Guide" panel: a form-style editor of the guide of the emitter the scheme shows,
// one collapsible group per section, each driven by its section controller; "N/A" without a
// guide. The form and the controllers are built on first need (show, guide hand-over or
// refresh). Edits go into the guide through its setters, then through the host's commit and
// update pair, whose refresh brings the panel up to date.
class EmitterGuide : public QWidget, public IGuideWnd {
    Q_OBJECT

public:
    using SectionFactory = std::function<std::unique_ptr<Eg::SectionSlot>(Eg::SectionId id, EmitterGuide& panel)>;

    // The controllers come from sections (Eg::createSection by default), made in section order.
    EmitterGuide(QWidget* parent, std::shared_ptr<Eg::GuideHost> host, SectionFactory sections = {});
    ~EmitterGuide() override;

    QWidget* widget() override { return this; }
    void setGuide(Plm::EmitterGuide* guide) override;
    void refreshFromModel() override;

    // The main window as the editors reach it.
    Eg::GuideHost* mainWnd() const { return host_.get(); }
    Plm::EmitterGuide* guide() const { return guide_; }
    // The block the properties panel shows, as last reported.
    boost::optional<bid::uuid> editedBlockId() const { return editedBlock_; }
    // A guide is shown and its emitter reflects another: structural edits are disabled.
    bool isEmitterReflected() const;
    // The form, shared with the section controllers; empty until the first set-up.
    const std::shared_ptr<Ui_EmitterGuide>& form() const { return form_; }
    CollapsibleGroupBox* group(Eg::SectionId id) const;
    // The section's controller; null while it has none.
    Eg::SectionSlot* section(Eg::SectionId id) const { return sections_[static_cast<size_t>(id)].get(); }

    // What follows an edit: the host's commitEdit.
    void commitEdit();
    // Makes the block the single selected block of the scheme (the properties panel then shows
    // it), then the update pass; false, doing nothing, when the scheme does not hold it.
    bool selectBlock(const bid::uuid& id);

    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    void onBlockIsBeingEdited(boost::optional<bid::uuid> id) override;
    void appearPropsClicked();

private Q_SLOTS:
    // Names the controls that show no words of their own and puts the Tab order in reading
    // order, once the layouts have settled (several asks run once).
    void arrangeForKeys();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ensureUi();
    void updateAppearanceButton();
    void installWheelGuard();
    bool wheelGuarded(const QWidget& widget) const;
    bool arrangePending_ = false;

    std::shared_ptr<Eg::GuideHost> host_;
    SectionFactory sectionFactory_;
    Plm::EmitterGuide* guide_ = nullptr;
    std::shared_ptr<Ui_EmitterGuide> form_;
    std::array<std::unique_ptr<Eg::SectionSlot>, Eg::SectionCount> sections_;
    boost::optional<bid::uuid> editedBlock_;
    bool initialised_ = false;
};

} // namespace Ple
