/*
 * Works the panel's path editors as a user would: a click opens a row's editor, its modal dialogs
 * get prepared answers, and the chosen path must arrive in the row's manager or in the props.
 * Answers are queued before the action that opens a dialog, because a modal dialog runs its own
 * event loop; settle() then waits until they are used up. PathEditsTest covers the image, video
 * and sequence pickers, which start from the effect's folder. TextureEditTest covers the texture
 * row, whose files must lie in the project's textures folder.
 */
#include "editors_fixture.h"

#include "common/documents/project.h"
#include "common/properties/paths/directory_path_edit.h"
#include "common/properties/paths/file_edit.h"
#include "common/properties/paths/image_path_edit.h"
#include "common/properties/paths/video_path_edit.h"
#include "common/properties/testing/modal_answers.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/shell/main_wnd.h"

#include "property_browser/qtstringpropertymanager.h"

#include <boost/filesystem/operations.hpp>

#include <QImageReader>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

namespace fs = boost::filesystem;
using PropertiesTesting::ModalAnswers;
using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;

using PropertiesTesting::ValueColumn;
// An upper limit in milliseconds. The waits end as soon as their condition holds, so only a
// failing one takes this long.
constexpr int WaitMs = 5000;

QString textOf(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

void touchFile(const fs::path& path)
{
    // The content is no real image or video; the tests use these files for their paths alone.
    PlmTest::writeFile(path, "x");
}

// An object of the panel in the test project: a texture row of the sheet and one row on each of
// the image, video and image-sequence managers.
class PathObject : public TestObject {
public:
    // The lambda captures this before the members are initialised, so it must run later, when the
    // panel builds the rows. If it ran inside the base constructor, the null initialisers below
    // would wipe the row pointers again.
    PathObject(Ple::Project* project, TestProps& props)
        : TestObject([this, &props](TestObject& self) {
            self.addFileProp(nullptr, "texture", props.changer(props.texture));
            Ple::PropertyBrowser& b = *self.browser();
            // Noted in the middle of building the rows, which lets a test check what the factory
            // knew at that time.
            projectAtInit = b.fileEditFactory()->project();
            // These three rows live on their managers and have no changer to the props, so the
            // tests read them with value() and not from props.
            image = b.imagePathManager()->addProperty("image");
            video = b.videoPathManager()->addProperty("video");
            sequence = b.directoryPathManager()->addProperty("sequence");
            for (QtProperty* p : {image, video, sequence}) {
                self.addToParent(nullptr, p);
            }
        })
        , project_(project)
    {
    }
    Ple::Project* project() const override { return project_; }

    QtProperty* image = nullptr;
    QtProperty* video = nullptr;
    QtProperty* sequence = nullptr;
    Ple::Project* projectAtInit = nullptr;

private:
    Ple::Project* project_;
};

class PathEditsTest : public EditorsTesting::EditorsTest {
protected:
    void SetUp() override
    {
        EditorsTest::SetUp();
        // A panel of the test's own, separate from the one that the base fixture's browser()
        // returns.
        panel = std::make_unique<Ple::PropertyBrowser>(&env->mainWnd(), nullptr);
        panel->resize(500, 300);
        panel->show();
        // An empty texture makes the picker start in the textures folder itself.
        props.texture.setOverride(std::string());
        object = std::make_unique<PathObject>(&env->project(), props);
        panel->setObject(object.get());
        folder = env->root / "fx";
        fs::create_directories(folder);
        // Must come before the first editor is opened, because an editor keeps the folder that was
        // set when it was made.
        panel->onCurrentResourceParentPathChanged(folder);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The panel lets go of the object before either is deleted, and both go before the base
        // fixture takes down the environment they point into.
        panel->setObject(nullptr);
        panel.reset();
        object.reset();
        EditorsTest::TearDown();
    }

    QtRefPropertyEditorView& view() const { return *PropertiesTesting::viewOf(*panel); }
    // Starts editing the row as a click in its value cell does.
    void edit(const QString& name)
    {
        PropertiesTesting::clickCell(view(), PropertiesTesting::rowNamed(*panel, name), ValueColumn);
    }
    template <typename Edit>
    Edit* openEditor() const
    {
        // Searches the view's descendants by type and gives null when no such editor is open,
        // which some tests expect.
        return view().findChild<Edit*>();
    }
    // Processes events until every answer is used and the condition holds.
    ::testing::AssertionResult settle(ModalAnswers& answers, const std::function<bool()>& done = {})
    {
        // A missing done counts as fulfilled. A dialog that came up without a queued answer fails
        // the result even if the condition held. The outcome is returned and not asserted here, so
        // that ASSERT_TRUE can stop the calling test and print the dialogs seen.
        if (QTest::qWaitFor([&] { return answers.pending() == 0 && (!done || done()); }, WaitMs) &&
            answers.unanswered.isEmpty()) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << answers.pending() << " answers left;";
        for (const ModalAnswers::Seen& s : answers.seen) {
            failure << " seen " << s.kind.toStdString() << " \"" << s.title.toStdString() << "\" in "
                    << s.directory.toStdString() << ";";
        }
        for (const QString& u : answers.unanswered) {
            failure << " unanswered " << u.toStdString() << ";";
        }
        return failure;
    }
    QString value(QtProperty* property) const
    {
        // The cast is not checked: pass only rows whose manager is a QtStringPropertyManager, such
        // as image, video and sequence.
        return static_cast<QtStringPropertyManager*>(property->propertyManager())->value(property);
    }

    TestProps props;
    std::unique_ptr<Ple::PropertyBrowser> panel;
    std::unique_ptr<PathObject> object;
    fs::path folder;
};

struct PickerCase {
    const char* row;
    const char* title;
};

TEST_F(PathEditsTest, EachPickerOpensItsDialogWhenShownInTheEffectsFolder)
{
    const PickerCase cases[] = {{"image", "Select image"},
                                {"sequence", "Select image from sequence"},
                                {"video", "Select video"}};
    // Read with the same index as cases, so both arrays must keep the same order and length.
    const QStringList filters[] = {{"Images (*.png *.jpg)"},
                                   {Ple::DirectoryPathEdit::sequenceFilter()},
                                   {"Videos (*.mp4 *.avi *.mov *.mkv *.webm *.wmv)"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].row);
        ModalAnswers answers;
        // Queued before the click, since these pickers open their dialog as soon as they are
        // shown, without a press of the button.
        answers.push(ModalAnswers::reject());
        edit(cases[i].row);
        ASSERT_TRUE(settle(answers));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].kind, "QFileDialog");
        EXPECT_EQ(answers.seen[0].title, cases[i].title);
        EXPECT_EQ(answers.seen[0].filters, filters[i]);
        EXPECT_EQ(answers.seen[0].parent, &env->mainWnd());
        EXPECT_EQ(answers.seen[0].directory, textOf(folder)) << "an empty value starts in the effect's folder";
    }
}

