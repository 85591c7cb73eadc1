/*
 * Runs the include check over small scratch trees written to disk and compares its findings with
 * expected ones, then holds the project's own pages against the real tree. The scratch tests share
 * one path: a fresh Tree gets its files, check() runs Layers::checkTree on its root with a fixed
 * set of Qt Widgets names, and the returned findings are compared by count, file and line. The
 * last two tests use no scratch tree. They read the pages that CORVANE_README and
 * CORVANE_LAYERS_PAGE name, comparing one with the drawings the check prints and looking up the
 * paths both mention on disk, so a change to the layer tables or a moved file can fail them with
 * no change here.
 */
#include "include_layers/include_layers.h"
#include "source_scan/testing/scratch_tree.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A throw-away tree of files, each with the given text, and the check over it.
class Tree {
public:
    // Paths are relative to the scratch root, the same form in which findings name their files, so
    // a test can compare the two strings directly.
    void write(const std::string& path, const std::string& text) const { tree_.write(path, text); }
    std::vector<Layers::Finding> check() const
    {
        // The names are set by hand instead of through fromFolders, so the tests need no Qt
        // include folder. A test that includes another widget header must add its name here, or
        // the check will not know it as Qt Widgets.
        Layers::QtWidgetsNames widgets;
        widgets.headers = {"QWidget", "QtWidgets"};
        return Layers::checkTree(tree_.root(), widgets);
    }

private:
    // Belongs to this Tree alone, so files written for one case cannot raise findings in the next.
    ScanTest::ScratchTree tree_;
};

// One row of the table below: a file that holds a single directive, and whether the check should
// accept it. The file's path matters as much as the directive, since the folder decides the layer,
// "tests" and "testing" folders get rules of their own, and in the model a header is judged
// differently from a source.
struct Case {
    const char* name;
    const char* file;
    const char* include; // the whole directive
    // True expects no finding in the whole tree; false expects exactly one, on the directive
    // itself.
    bool allowed;
};

// Headers every case may name; each sits where its layer keeps it.
const char* const Targets[] = {
    "libs/serializer/saver.h",
    "libs/utils/curves/plot.h",
    "libs/utils/qt_ext/repolish.h",
    "libs/utils/tests/value_stream_support.h",
    "runtime/particle_system/system.h",
    "runtime/particle_system/testing/psbin_builder.h",
    "libs/gl/program.h",
    "libs/gl/testing/gl_test.h",
    "gpu33/renderer.h",
    "gpu33/v1.0/runtime/renderer/source/effect_source.h",
    "libs/particle_layout_model/props/prop.h",
    "libs/particle_layout_model/graph/block.h",
    "libs/particle_layout_model/blocks/block_func.h",
    "libs/particle_layout_model/emitter/emitter.h",
    "libs/particle_layout_model/effect/system.h",
    "libs/particle_layout_model/project/project.h",
    "libs/particle_layout_model/export/system_export_compiler.h",
    "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h",
    "libs/exporters/glsl/exporter.h",
    "libs/property_browser/browser.h",
    "editor/common/notifications/i_notifier.h",
    "editor/common/widgets/drag_spin_box.h",
    "editor/common/startup/startup_timer.h",
    "editor/common/documents/project.h",
    "editor/common/shell/main_wnd.h",
    "editor/common/properties/props_wnd.h",
    "editor/common/scheme/emitter_wnd.h",
    "editor/common/project_dialogs/dialog_create_project.h",
    "editor/preview/preview_wnd.h",
    "editor/preview/window/layout2_wnd.h",
    "editor/preview/editors/func_area.h",
    "editor/preview/scene/tree2_wnd.h",
    "editor/preview/media/video_ring_buffer.h",
    "editor/main/main_wnd_windows.h",
    "updater/updater.h",
    "libs/utils/testing/test_files.h",
    "tools/source_scan/source_scan.h",
    "tools/source_scan/testing/scratch_tree.h",
};

