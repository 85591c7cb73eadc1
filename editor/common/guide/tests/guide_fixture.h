#pragma once

// The panel over a real guide with a recording host, and the look-ups the tests share.

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/section_slot.h"
#include "common/guide/testing/guide_testing.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

class Ui_EmitterGuide;

namespace Ple {
class QDoubleSpinBoxExt;
}

namespace GuideTest {

// Types the value into the spin box as the user does: the editor hears of it when typing ends.
void edit(Ple::QDoubleSpinBoxExt* spin, double value);

// Made before the widgets of a fixture.
struct TestApp {
    TestApp() { WidgetTesting::ensureTestApp(); }
};

// A panel showing the guide of a GuidedEffect; the host's update pass refreshes the panel as the
// scheme's refresh does. `page` is a shown window in which tests put editors of their own.
class GuideFixture : public testing::Test, private TestApp {
protected:
    GuideFixture();
    ~GuideFixture() override;

    Plm::EmitterGuide& guide() const { return *effect.guide; }
    const Ui_EmitterGuide& form() const { return *panel->form(); }
    // The controller of a section as the panel made it.
    template <typename Controller, typename Section>
    Controller& controllerOf(Ple::Eg::SectionId id) const
    {
        return dynamic_cast<Ple::Eg::SectionSlotFor<Controller, Section>&>(*panel->section(id)).controller();
    }
    // The first element's value of a section's value list, and its fixed kind object.
    static Plm::Eg::Value& firstValue(Plm::Eg::MultiValue& list);
    static Plm::Eg::Value::FixedBase& fixedOf(Plm::Eg::Value& value);
    // The guide's value lists: the colour (three components) and the opacity (one).
    Plm::Eg::MultiValue& colour() const;
    Plm::Eg::MultiValue& opacity() const;
    Plm::Eg::MultiValue& startPosition() const;
    // A new container in the page.
    QWidget* addContainer();
    // Lets the event loop show the widgets made meanwhile and delete those let go.
    static void settle();

    GuideTesting::GuidedEffect effect;
    std::shared_ptr<GuideTesting::RecordingHost> host = std::make_shared<GuideTesting::RecordingHost>();
    std::unique_ptr<Ple::EmitterGuide> panel;
    GuideTesting::ScriptedModal modal;
    std::unique_ptr<QWidget> page;
};

} // namespace GuideTest