TEST_F(PathEditsTest, TheSequenceFilterListsTheReadableFormatsInOrder)
{
    // The expected text is built from Qt's own list because the formats depend on the installed
    // image plugins. With png and jpg alone it would be "Images (*.png *.jpg)".
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.append("*." + QString::fromLatin1(format));
    }
    ASSERT_FALSE(patterns.isEmpty());
    EXPECT_EQ(Ple::DirectoryPathEdit::sequenceFilter(), "Images (" + patterns.join(' ') + ")");
}

TEST_F(PathEditsTest, AnImageIsStoredRelativeOrAbsoluteAsTheUserAnswers)
{
    touchFile(folder / "img" / "a.png");
    touchFile(env->root / "other" / "b.png");
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(folder / "img" / "a.png"));
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    edit("image");
    ASSERT_TRUE(settle(answers, [&] { return value(object->image) == "img/a.png"; }));
    // seen keeps growing through the test: entries 0 and 1 are this file dialog and its question,
    // 2 and 3 the next pair, 4 and 5 the third.
    EXPECT_EQ(answers.seen[1].title, "Path type");
    EXPECT_EQ(answers.seen[1].text, "Do you want to use <b>relative</b> path?");
    auto* editor = openEditor<Ple::ImagePathEdit>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->value(), "img/a.png") << "the value came back through the manager";

    // A relative value starts in its folder; a sibling folder gives ".." steps.
    answers.push(ModalAnswers::chooseFile(env->root / "other" / "b.png"));
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    // From root/fx, the file root/other/b.png is one step up and then down into other, hence
    // "../other/b.png".
    ASSERT_TRUE(settle(answers, [&] { return value(object->image) == "../other/b.png"; }));
    EXPECT_EQ(answers.seen[2].directory, textOf(folder / "img"));

    // No: the absolute path as chosen.
    answers.push(ModalAnswers::chooseFile(folder / "img" / "a.png"));
    answers.push(ModalAnswers::press(QMessageBox::No));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return value(object->image) == textOf(folder / "img" / "a.png"); }));
    // The stored "../other/b.png" was resolved against the effect's folder, and the start folder
    // comes out without the ".." step.
    EXPECT_EQ(answers.seen[4].directory, textOf(env->root / "other"));

    // Cancel changes nothing.
    answers.push(ModalAnswers::reject());
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers));
    EXPECT_EQ(value(object->image), textOf(folder / "img" / "a.png"));
}

