// The settings login provider and its dialog, answered as a user answers them.
#include "common/export/editor_settings_login_provider.h"
#include "common/export/login_password.h"
#include "common/export/testing/export_testing.h"
#include "export_fixture.h"

#include "common/widgets/testing/widget_testing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

using ExportTesting::LoginAnswers;
using Answer = ExportTesting::LoginAnswers::Answer;

// Each test gets a fresh ini file in its own temporary directory and a provider working on it.
// ask() queues a scripted answer and requests credentials; the provider's signal then lands in
// outcome as "success login/password" or "fail reason", so a test checks a whole exchange with one
// string comparison.
class LoginProviderTest : public ::testing::Test {
protected:
    LoginProviderTest()
    {
        // Widgets need an application object, so it is ensured before any dialog can open.
        WidgetTesting::ensureTestApp();
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        provider = std::make_unique<Ple::EditorSettingsLoginProvider>(nullptr, settings.get());
        QObject::connect(provider.get(), &Ple::ExportServerLoginProvider::success,
                         [this](const std::string& l, const std::string& p) {
                             outcome = "success " + QString::fromStdString(l) + "/" + QString::fromStdString(p);
                         });
        QObject::connect(provider.get(), &Ple::ExportServerLoginProvider::fail,
                         [this](const QString& m) { outcome = "fail " + m; });
    }

    // Asks, answering the dialog (when one shows) with the answer; what the provider said.
    QString ask(boost::optional<QString> message = boost::none, boost::optional<Answer> answer = boost::none)
    {
        // Cleared first, so that a request that signals nothing returns an empty string and not
        // the previous outcome.
        outcome.clear();
        if (answer) {
            answers.add(*answer);
        }
        // The outcome is read right after this call, so the provider has to signal before it
        // returns, dialog included.
        provider->requestCredentials(message);
        return outcome;
    }

    // Writes under the provider's settings group without going through the provider, as if an
    // earlier session had left the value.
    void store(const QString& key, const QVariant& value) { settings->setValue("export_login/" + key, value); }
    QStringList storedKeys()
    {
        // Sorted, so that comparisons don't depend on the order of childKeys(). The group must be
        // closed again, or store() would write its keys nested inside it.
        settings->beginGroup("export_login");
        QStringList keys = settings->childKeys();
        settings->endGroup();
        keys.sort();
        return keys;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // provider goes before the settings it points to, and the settings write their file before the
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::EditorSettingsLoginProvider> provider;
    LoginAnswers answers;
    QString outcome;
};

} // namespace

TEST_F(LoginProviderTest, NothingStoredOpensAnEmptyDialogWhoseAnswerIsStored)
{
    Answer answer;
    answer.login = "u";
    // The quote character checks that the password comes back unchanged from the settings.
    answer.password = "p\"q";
    EXPECT_EQ(ask(boost::none, answer), "success u/p\"q");
    ASSERT_EQ(answers.shown.size(), 1u);
    const LoginAnswers::Shown& shown = answers.shown[0];
    EXPECT_EQ(shown.title, "Account login");
    EXPECT_EQ(shown.login, "");
    EXPECT_EQ(shown.password, "");
    // With no stored savePass, saving the password is preselected.
    EXPECT_TRUE(shown.savePassword);
    EXPECT_EQ(shown.focus, "login");
    EXPECT_EQ(shown.error, "");
    EXPECT_EQ(shown.minimumWidth, 300);
    EXPECT_EQ(storedKeys(), QStringList({"login", "password", "savePass"}));
    EXPECT_EQ(settings->value("export_login/password").toString(), "p\"q");

    // Stored now: no dialog, the stored values at once.
    EXPECT_EQ(ask(), "success u/p\"q");
    // The count is still one, which proves that the second request opened no dialog.
    EXPECT_EQ(answers.shown.size(), 1u);

    // The saved password leaves the settings file readable by its owner only.
    EXPECT_EQ(QFile::permissions(settings->fileName()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(LoginProviderTest, WithoutSavingThePasswordOnlyTheLoginIsKeptAndTheNextDialogAsksForThePassword)
{
    // A password without a login is not enough to skip the dialog. The leftover also shows that
    // declining to save removes an older password: afterwards only login and savePass remain.
    store("password", "old");
    Answer answer;
    answer.login = "u";
    answer.password = "secret";
    answer.savePassword = false;
    EXPECT_EQ(ask(boost::none, answer), "success u/secret");
    EXPECT_EQ(storedKeys(), QStringList({"login", "savePass"}));
    EXPECT_FALSE(settings->value("export_login/savePass").toBool());

    // This answer sets no login, so the "u" in the result comes from the prefilled field.
    Answer again;
    again.password = "secret2";
    EXPECT_EQ(ask(boost::none, again), "success u/secret2");
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[1].login, "u");
    EXPECT_EQ(answers.shown[1].password, "");
    EXPECT_FALSE(answers.shown[1].savePassword);
    EXPECT_EQ(answers.shown[1].focus, "password");

    // Both start with values that are stored nowhere, so the checks show that the call overwrites
    // them. A stored login alone makes it return true, with an empty password.
    std::string login = "x";
    std::string password = "y";
    EXPECT_TRUE(provider->storedCredentials(login, password));
    EXPECT_EQ(login, "u");
    EXPECT_EQ(password, "");
}

TEST_F(LoginProviderTest, AFailedLoginShowsItsReasonInRedOverTheStoredValues)
{
    // Login and password are both stored, which would normally answer at once; the message is what
    // forces the dialog open.
    store("login", "u");
    store("password", "p");
    Answer answer;
    answer.password = "p2";
    // The message holds angle brackets, an ampersand and a line break, which must reach the rich
    // text label escaped, with the break as a br tag.
    EXPECT_EQ(ask(QString("Can't <authenticate>.\nLogin failed & more"), answer), "success u/p2");
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].error,
              "<font color='red'>Can't &lt;authenticate&gt;.<br>Login failed &amp; more</font>");
    EXPECT_EQ(answers.shown[0].login, "u");
    EXPECT_EQ(answers.shown[0].password, "p");
    EXPECT_EQ(answers.shown[0].focus, "password");
    EXPECT_TRUE(answers.shown[0].passwordSelected);
}

