/*
 * Supplies export server credentials from a QSettings group or, failing that, from a modal dialog.
 * Both requestCredentials and storedCredentials read through readSettings; the first answers with
 * exactly one success or fail signal per call, the second by its return value and without asking
 * the user. The settings object belongs to someone else and may vanish at any time, even while the
 * dialog is open, so each use checks the pointer that settingsDestroyed clears.
 */
#include "common/export/editor_settings_login_provider.h"

#include "common/export/login_password.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <QFile>
#include <QSettings>

namespace Ple {

namespace {

// All keys live below this group, so that forgetCredentials can remove them in one call.
const char* const Group = "export_login";

// The file of saved passwords, the settings' own, is the owner's alone; set before the write as
// well as after it, so that the password is never in a file others may read.
void restrictToOwner(const QSettings& settings)
{
    const QString fileName = settings.fileName();
    QFile file(fileName);
    // Permissions can be set only on a file that exists, so an empty one is created first. The
    // existence check matters: opening an existing file with WriteOnly would truncate it.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.close();
    }
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

EditorSettingsLoginProvider::EditorSettingsLoginProvider(QObject* parent, QSettings* settings)
    : ExportServerLoginProvider(parent)
    , settings_(settings)
{
    if (settings_) {
        QT_CHECKED_CONNECT(settings_, SIGNAL(destroyed(QObject*)), this, SLOT(settingsDestroyed(QObject*)));
    }
}

void EditorSettingsLoginProvider::settingsDestroyed(QObject*)
{
    // destroyed() is emitted from the QObject destructor, when the QSettings part is already gone,
    // so the pointer may only be dropped here, not used.
    settings_ = nullptr;
}

// Returns false only without a settings object. A missing key leaves its optional unset, which
// keeps "not stored" apart from a stored empty string.
bool EditorSettingsLoginProvider::readSettings(boost::optional<std::string>& login,
                                               boost::optional<std::string>& password, bool& savePassword)
{
    if (!settings_) {
        return false;
    }
    settings_->beginGroup(Group);
    if (settings_->contains("login")) {
        login = settings_->value("login").toString().toStdString();
    }
    if (settings_->contains("password")) {
        password = settings_->value("password").toString().toStdString();
    }
    savePassword = settings_->value("savePass", true).toBool();
    settings_->endGroup();
    return true;
}

void EditorSettingsLoginProvider::requestCredentials(boost::optional<QString> message)
{
    boost::optional<std::string> login;
    boost::optional<std::string> password;
    bool savePassword = true;
    if (!readSettings(login, password, savePassword)) {
        Q_EMIT fail(tr("Settings credentials source is not provided."));
        return;
    }
    // With a message the stored values are not sent again; they only fill in the dialog.
    if (!message && login && password) {
        Q_EMIT success(*login, *password);
        return;
    }

    // Copied out because the dialog is destroyed at the end of the block, before success is
    // emitted.
    std::string acceptedLogin;
    std::string acceptedPassword;
    {
        ModalDialog::LoginPassword dialog(nullptr, login, password, savePassword, message);
        if (dialog.exec() != QDialog::Accepted) {
            Q_EMIT fail("User cancelled login.");
            return;
        }
        acceptedLogin = dialog.login();
        acceptedPassword = dialog.password();
        savePassword = dialog.savePassword();
    }
    // The dialog's event loop may have outlived the settings object.
    if (settings_) {
        if (savePassword) {
            restrictToOwner(*settings_);
        }
        settings_->beginGroup(Group);
        settings_->setValue("login", QString::fromStdString(acceptedLogin));
        settings_->setValue("savePass", savePassword);
        if (savePassword) {
            settings_->setValue("password", QString::fromStdString(acceptedPassword));
        } else {
            // Choosing not to save also deletes a password stored earlier, while the login stays.
            settings_->remove("password");
        }
        settings_->endGroup();
        // Writes the file now, so that the second restriction applies to the file as written.
        settings_->sync();
        if (savePassword) {
            restrictToOwner(*settings_);
        }
    }
    // Also reached when the settings have gone: the values are then used but not stored.
    Q_EMIT success(acceptedLogin, acceptedPassword);
}

bool EditorSettingsLoginProvider::storedCredentials(std::string& login, std::string& password)
{
    boost::optional<std::string> storedLogin;
    boost::optional<std::string> storedPassword;
    bool savePassword = true;
    // On false the caller's strings are left unchanged.
    if (!readSettings(storedLogin, storedPassword, savePassword) || !storedLogin) {
        return false;
    }
    login = *storedLogin;
    password = storedPassword.value_or(std::string());
    return true;
}

void EditorSettingsLoginProvider::forgetCredentials()
{
    if (settings_) {
        settings_->remove(Group);
        settings_->sync();
    }
}

} // namespace Ple

#include "moc_editor_settings_login_provider.cpp"