TEST_F(PathEditsTest, TypedTextIsSentAsTypedAndOnlyWhenChanged)
{
    ModalAnswers answers;
    // The dialog that opens with the editor has to be cancelled before anything can be typed.
    answers.push(ModalAnswers::reject());
    edit("image");
    ASSERT_TRUE(settle(answers));
    auto* editor = openEditor<Ple::ImagePathEdit>();
    ASSERT_NE(editor, nullptr);
    QSignalSpy proposed(editor, &Ple::ImagePathEdit::signalValueChanged);

    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(proposed.count(), 0) << "unchanged text";
    editor->lineEdit()->selectAll();
    // The text typed is seq\frames, with one backslash. Nothing of that name is created on disk,
    // and it is accepted all the same.
    QTest::keyClicks(editor->lineEdit(), "seq\\frames");
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(proposed.count(), 1);
    EXPECT_EQ(value(object->image), "seq\\frames") << "backslashes kept, folders accepted";
}

TEST_F(PathEditsTest, TheVideoPickerWritesItsStepsToTheDebugOutput)
{
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture. Cleared in case the test runs more than once in a process.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // The prefix has no closing bracket, so it matches the lines of both [VideoPathEdit] and
        // [VideoPathEditFactory]. Other messages are dropped while this handler is installed.
        if (type == QtDebugMsg && text.startsWith("[VideoPathEdit")) {
            lines.append(text);
        }
    });
    touchFile(folder / "clips" / "a.mp4");
    ModalAnswers answers;
    answers.push(ModalAnswers::reject());
    edit("video");
    // The cancelled round gives two lines, the starting paths and the cancel, so the second round
    // begins at index 2.
    ASSERT_TRUE(settle(answers, [] { return lines.size() >= 2; }));
    answers.push(ModalAnswers::chooseFile(folder / "clips" / "a.mp4"));
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    QTest::mouseClick(openEditor<Ple::VideoPathEdit>()->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return value(object->video) == "clips/a.mp4"; }));
    qInstallMessageHandler(previous);

    const QString base = '"' + textOf(folder) + '"';
    // Two lines from the cancelled round and seven from the chosen file make nine. lines[2] is not
    // compared.
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "[VideoPathEdit] slotButtonPressed: basePath = " + base + " currentPath = " + base);
    EXPECT_EQ(lines[1], "[VideoPathEdit] dialog cancelled");
    EXPECT_EQ(lines[3], "[VideoPathEdit] selected: \"clips/a.mp4\"");
    EXPECT_EQ(lines[4], "[VideoPathEdit] emitting signalValueChanged");
    EXPECT_EQ(lines[5], "[VideoPathEditFactory] slotEditorChangedValue: \"clips/a.mp4\"");
    // The manager's address changes from run to run, so only the start of the line is compared.
    EXPECT_TRUE(lines[6].startsWith("[VideoPathEditFactory] setting value on manager, manager addr= 0x")) << lines[6].toStdString();
    EXPECT_EQ(lines[7], "[VideoPathEditFactory] value set done");
    // This comes after the factory's lines because the signal is delivered directly: the manager
    // already has the value when the emit returns.
    EXPECT_EQ(lines[8], "[VideoPathEdit] signalValueChanged emitted");
}