TEST_F(LoginProviderTest, CancellingInAnyWayFailsAndChangesNothing)
{
    store("login", "u");
    // The stored login has no password, so each pass opens a dialog: three ways to cancel, three
    // dialogs shown. The typed password must not reach the settings.
    for (const Answer::How how : {Answer::How::Buttons, Answer::How::Escape, Answer::How::CloseWindow}) {
        Answer answer;
        answer.accept = false;
        answer.how = how;
        answer.password = "typed";
        EXPECT_EQ(ask(boost::none, answer), "fail User cancelled login.");
        EXPECT_EQ(storedKeys(), QStringList({"login"}));
    }
    EXPECT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.unanswered, 0);
}

TEST_F(LoginProviderTest, ForgettingRemovesTheGroupAndTheNextDialogStartsEmpty)
{
    store("login", "u");
    store("password", "p");
    // Stored as false, so that the preselected saving at the end proves that this key was
    // forgotten too.
    store("savePass", false);
    provider->forgetCredentials();
    EXPECT_TRUE(storedKeys().isEmpty());
    // A second settings object on the same file must not find the login either.
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    EXPECT_FALSE(reread.contains("export_login/login"));

    std::string login;
    std::string password;
    EXPECT_FALSE(provider->storedCredentials(login, password));
    Answer answer;
    answer.login = "v";
    // An empty password is accepted as an answer and leaves nothing after the slash in the
    // outcome.
    answer.password = "";
    EXPECT_EQ(ask(boost::none, answer), "success v/");
    EXPECT_EQ(answers.shown[0].login, "");
    EXPECT_TRUE(answers.shown[0].savePassword);
}

TEST_F(LoginProviderTest, WithoutItsSettingsObjectEveryRequestFails)
{
    // The provider was given a plain pointer to this object and has to notice that it is gone,
    // failing without a dialog.
    settings.reset();
    EXPECT_EQ(ask(), "fail Settings credentials source is not provided.");
    std::string login;
    std::string password;
    EXPECT_FALSE(provider->storedCredentials(login, password));
    // Nothing is checked afterwards: returning normally without settings is the whole expectation.
    provider->forgetCredentials();

    // The same failure is expected when there was no settings object from the start.
    Ple::EditorSettingsLoginProvider none(nullptr, nullptr);
    QString failure;
    QObject::connect(&none, &Ple::ExportServerLoginProvider::fail, [&](const QString& m) { failure = m; });
    none.requestCredentials(boost::none);
    EXPECT_EQ(failure, "Settings credentials source is not provided.");
}

TEST_F(LoginProviderTest, TheDialogsButtonsActWhenPressedDown)
{
    Ple::ModalDialog::LoginPassword dialog(nullptr, std::string("u"), boost::none, true, boost::none);
    auto* login = dialog.findChild<QPushButton*>("loginButton");
    auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    // An assertion and not an expectation, since the following lines dereference both pointers.
    ASSERT_TRUE(login && cancel);
    EXPECT_EQ(login->text(), "Login");
    EXPECT_EQ(cancel->text(), "Cancel");
    dialog.show();
    // Only pressed() is emitted, with no release or click after it, so the result shows that the
    // dialog acts on the press itself.
    Q_EMIT login->pressed();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Accepting closed the dialog, so it is shown again for the other button.
    dialog.show();
    Q_EMIT cancel->pressed();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancelling leaves the fields readable as they were.
    EXPECT_EQ(dialog.login(), "u");
    EXPECT_EQ(dialog.password(), "");
    EXPECT_TRUE(dialog.savePassword());
}