// Includes are spelt as the sources spell them, without the folder they are searched from:
// "utils/curves/plot.h" stands for libs/utils/curves/plot.h, "common/shell/main_wnd.h" for
// editor/common/shell/main_wnd.h, while "gpu33/renderer.h" starts at the root. Many rules come as
// a pair, one row for each direction: UtilsOnSerializer passes and SerializerOnUtils fails. Others
// vary the file kind: graph/a.h may not include the model's blocks, yet graph/a.cpp may include
// even its export part. A new row that includes one of the project's headers needs that header in
// Targets too.
const Case Cases[] = {
    {"UtilsOnSerializer", "libs/utils/io/json.cpp", "#include \"serializer/saver.h\"", true},
    {"SerializerOnUtils", "libs/serializer/saver.cpp", "#include \"utils/curves/plot.h\"", false},
    {"RuntimeOnUtils", "runtime/particle_system/system.cpp", "#include \"utils/curves/plot.h\"", true},
    {"RuntimeOnModel", "runtime/particle_system/system.cpp", "#include \"particle_layout_model/props/prop.h\"", false},
    {"RuntimeOnQtExt", "runtime/particle_system/mesh.h", "#include \"utils/qt_ext/repolish.h\"", false},
    {"UtilsOnQtExt", "libs/utils/curves/plot.cpp", "#include \"utils/qt_ext/repolish.h\"", false},
    {"QtExtOnUtils", "libs/utils/qt_ext/repolish.cpp", "#include \"utils/curves/plot.h\"", true},
    {"QtInSerializer", "libs/serializer/saver.cpp", "#include <QString>", false},
    {"QtInRuntime", "runtime/particle_system/system.cpp", "#include <QtCore/QVector>", false},
    {"QtInUtils", "libs/utils/io/json.cpp", "#include <QJsonDocument>", false},
    {"QtInQtExt", "libs/utils/qt_ext/repolish.cpp", "#include <QWidget>", true},
    {"QtCoreInModel", "libs/particle_layout_model/effect/system.cpp", "#include <QString>", true},
    {"WidgetsInModel", "libs/particle_layout_model/effect/system.cpp", "#include <QWidget>", false},
    {"WidgetsModuleInModel", "libs/particle_layout_model/effect/system.cpp", "#include <QtWidgets>", false},
    {"ModelOnRuntime", "libs/particle_layout_model/effect/system.cpp", "#include \"particle_system/system.h\"", true},
    {"ModelOnExporters", "libs/particle_layout_model/export/a.cpp", "#include \"exporters/glsl/exporter.h\"", false},
    {"ModelOnGpu", "libs/particle_layout_model/effect/system.cpp", "#include \"gl/program.h\"", false},
    {"ExportersOnModel", "libs/exporters/glsl/exporter.cpp", "#include \"particle_layout_model/effect/system.h\"",
     true},
    {"ExportersOnPropertyBrowser", "libs/exporters/glsl/exporter.cpp", "#include \"property_browser/browser.h\"",
     false},
    {"PropertyBrowserOnModel", "libs/property_browser/browser.cpp", "#include \"particle_layout_model/props/prop.h\"",
     false},
    {"PropertyBrowserOnUtils", "libs/property_browser/browser.cpp", "#include \"utils/qt_ext/repolish.h\"", true},
    {"GlOnRuntime", "libs/gl/program.cpp", "#include \"particle_system/system.h\"", true},
    {"GlOnGpu33", "libs/gl/program.cpp", "#include \"gpu33/renderer.h\"", false},
    {"Gpu33OnGl", "gpu33/renderer.cpp", "#include \"gl/program.h\"", true},
    {"Gpu33OnEditor", "gpu33/renderer.cpp", "#include \"common/notifications/i_notifier.h\"", false},
    {"ExportersOnGpu33Source", "libs/exporters/gpu33/writer.cpp",
     "#include \"gpu33/v1.0/runtime/renderer/source/effect_source.h\"", true},
    {"ExportersOnGpu33", "libs/exporters/gpu33/writer.cpp", "#include \"gpu33/renderer.h\"", false},
    {"ExportersOnGl", "libs/exporters/gpu33/writer.cpp", "#include \"gl/program.h\"", false},
    {"ExporterTestsOnGpu33", "libs/exporters/gpu33/tests/a.cpp", "#include \"gpu33/renderer.h\"", true},
    {"ExporterTestsOnGlTestKit", "libs/exporters/gpu33/tests/a.cpp", "#include \"gl/testing/gl_test.h\"", true},
    {"ExporterTestKitOnGl", "libs/exporters/gpu33/testing/a.h", "#include \"gl/program.h\"", true},
    {"ModelTestsOnGl", "libs/particle_layout_model/tests/a.cpp", "#include \"gl/program.h\"", false},
    {"Gpu33OnGpu33Source", "gpu33/renderer.cpp", "#include \"gpu33/v1.0/runtime/renderer/source/effect_source.h\"",
     true},
    {"Gpu33SourceOnRuntime", "gpu33/v1.0/runtime/renderer/source/a.cpp", "#include \"particle_system/system.h\"", true},
    {"Gpu33SourceOnGl", "gpu33/v1.0/runtime/renderer/source/a.cpp", "#include \"gl/program.h\"", false},
    {"Gpu33SourceOnGpu33", "gpu33/v1.0/runtime/renderer/source/a.cpp", "#include \"gpu33/renderer.h\"", false},
    {"Gpu33SourceOnExporters", "gpu33/v1.0/runtime/renderer/source/a.cpp", "#include \"exporters/glsl/exporter.h\"",
     false},
    {"QtInGpu33Source", "gpu33/v1.0/runtime/renderer/source/a.h", "#include <QString>", false},
    {"GlOnGpu33Source", "libs/gl/program.cpp", "#include \"gpu33/v1.0/runtime/renderer/source/effect_source.h\"",
     false},
    {"ModelOnGpu33Source", "libs/particle_layout_model/effect/system.cpp",
     "#include \"gpu33/v1.0/runtime/renderer/source/effect_source.h\"", false},
    {"Gpu33SourceTestsOnTheirKit", "gpu33/v1.0/runtime/renderer/source/tests/a.cpp",
     "#include \"gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h\"", true},
    {"EditorOnEverything", "editor/main/main.cpp", "#include \"gpu33/renderer.h\"", true},
    {"EditorOnPropertyBrowser", "editor/main/main.cpp", "#include \"property_browser/browser.h\"", true},
    {"EditorOnUpdater", "editor/main/main.cpp", "#include \"updater/updater.h\"", false},
    {"WindowOnShell", "editor/common/properties/props_wnd.cpp", "#include \"common/shell/main_wnd.h\"", true},
    {"ShellOnWindow", "editor/common/shell/main_wnd.cpp", "#include \"common/properties/props_wnd.h\"", false},
    {"DocumentsOnShell", "editor/common/documents/project.cpp", "#include \"common/shell/main_wnd.h\"", false},
    {"ShellOnDocuments", "editor/common/shell/main_wnd.cpp", "#include \"common/documents/project.h\"", true},
    {"WindowOnLowerWindow", "editor/common/scheme/emitter_wnd.cpp", "#include \"common/properties/props_wnd.h\"", true},
    {"WindowOnHigherWindow", "editor/common/properties/props_wnd.cpp", "#include \"common/scheme/emitter_wnd.h\"",
     false},
    {"WindowsOfOneRank", "editor/common/guide/a.cpp", "#include \"common/properties/props_wnd.h\"", false},
    {"WindowOnLowerDialogs", "editor/common/project_window/tree.cpp",
     "#include \"common/project_dialogs/dialog_create_project.h\"", true},
    {"LeavesOfOneRank", "editor/common/widgets/a.cpp", "#include \"common/startup/startup_timer.h\"", false},
    {"AreaOnItself", "editor/common/widgets/a.cpp", "#include \"common/widgets/drag_spin_box.h\"", true},
    {"PreviewOnItsMedia", "editor/preview/preview_wnd.cpp", "#include \"preview/media/video_ring_buffer.h\"", true},
    {"MediaOnPreview", "editor/preview/media/video_ring_buffer.cpp", "#include \"preview/preview_wnd.h\"", false},
    {"PreviewWindowOnEngine", "editor/preview/window/a.cpp", "#include \"preview/preview_wnd.h\"", true},
    {"PreviewEngineOnWindow", "editor/preview/a.cpp", "#include \"preview/window/layout2_wnd.h\"", false},
    {"PreviewEditorsOnWindow", "editor/preview/editors/a.cpp", "#include \"preview/window/layout2_wnd.h\"", true},
    {"PreviewWindowOnEditors", "editor/preview/window/a.cpp", "#include \"preview/editors/func_area.h\"", false},
    {"PreviewSceneOnEditors", "editor/preview/scene/a.cpp", "#include \"preview/editors/func_area.h\"", true},
    {"PreviewEditorsOnScene", "editor/preview/editors/a.cpp", "#include \"preview/scene/tree2_wnd.h\"", false},
    {"PreviewEditorTestsOnScene", "editor/preview/editors/tests/a.cpp", "#include \"preview/scene/tree2_wnd.h\"",
     false},
    {"PreviewWindowOnScene", "editor/preview/window/a.cpp", "#include \"preview/scene/tree2_wnd.h\"", false},
    {"ProgramOnPreviewScene", "editor/main/main.cpp", "#include \"preview/scene/tree2_wnd.h\"", true},
    {"ProgramOnWindows", "editor/main/main.cpp", "#include \"common/scheme/emitter_wnd.h\"", true},
    {"WindowOnProgram", "editor/common/scheme/emitter_wnd.cpp", "#include \"main/main_wnd_windows.h\"", false},
    {"TestsFollowTheirArea", "editor/common/shell/tests/a.cpp", "#include \"common/scheme/emitter_wnd.h\"", false},
    {"UpdaterOnUtils", "updater/main.cpp", "#include \"utils/curves/plot.h\"", false},
    {"UpdaterOnItself", "updater/main.cpp", "#include \"updater/updater.h\"", true},
    {"ToolsOnItself", "tools/direct_writes/direct_writes.h", "#include \"source_scan/source_scan.h\"", true},
    {"ToolsOnUtils", "tools/direct_writes/direct_writes.cpp", "#include \"utils/curves/plot.h\"", false},
    {"ToolsOnQt", "tools/direct_writes/direct_writes.cpp", "#include <QString>", true},
    {"ToolsTestsOnUtilsTestKit", "tools/direct_writes/tests/a_test.cpp", "#include \"utils/testing/test_files.h\"",
     true},
    {"ToolsTestsOnTheirKit", "tools/direct_writes/tests/a_test.cpp", "#include \"source_scan/testing/scratch_tree.h\"",
     true},
    {"ToolsTestKitOnUtilsTestKit", "tools/source_scan/testing/a.h", "#include \"utils/testing/test_files.h\"", true},
    {"ToolsTestsOnEditor", "tools/mouse_only/tests/a_test.cpp", "#include \"common/widgets/drag_spin_box.h\"", false},
    {"EditorOnTools", "editor/main/main.cpp", "#include \"source_scan/source_scan.h\"", false},
    // The program's tests read its sources as the checks do (the key walk's dialogs).
    {"EditorTestsOnTools", "editor/main/tests/a_test.cpp", "#include \"source_scan/source_scan.h\"", true},
    {"UtilsOnTools", "libs/utils/io/json.cpp", "#include \"source_scan/source_scan.h\"", false},
    {"ModelHeaderDown", "libs/particle_layout_model/blocks/a.h", "#include \"particle_layout_model/graph/block.h\"",
     true},
    {"ModelHeaderUp", "libs/particle_layout_model/graph/a.h", "#include \"particle_layout_model/blocks/block_func.h\"",
     false},
    {"ModelHeaderSameRank", "libs/particle_layout_model/emitter/a.h",
     "#include \"particle_layout_model/effect/system.h\"", true},
    {"ModelHeaderOnExport", "libs/particle_layout_model/project/a.h",
     "#include \"particle_layout_model/export/system_export_compiler.h\"", false},
    {"ModelSourceUp", "libs/particle_layout_model/graph/a.cpp",
     "#include \"particle_layout_model/export/system_export_compiler.h\"", true},
    {"ModelTestsAnyPart", "libs/particle_layout_model/tests/graph/a.h",
     "#include \"particle_layout_model/export/system_export_compiler.h\"", true},
    {"LibraryOnTestKit", "runtime/particle_system/system.cpp", "#include \"particle_system/testing/psbin_builder.h\"",
     false},
    {"TestsOnLowerTestKit", "libs/particle_layout_model/tests/a.cpp",
     "#include \"particle_system/testing/psbin_builder.h\"", true},
    {"TestsOnLowerTests", "libs/particle_layout_model/tests/a.cpp", "#include \"utils/tests/value_stream_support.h\"",
     true},
    {"RelativeInclude", "libs/utils/io/json.cpp", "#include \"../curves/plot.h\"", false},
    {"SameFolderInclude", "libs/utils/tests/a.cpp", "#include \"value_stream_support.h\"", true},
    {"OutsideHeader", "libs/serializer/saver.cpp", "#include <boost/optional.hpp>", true},
    // Outside libraries' headers are precompiled: a source's setting of theirs would come too late.
    {"GlmSettingInATest", "runtime/particle_system/tests/a_test.cpp", "#define GLM_FORCE_QUAT_DATA_WXYZ", false},
    {"QtSettingInAHeader", "editor/common/widgets/a.h", "  #  define QT_NO_KEYWORDS 1", false},
    {"BoostSetting", "libs/utils/io/a.cpp", "#define BOOST_BIND_GLOBAL_PLACEHOLDERS", false},
    {"StandardLibrarySetting", "libs/utils/io/a.cpp", "#define _GLIBCXX_ASSERTIONS", false},
    {"OwnMacro", "libs/utils/io/a.cpp", "#define CORVANE_GLM_HELPER 1", true},
};

