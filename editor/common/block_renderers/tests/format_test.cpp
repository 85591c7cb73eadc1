/*
 * Compares the value formatters, the line break helper and the help text with exact strings. The
 * formatters are called while the case table is built and checked in one loop. The documentation
 * base is shared state, so the test that changes it saves the old value first and puts it back at
 * the end.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"
#include "common/block_renderers/tests/gtest_qt.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Ple::Br;

TEST(Format, ValuesAreWrittenInBracesWithSixSignificantDigits)
{
    struct Case {
        QString text;
        const char* expected;
    };
    // Rotations are written as an axis and an angle in radians after the alpha sign. The identity
    // has no axis of its own and shows {0; 0; 1} with angle 0.
    const Case cases[] = {
        {formatFloat(1.5f), "{1.5}"},
        {formatFloat(1.0f / 3.0f), "{0.333333}"},
        {formatFloat(1234567.0f), "{1.23457e+06}"},
        {formatVec2({1.0f, 0.25f}), "{1; 0.25}"},
        {formatVec3({0.0f, -2.0f, 1e-7f}), "{0; -2; 1e-07}"},
        {formatQuat(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), "{0; 0; 1} \u03B10"},
        {formatQuat(glm::angleAxis(1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f))), "{1; 0; 0} \u03B11.5708"},
        // Small angles come from the sine part.
        {formatQuat(glm::angleAxis(0.25f, glm::vec3(0.0f, 1.0f, 0.0f))), "{0; 1; 0} \u03B10.25"},
        {formatQuat(glm::angleAxis(3.0f, glm::vec3(0.0f, 0.0f, -1.0f))), "{0; 0; -1} \u03B13"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
    }
}

TEST(Format, ALineBreakIsAppendedToATextThatIsNotEmpty)
{
    QString text;
    appendLineBreak(text);
    EXPECT_EQ(text, QString());
    text = QStringLiteral("a");
    appendLineBreak(text);
    EXPECT_EQ(text, QStringLiteral("a\n"));
}

TEST(HelpText, EndsInALinkToItsPageUnderTheDocumentationBase)
{
    EXPECT_EQ(helpText("Function. Outputs point on a painted area.", 167),
              QStringLiteral("Function. Outputs point on a painted area.<p><a "
                             "href=\"https://corvane.example.com/en/docs/167\">Read more...</a>"));
    const QString previous = documentationBase();
    // Given with a trailing slash, which is dropped, so that the link joins the parts with a
    // single one.
    setDocumentationBase(QStringLiteral("http://localhost:8080/docs/"));
    EXPECT_EQ(documentationBase(), QStringLiteral("http://localhost:8080/docs"));
    EXPECT_TRUE(
        helpText("x", 5).endsWith(QStringLiteral("<a href=\"http://localhost:8080/docs/en/docs/5\">Read more...</a>")));
    setDocumentationBase(previous);
}

} // namespace