TEST_F(PathEditsTest, FactoriesKeepEveryOpenEditorOfAProperty)
{
    Ple::ImagePathEditFactory& factory = *panel->imagePathEditFactory();
    QtAbstractEditorFactoryBase& base = factory;
    // Never shown, so the editors made in it do not open their dialogs.
    QWidget cell;
    // A QPointer turns null when its widget is deleted, so the test can see whether an editor
    // still exists.
    QPointer<QWidget> first = base.createEditor(object->image, &cell);
    panel->onCurrentResourceParentPathChanged(env->root / "elsewhere");
    QPointer<QWidget> second = base.createEditor(object->image, &cell);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(factory.editorsOf(object->image).size(), 2);
    EXPECT_EQ(static_cast<Ple::ImagePathEdit*>(first.data())->resourceParentPath(), folder) << "the folder of its making";
    EXPECT_EQ(static_cast<Ple::ImagePathEdit*>(second.data())->resourceParentPath(), env->root / "elsewhere");

    // A value proposed by either reaches both.
    Q_EMIT static_cast<Ple::ImagePathEdit*>(second.data())->signalValueChanged(static_cast<Ple::ImagePathEdit*>(second.data()), "x.png");
    EXPECT_EQ(static_cast<Ple::PathEdit*>(first.data())->lineEdit()->text(), "x.png");
    EXPECT_EQ(static_cast<Ple::PathEdit*>(first.data())->value(), "x.png");

    // A deleted editor must leave the factory's records, or the next change of value would be
    // written to a widget that is gone. With the last editor the property's entry goes too.
    delete first;
    EXPECT_EQ(factory.editorsOf(object->image).size(), 1);
    EXPECT_EQ(factory.propertyOf(static_cast<Ple::PathEdit*>(second.data())), object->image);
    delete second;
    EXPECT_EQ(factory.propertiesWithEditors(), 0u);
}

// A refresh that clears the rows while the picker's dialog runs deletes the editor; the answer
// then changes nothing.
TEST_F(PathEditsTest, APickerDeletedWhileItsDialogRunsDoesNothingAfterwards)
{
    touchFile(folder / "a.png");
    QPointer<Ple::ImagePathEdit> editor;
    ModalAnswers answers;
    // Runs inside the file dialog's event loop, while the picker is still waiting for the dialog
    // to return.
    answers.push([&](QWidget* dialog) {
        // Looked up before the panel is emptied, as the rows and their editors go with the object.
        editor = openEditor<Ple::ImagePathEdit>();
        panel->setObject(nullptr);
        // A file is chosen even so, which makes the picker carry on after its editor has been
        // deleted.
        ModalAnswers::chooseFile(folder / "a.png")(dialog);
    });
    // The question about the path type still appears after the editor has gone, so it needs an
    // answer of its own.
    answers.push([&](QWidget* box) {
        // The editor went in the dialog's own event loop.
        EXPECT_TRUE(editor.isNull());
        ModalAnswers::press(QMessageBox::Yes)(box);
    });
    edit("image");
    ASSERT_TRUE(settle(answers));
    QApplication::processEvents();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(panel->object(), nullptr);
}

TEST_F(PathEditsTest, TheOpenedEffectsFolderReachesTheResourcePickersOnly)
{
    // The base fixture's browser and not panel, which got its folder by a direct call in SetUp();
    // here the folder has to arrive through the window's signal.
    Ple::PropertyBrowser& shown = browser();
    const fs::path effect = env->addEffect("fx2");
    Q_EMIT env->mainWnd().resourceOpened(&env->project(), effect);
    EXPECT_EQ(shown.imagePathEditFactory()->resourceParentPath(), effect.parent_path());
    EXPECT_EQ(shown.videoPathEditFactory()->resourceParentPath(), effect.parent_path());
    EXPECT_EQ(shown.directoryPathEditFactory()->resourceParentPath(), effect.parent_path());
    // The file factory takes its project from the object shown in the browser, so opening an
    // effect does not give it one.
    EXPECT_EQ(shown.fileEditFactory()->project(), nullptr) << "nothing shown";
    Q_EMIT env->mainWnd().resourceClosed();
    EXPECT_EQ(shown.imagePathEditFactory()->resourceParentPath(), effect.parent_path()) << "kept after closing";
}