TEST(IncludeLayers, EachRuleOnOneInclude)
{
    // The rows share one test body, so the trace below is what tells which row a failure belongs
    // to.
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        // Every target is written for every row, which also shows that the targets raise no
        // finding by themselves: an allowed row would otherwise fail, and a forbidden one would
        // count more than one.
        for (const char* target : Targets) {
            tree.write(target, "#pragma once\n");
        }
        // The leading comment pushes the directive to the second line, so the expected number
        // differs both from 0, which marks a finding about the file itself, and from the first
        // line.
        tree.write(c.file, std::string("// a file\n") + c.include + "\n");
        const std::vector<Layers::Finding> findings = tree.check();
        if (c.allowed) {
            // On failure the message shows the first unexpected finding; the inner test keeps
            // front() away from an empty vector.
            EXPECT_TRUE(findings.empty()) << (findings.empty() ? "" : Layers::format(findings.front()));
        } else {
            // Must be an ASSERT, because the next checks index findings[0]. A failure here leaves
            // the whole test, so the rows after it do not run.
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0].file, c.file);
            EXPECT_EQ(findings[0].line, 2);
        }
    }
}

// Qt and Qt Widgets are found through our own headers too, however deep.
TEST(IncludeLayers, QtThroughOwnHeaders)
{
    // The chain is d.cpp, c.h, b.h, a.h, QWidget. The two qt_ext headers may use Qt Widgets and
    // stay silent; the two model files may not, and neither names Qt itself, so the check has to
    // follow the includes to notice.
    Tree tree;
    tree.write("libs/utils/qt_ext/a.h", "#include <QWidget>\n");
    tree.write("libs/utils/qt_ext/b.h", "#include \"utils/qt_ext/a.h\"\n");
    tree.write("libs/particle_layout_model/effect/c.h", "#include \"utils/qt_ext/b.h\"\n");
    tree.write("libs/particle_layout_model/effect/d.cpp", "#include \"particle_layout_model/effect/c.h\"\n");
    const std::vector<Layers::Finding> findings = tree.check();
    // Both model files are reported, not just the one where the chain enters the model: d.cpp
    // reaches QWidget through c.h just as c.h does through b.h.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].file, "libs/particle_layout_model/effect/c.h");
    // The reason must name a.h, the header that includes QWidget, although c.h itself includes
    // b.h. That tells the reader where Qt comes in, two steps away.
    EXPECT_NE(findings[0].reason.find("utils/qt_ext/a.h"), std::string::npos) << findings[0].reason;
    EXPECT_EQ(findings[1].file, "libs/particle_layout_model/effect/d.cpp");
}

