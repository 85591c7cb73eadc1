#include "dialogs_fixture.h"

#include "common/widgets/accessible_widgets.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/test_exporters.h"

#include <QApplication>

namespace DialogsTesting {

void DialogsTest::SetUp()
{
    WidgetTesting::ensureTestApp();
    // Combo boxes heard as the main window makes them heard in the program.
    Ple::installComboBoxAccessibility();
    PlmTest::registerTestExporters();
}

void DialogsTest::TearDown()
{
    project_.reset();
    // Windows a test leaves open go now, before the exporters they show.
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Ple::Project& DialogsTest::project()
{
    if (!project_) {
        project_.reset(
            Ple::Project::create(nullptr, nullptr, nullptr, nullptr, nullptr, dir / "MyProject.cvproj", nullptr));
        if (!project_) {
            throw std::runtime_error("the test project cannot be created");
        }
    }
    return *project_;
}

} // namespace DialogsTesting