TEST_F(PathEditsTest, TheManagersHaveTheirFactoriesAndTheShownObjectsProject)
{
    // In Qt's property browser a factory makes editors only for the managers added to it, so each
    // picker must list the manager of its rows.
    EXPECT_TRUE(panel->fileEditFactory()->propertyManagers().contains(panel->fileManager()));
    EXPECT_TRUE(panel->imagePathEditFactory()->propertyManagers().contains(panel->imagePathManager()));
    EXPECT_TRUE(panel->videoPathEditFactory()->propertyManagers().contains(panel->videoPathManager()));
    EXPECT_TRUE(panel->directoryPathEditFactory()->propertyManagers().contains(panel->directoryPathManager()));
    EXPECT_EQ(object->projectAtInit, &env->project()) << "given before the rows were built";
    EXPECT_EQ(panel->fileEditFactory()->project(), &env->project());
    panel->setObject(nullptr);
    EXPECT_EQ(panel->fileEditFactory()->project(), nullptr);
}

class TextureEditTest : public PathEditsTest {
protected:
    void SetUp() override
    {
        PathEditsTest::SetUp();
        textures = env->texturesDir();
    }
    // Opens the texture row's editor and clicks its "..." button.
    Ple::FileEdit* browse()
    {
        // Uses the editor that is already open, or clicks the row to get one. Returns null if the
        // click opened none, so callers have to check. Showing this editor opens no dialog, unlike
        // the other pickers; its button does.
        auto* editor = openEditor<Ple::FileEdit>();
        if (!editor) {
            edit("texture");
            editor = openEditor<Ple::FileEdit>();
        }
        if (editor) {
            QTest::mouseClick(editor->button(), Qt::LeftButton);
        }
        return editor;
    }
    // Read from the props and not from the manager, which shows that the value went all the way to
    // the edited object.
    QString texture() const { return QString::fromStdString(props.texture.value()); }

    fs::path textures;
};

TEST_F(TextureEditTest, WithoutAProjectThereIsNoEditor)
{
    // A plain TestObject lacks the project that PathObject supplies; its row is built, but a click
    // opens no editor.
    TestObject bare([this](TestObject& self) { self.addFileProp(nullptr, "texture", props.changer(props.texture)); });
    panel->setObject(&bare);
    edit("texture");
    QApplication::processEvents();
    EXPECT_EQ(openEditor<Ple::FileEdit>(), nullptr);
    // bare is a local object, so the panel has to release it before the test returns.
    panel->setObject(nullptr);
}

TEST_F(TextureEditTest, PicksFilesInsideTheTexturesFolderOnly)
{
    touchFile(textures / "fire" / "spark.png");
    touchFile(textures / "smoke.png");
    touchFile(env->projectDir() / "outside.png");
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(textures / "fire" / "spark.png"));
    Ple::FileEdit* editor = browse();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(settle(answers, [&] { return texture() == "fire/spark.png"; }));
    EXPECT_EQ(answers.seen[0].title, "Open texture");
    EXPECT_EQ(answers.seen[0].filters, QStringList({"Images (*.png *.jpg)"}));
    EXPECT_EQ(answers.seen[0].directory, textOf(textures)) << "an empty value starts in the folder";
    EXPECT_EQ(editor->value(), "fire/spark.png");

    // Outside: a warning, and the dialog again until a file inside.
    answers.push(ModalAnswers::chooseFile(env->projectDir() / "outside.png"));
    answers.push(ModalAnswers::press(QMessageBox::Ok));
    answers.push(ModalAnswers::chooseFile(textures / "smoke.png"));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return texture() == "smoke.png"; }));
    // Entry 0 belongs to the first press. Entry 1 is the dialog with the outside file, 2 the
    // warning and 3 the repeated dialog.
    EXPECT_EQ(answers.seen[1].directory, textOf(textures / "fire")) << "at the current value";
    EXPECT_EQ(answers.seen[2].text, "Texture has to be inside textures root directory.");
    EXPECT_EQ(answers.seen[2].icon, QMessageBox::Warning);
    EXPECT_EQ(answers.seen[2].parent, nullptr);

    // The current value again: nothing written.
    const int writes = props.writes;
    answers.push(ModalAnswers::chooseFile(textures / "smoke.png"));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers));
    EXPECT_EQ(props.writes, writes);
}