// Headers that include each other end the search instead of looping.
TEST(IncludeLayers, IncludeCyclesEnd)
{
    // Both headers lie in a part of utils where Qt is not allowed. a.h reaches QString only
    // through b.h, which leads straight back to a.h, so a search that did not remember visited
    // headers would never return.
    Tree tree;
    tree.write("libs/utils/io/a.h", "#include \"utils/io/b.h\"\n");
    tree.write("libs/utils/io/b.h", "#include \"utils/io/a.h\"\n#include <QString>\n");
    const std::vector<Layers::Finding> findings = tree.check();
    // b.h has two ways to Qt, its own include and the one through a.h back to itself, and still
    // gets a single finding.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].file, "libs/utils/io/a.h"); // through b.h
    EXPECT_EQ(findings[1].file, "libs/utils/io/b.h");
}

// A test source laid out as chapters keeps each using-directive inside its subject's namespace; a
// source with one subject, or not laid out yet (a subject without a namespace of its own), is not
// read for them.
TEST(IncludeLayers, UsingDirectivesStayInTheirSubjects)
{
    // Eight lines long, counting the blank one at its end. The line numbers expected below rest on
    // this length, so a line added or removed here shifts them.
    const std::string First =
        "// ---- First ----\n\nnamespace FirstTests {\n\nusing namespace A;\n\n} // namespace FirstTests\n\n";
    // Thirteen lines long. It adds two things the check must accept: a comment between the title
    // and the namespace, and a using-directive inside a function body.
    const std::string Second =
        "// ---- Second ----\n// What it tests.\n\nnamespace SecondTests {\n\nusing namespace B;\n"
        "void f()\n{\n    using namespace C;\n}\n\n} // namespace SecondTests\n\n";
    // The text is a std::string, not a const char* as in Case, because the rows join it from the
    // chapters above.
    struct DirectiveCase {
        const char* name;
        const char* file;
        std::string text;
        int line; // of the finding; 0 for none
    };
    const DirectiveCase DirectiveCases[] = {
        {"InsideTheirSubjects", "libs/utils/tests/a_test.cpp", "namespace {\n\n" + First + Second + "} // namespace\n",
         0},
        {"AtFileScope", "libs/utils/tests/a_test.cpp",
         "#include <a>\n\nusing namespace A;\n\nnamespace {\n\n" + First + Second + "} // namespace\n", 3},
        {"BetweenSubjects", "libs/utils/tests/a_test.cpp",
         "namespace {\n\n" + First + "using namespace A;\n\n" + Second + "} // namespace\n", 11},
        {"AfterTheLastSubject", "libs/utils/tests/a_test.cpp",
         "namespace N {\n\n" + First + Second + "using namespace A;\n\n} // namespace N\n", 24},
        {"ASubjectWithoutItsNamespace", "libs/utils/tests/a_test.cpp",
         First + "// ---- Third ----\n\nusing namespace A;\n\n" + Second, 0},
        {"NotLaidOut", "libs/utils/tests/a_test.cpp",
         "// ---- First ----\n\nusing namespace A;\n\n// ---- Second ----\n\nnamespace {\n}\n", 0},
        {"OneSubject", "libs/utils/tests/a_test.cpp", "using namespace A;\n\n" + First, 0},
        {"LibraryCode", "libs/utils/io/a.cpp", "using namespace A;\n\n" + First + Second, 0},
        {"TestHeader", "libs/utils/tests/a.h", "using namespace A;\n\n" + First + Second, 0},
    };
    for (const DirectiveCase& c : DirectiveCases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        // The tree holds this file alone. The <a> that AtFileScope includes is found nowhere in it
        // and passes as an outside header.
        tree.write(c.file, c.text);
        const std::vector<Layers::Finding> findings = tree.check();
        if (c.line == 0) {
            EXPECT_TRUE(findings.empty()) << (findings.empty() ? "" : Layers::format(findings.front()));
        } else {
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0].file, c.file);
            // The line is what tells the stray directive from the one inside First, which has the
            // same text.
            EXPECT_EQ(findings[0].line, c.line);
            // With no include to show, the finding carries the directive's own text in that field.
            // In the rows that expect a finding, the stray directive is the one for A.
            EXPECT_EQ(findings[0].include, "using namespace A;");
        }
    }
}

