// The body of an effect source on its way out of the exporter: comments stripped, unused
// functions removed, blank lines collapsed, then minified.
#include "exporters/gpu33/glsl_cleanup.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <gtest/gtest.h>

namespace {

// Sends one synthetic body through the clean-up steps and the minifier, then compiles the text of
// each stage. Blank lines are collapsed last because taking out comments and functions can leave
// new runs of them.
TEST(TextPipeline, CleanedAndMinifiedBodyCompiles)
{
    const std::string body = ::GPU33::Testing::syntheticGlsl(3000);
    const std::string cleaned = Plm::GPU33::collapseBlankLines(
        ::GPU33::removeUnusedGlslFunctions(Plm::GPU33::stripGlslComments(body)));
    EXPECT_EQ(cleaned.find("//"), std::string::npos);
    EXPECT_EQ(cleaned.find("/*"), std::string::npos);
    EXPECT_EQ(cleaned.find("\n\n\n"), std::string::npos);
    // This search and the next belong together: a pass that removed every function would satisfy
    // this one alone.
    EXPECT_EQ(cleaned.find("unused0"), std::string::npos);
    EXPECT_NE(cleaned.find("helper0"), std::string::npos);

    const std::string minified = ::GPU33::Testing::minifyAsExporter(cleaned);
    EXPECT_LT(minified.size(), cleaned.size());
    // The minifier renames uniforms, so the test looks for the name that hashedName() gives.
    EXPECT_NE(minified.find(::GPU33::hashedName("uniSpeed0")), std::string::npos);

    for (std::string_view version : ::GPU33::Testing::GlslVersions) {
        // The untouched body is compiled too, so a failure in a later text alone points to the
        // step that made it.
        for (const std::string* text : {&body, &cleaned, &minified}) {
            const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(std::string(version) + "\n" + *text,
                                                                                    "vert");
            EXPECT_TRUE(check.compiled) << version << "\n" << check.log << *text;
        }
    }
}

} // namespace
