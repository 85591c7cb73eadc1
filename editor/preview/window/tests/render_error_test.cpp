// The texts of a renderer's error notification, the file its link writes, and the HUD clock.
#include "preview/window/layout2_wnd.h"
#include "preview/window/render_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <string>

namespace {

using Ple::Preview::renderErrorText;

TEST(RenderErrorText, ShortLongAndShaderTexts)
{
    struct Case {
        const char* name;
        std::string what;
        QString shown;
        std::string fileText;
        bool hasLink;
    };
    // Longer than the 300 bytes that are shown, so this text is cut and gets a link, while the
    // file keeps all 400 bytes.
    const std::string long400(400, 'x');
    const std::string shader = "#version 330 core\nvoid main() {}\n";
    // Each row pairs an error with its notification and file text. When a shader follows the
    // output, only the output is shown, trimmed and with line breaks as markup, and only the
    // shader goes to the file. Seven bytes are one short of the word that marks a shader's start.
    const Case cases[] = {
        {"three letters", "abc", "abc", "abc", false},
        {"seven bytes are never searched", "#versio", "#versio", "#versio", false},
        {"400 bytes", long400, QString(300, 'x') + "...<p><a href=\"ref\">Read more</a>", long400, true},
        {"compiler output before a shader", "  0:1 error: bad\n" + shader,
         "0:1 error: bad<p><a href=\"ref\">Open shader</a>", shader, true},
        {"two lines of output", "line one\nline two\n" + shader,
         "line one<br>line two<p><a href=\"ref\">Open shader</a>", shader, true},
        {"markup is shown as text", "<b>x</b> & y", "&lt;b&gt;x&lt;/b&gt; &amp; y", "<b>x</b> & y", false},
    };
    for (const Case& c : cases) {
        const Ple::Preview::RenderErrorText text = renderErrorText(c.what);
        EXPECT_EQ(text.shown, c.shown) << c.name;
        EXPECT_EQ(text.fileText, c.fileText) << c.name;
        EXPECT_EQ(text.hasLink, c.hasLink) << c.name;
    }
}

TEST(RenderErrorText, ACutNeverSplitsACharacter)
{
    // 299 ASCII bytes, then a two-byte character across the 300-byte limit.
    const std::string what = std::string(299, 'a') + "\xC3\xA9" + std::string(100, 'b');
    const Ple::Preview::RenderErrorText text = renderErrorText(what);
    // The character takes bytes 300 and 301, so a cut at 300 would keep half of it. It is left out
    // whole, and 299 letters remain before the dots.
    EXPECT_TRUE(text.shown.startsWith(QString(299, 'a') + "..."));
    // Decoding half a UTF-8 sequence would leave this character in the text.
    EXPECT_FALSE(text.shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(text.fileText, what);
}

TEST(RenderErrorFile, IsANewFileWithTheWholeTextAndNeverReplacesOne)
{
    QTemporaryDir dir;
    // A carriage return and a control byte, which a conversion of line ends or of text could
    // change.
    const std::string text = "line\r\nbinary \x01 bytes";
    const boost::optional<QString> first = Ple::Preview::writeRenderErrorFile(text, dir.path());
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression("^gpu33-error-[0-9a-f]{6}\\.txt$").match(QFileInfo(*first).fileName()).hasMatch());
    QFile file(*first);
    // Opened without the Text flag, so that reading does not convert the line ends either.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), text) << "written as bytes";

    const boost::optional<QString> second = Ple::Preview::writeRenderErrorFile("other", dir.path());
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    // The first file is read again after the second call, since different names alone would not
    // prove that its content was left as it was.
    QFile again(*first);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll().toStdString(), text);
}

TEST(RenderErrorFile, AFolderThatCannotBeWrittenGivesNoFile)
{
    QTemporaryDir dir;
    // The temporary folder exists but this subfolder does not. The function does not create it and
    // returns an empty optional.
    EXPECT_FALSE(Ple::Preview::writeRenderErrorFile("text", dir.filePath("missing/folder")));
}

TEST(HudClock, ReadsHoursMinutesSecondsAndMilliseconds)
{
    // 3661.5 seconds are one hour, one minute and 1.5 seconds. The fractions used here are exact
    // in a float, so rounding cannot disturb the milliseconds.
    EXPECT_EQ(Ple::Preview::Layout2Wnd::clockText(3661.5f), "01:01:01.500");
    EXPECT_EQ(Ple::Preview::Layout2Wnd::clockText(0.0f), "00:00:00.000");
    EXPECT_EQ(Ple::Preview::Layout2Wnd::clockText(59.25f), "00:00:59.250");
}

} // namespace