// A file whose folder the layering does not know fails, so that a misspelt or unplanned folder
// is seen when it arrives.
TEST(IncludeLayers, FilesOutsideEveryLayerAreReported)
{
    // Two kinds of path: misspelt folders ("expoters", "emiter", "propertes"), and files placed
    // directly in libs/particle_layout_model or editor, where a file has to sit in one of the
    // subfolders.
    const char* const Unknown[] = {
        "libs/expoters/glsl/a.cpp",
        "libs/particle_layout_model/a.h",
        "libs/particle_layout_model/emiter/a.h",
        "editor/common/propertes/a.h",
        "editor/a.cpp",
    };
    for (const char* file : Unknown) {
        SCOPED_TRACE(file);
        Tree tree;
        // The text has nothing to object to, so the finding can only come from the path.
        tree.write(file, "#pragma once\n");
        const std::vector<Layers::Finding> findings = tree.check();
        ASSERT_EQ(findings.size(), 1u);
        // Zero because the finding concerns the file's place and not a line in it.
        EXPECT_EQ(findings[0].line, 0);
    }
}

// docs/layers.md draws the layers and the editor's areas from the tables the check holds; after a
// change of them, "include_layers_check --graph" prints the new drawing.
TEST(IncludeLayers, TheLayersPageDrawsTheLayeringOfTheCheck)
{
    // The page's path comes in as a macro from the build. The check for an empty text stops the
    // test with that path, where going on would report two missing drawings and hide the cause.
    const std::string page = SourceScan::readFile(CORVANE_LAYERS_PAGE);
    ASSERT_FALSE(page.empty()) << CORVANE_LAYERS_PAGE;
    // The graph is searched for together with its code fence, just as "--graph" prints it, and the
    // table without one, so the output can be pasted as it is. The match is exact to the
    // character, but text around and between the two drawings is free.
    for (const std::string& drawing : {"```\n" + Layers::layerGraph() + "```\n", Layers::editorAreaTable()}) {
        EXPECT_NE(page.find(drawing), std::string::npos) << "docs/layers.md lacks:\n" << drawing;
    }
}