TEST_F(TextureEditTest, TypedBackslashesBecomeSlashes)
{
    edit("texture");
    auto* editor = openEditor<Ple::FileEdit>();
    ASSERT_NE(editor, nullptr);
    editor->lineEdit()->selectAll();
    // The text typed is fx\spark.png. The image row keeps its backslash, but a texture is stored
    // with slashes.
    QTest::keyClicks(editor->lineEdit(), "fx\\spark.png");
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    // The line edit has to show the stored form too; with the backslash left in, its text would
    // still differ from the value at the next Return.
    EXPECT_EQ(editor->lineEdit()->text(), "fx/spark.png");
    EXPECT_EQ(texture(), "fx/spark.png");
    const int writes = props.writes;
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(props.writes, writes);
}

TEST_F(TextureEditTest, AMissingTexturesFolderIsCreatedOnYes)
{
    fs::remove_all(textures);
    ModalAnswers answers;
    answers.push(ModalAnswers::press(QMessageBox::Cancel));
    Ple::FileEdit* editor = browse();
    ASSERT_NE(editor, nullptr);
    // One answer is enough, because declining ends the press before a file dialog opens.
    ASSERT_TRUE(settle(answers));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text,
              "Textures directory doesn't exist: \n" + textOf(textures) + "\nDo you want to create it?");
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(answers.seen[0].title, QString());
    // Cancel as the default means that a Return pressed without reading creates no folder.
    EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::Cancel);
    EXPECT_FALSE(fs::exists(textures));

    answers.push(ModalAnswers::press(QMessageBox::Yes));
    // Once the folder is made, the same press goes on to the file dialog, which needs this second
    // answer.
    answers.push(ModalAnswers::reject());
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers));
    EXPECT_TRUE(fs::is_directory(textures));
    // Entries 0 and 1 are the question asked on each press; entry 2 is the dialog that follows the
    // Yes.
    EXPECT_EQ(answers.seen[2].kind, "QFileDialog");
}

TEST_F(TextureEditTest, AFolderThatCannotBeMadeIsReported)
{
    fs::remove_all(textures);
    // A plain file under the folder's name makes creating the directory fail without any change of
    // access rights.
    touchFile(textures);
    ModalAnswers answers;
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    answers.push(ModalAnswers::press(QMessageBox::Ok));
    ASSERT_NE(browse(), nullptr);
    // Two answers cover the whole press: after the error message no file dialog may come up.
    ASSERT_TRUE(settle(answers));
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].text, "Can't create directory: \n" + textOf(textures));
    EXPECT_EQ(answers.seen[1].icon, QMessageBox::Critical);
}

// A textures folder reached through a link holds the files picked in it.
TEST_F(TextureEditTest, ATexturesFolderBehindALinkAcceptsItsFiles)
{
    // The link takes the name of the folder, so the folder has to go first.
    fs::remove_all(textures);
    // Lies outside the textures path once the link is resolved, so comparing a resolved path with
    // an unresolved one would put glow.png outside.
    const fs::path real = env->root / "shared_textures";
    touchFile(real / "glow.png");
    fs::create_directory_symlink(real, textures);
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(textures / "glow.png"));
    // A spare for the case that a warning follows the choice. It stays in the queue when the file
    // is accepted, which is why this test waits on its own condition: settle() would wait for an
    // empty queue.
    answers.push(ModalAnswers::reject());
    ASSERT_NE(browse(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texture() == "glow.png" || answers.pending() == 0; }, WaitMs));
    EXPECT_EQ(texture(), "glow.png");
    EXPECT_EQ(answers.seen.size(), 1u) << "no warning";
}

} // namespace
