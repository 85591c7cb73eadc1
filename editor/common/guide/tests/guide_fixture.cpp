/*
 * Gives the tests a panel bound to an effect's guide, a shown page for editors built on their own,
 * and shortcuts to values in the model. A change made with edit reaches the host through the
 * editors, and the host's update handler then refreshes the panel from the model. A derived
 * fixture may replace that handler.
 */
#include "guide_fixture.h"

#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"

#include <QApplication>
#include <QVBoxLayout>

namespace GuideTest {

void edit(Ple::QDoubleSpinBoxExt* spin, double value)
{
    spin->setValue(value);
    // The editors act on this signal, which setValue alone does not send.
    Q_EMIT spin->delayedValueChanged(value);
}

GuideFixture::GuideFixture()
    : panel(std::make_unique<Ple::EmitterGuide>(nullptr, host))
    , page(std::make_unique<QWidget>())
{
    new QVBoxLayout(page.get());
    page->resize(500, 400);
    page->show();
    panel->setGuide(effect.guide.get());
    host->onUpdate = [this] { panel->refreshFromModel(); };
}

GuideFixture::~GuideFixture()
{
    // Done in the body, while the effect and the host are still alive for the widgets to refer to.
    page.reset();
    panel.reset();
}

Plm::Eg::Value& GuideFixture::firstValue(Plm::Eg::MultiValue& list)
{
    return list.valueAt(0);
}

Plm::Eg::Value::FixedBase& GuideFixture::fixedOf(Plm::Eg::Value& value)
{
    return dynamic_cast<Plm::Eg::Value::FixedBase&>(*value.kindObject());
}

Plm::Eg::MultiValue& GuideFixture::colour() const
{
    return *guide().color()->value();
}

Plm::Eg::MultiValue& GuideFixture::opacity() const
{
    return *guide().transparency()->value();
}

Plm::Eg::MultiValue& GuideFixture::startPosition() const
{
    return *guide().positionStart()->point()->values();
}

void GuideFixture::settle()
{
    QApplication::processEvents();
    // processEvents leaves deferred deletes waiting, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* GuideFixture::addContainer()
{
    // The page owns the container, so callers must not delete it.
    auto* container = new QWidget(page.get());
    page->layout()->addWidget(container);
    return container;
}

} // namespace GuideTest