// The paths the README names in code spans and links: those under a top-level folder of the tree
// as they stand, a file named without its folder by its name anywhere in the tree; a brace list
// ("a.{h,cpp}") names each. Build outputs, placeholders ("<library>") and patterns are not paths.
std::vector<std::string> pathsNamedBy(const std::string& readme)
{
    // Group 1 is a code span without white space, so a span holding a whole command line is passed
    // over; group 2 is the target of a Markdown link, as in "[layers](docs/layers.md)". One of the
    // two matches at each hit.
    static const std::regex Span(R"(`([^`\s]+)`|\]\(([^)\s]+)\))");
    static const std::regex Brace(R"(^(.*)\{([^{}]*)\}(.*)$)");
    std::vector<std::string> paths;
    // The iterator refers to both the text and the expression, which must outlive the loop. The
    // paths are copied out, so a caller may pass a temporary string.
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), Span); it != std::sregex_iterator(); ++it) {
        std::string token = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        // Any of these characters marks something other than a plain path: a placeholder, a
        // pattern, a variable, a qualified name such as "Layers::format", a call or a URL. The
        // rfind(..., 0) == 0 tests mean "starts with", so every token beginning with "build" is
        // dropped, a file name included. Braces are not in the set, because the lists are taken
        // apart below.
        if (token.find_first_of("<>*%$~:=\\\"'()") != std::string::npos || token.rfind("build", 0) == 0
            || token.rfind("http", 0) == 0 || token.rfind("-", 0) == 0 || token.rfind("../", 0) == 0) {
            continue;
        }
        std::smatch brace;
        // For "a.{h,cpp}" the groups are "a.", "h,cpp" and an empty ending.
        if (std::regex_match(token, brace, Brace)) {
            std::string list = brace[2].str();
            // With "h,cpp" the first round finds the comma at 1 and adds "a.h"; the second starts
            // at 2, finds no comma, adds "a.cpp" and leaves. The loop ends only by that break, so
            // even an empty list gives one path.
            for (size_t start = 0;;) {
                const size_t comma = list.find(',', start);
                // For the last item comma is npos and the difference is a huge count, which substr
                // cuts off at the end of the list. After a trailing comma start equals the list's
                // length, which substr still accepts, giving an empty item.
                paths.push_back(brace[1].str() + list.substr(start, comma - start) + brace[3].str());
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else {
            paths.push_back(token);
        }
    }
    // In the order of the text, with repeats kept: a path named twice is checked and counted
    // twice.
    return paths;
}

TEST(IncludeLayers, TheReadmeNamesOnlyPathsThatExist)
{
    ASSERT_FALSE(SourceScan::readFile(CORVANE_README).empty()) << CORVANE_README;
    // The README's folder is taken as the root of the tree.
    const fs::path root = fs::path(CORVANE_README).parent_path();

    // The folders whose names make a token count as a path of the tree. Hidden folders, build
    // folders and CTest's "Testing" are left out, so that a leftover output file cannot make a
    // stale name look present.
    std::set<std::string> topFolders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name[0] != '.' && name.rfind("build", 0) != 0 && name != "Testing") {
            topFolders.insert(name);
        }
    }
    // Bare names from every depth of those folders, for files the pages mention without a folder.
    // Two files of one name merge into one entry, which is enough to ask whether the name exists.
    std::set<std::string> fileNames;
    for (const std::string& top : topFolders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
            fileNames.insert(entry.path().filename().string());
        }
    }
    // Sits in the root itself, which the walk above does not cover. Any other file of the root
    // counts only when a walked folder holds one of the same name.
    fileNames.insert("README.md");

    // A token without a folder is taken for a file only with one of these endings; class names,
    // options and the like match nothing and are skipped. A new kind of file must be added here
    // before its names are checked.
    static const std::regex FileName(R"(^[A-Za-z0-9_.-]+\.(cpp|h|md|sh|txt|png|cmake|cvproj|cved)$)");
    int checked = 0;
    for (const char* pageFile : {CORVANE_README, CORVANE_LAYERS_PAGE}) {
        const std::string name = fs::relative(pageFile, root).string();
        for (const std::string& path : pathsNamedBy(SourceScan::readFile(pageFile))) {
            // Without a slash find gives npos and top is the whole token, so the next condition
            // asks for the slash as well: a bare "libs" is not treated as a path.
            const std::string top = path.substr(0, path.find('/'));
            // A path that starts with some other folder, such as the include form
            // "utils/curves/plot.h", meets neither condition, since FileName allows no slash, and
            // goes unchecked.
            if (path.find('/') != std::string::npos && topFolders.count(top) != 0) {
                ++checked;
                // A folder satisfies this as well as a file. As an EXPECT it lets the loop go on,
                // so one run lists all the stale paths.
                EXPECT_TRUE(fs::exists(root / path)) << name << " names " << path << ", which the tree does not hold";
            } else if (std::regex_match(path, FileName)) {
                ++checked;
                EXPECT_EQ(fileNames.count(path), 1u) << name << " names " << path << ", which no folder holds";
            }
        }
    }
    // Guards against passing with nothing checked: if the pages changed their markup and the
    // expressions stopped matching, the loops above would find no fault. The count covers both
    // pages together and must reach at least 51.
    EXPECT_GT(checked, 50) << "the README's paths were not found: has its way of naming them changed?";
}

} // namespace
