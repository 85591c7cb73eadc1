#pragma once

#include "common/documents/project.h"

#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace DialogsTesting {

// The six standard export targets registered for the test, a temporary folder and, on demand,
// a project in it opened as the editor opens one.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "MyProject.cvproj" in the folder, created with default settings.
    Ple::Project& project();

    Plm::ExporterRegistryScope registry;
    PlmTest::TempDir dir;

private:
    std::unique_ptr<Ple::Project> project_;
};

} // namespace DialogsTesting
