#pragma once

#include "common/export/export_server_login_provider.h"

class QSettings;

namespace Ple {

// Keeps the login, and the password when the user chooses to save it, in the group
// "export_login" of the application settings, and asks the user in the login dialog when nothing
// usable is stored or the last login failed.
class EditorSettingsLoginProvider : public ExportServerLoginProvider {
    Q_OBJECT

public:
    // settings may be null; the provider forgets it when it is destroyed.
    EditorSettingsLoginProvider(QObject* parent, QSettings* settings);

    // Stored login and password without a message answer at once; otherwise the login dialog
    // runs modally and, when accepted, its values are stored (the password only when it is to
    // be saved, and then the settings file becomes readable by its owner only).
    void requestCredentials(boost::optional<QString> message) override;
    // A stored login is enough; the password is then empty when none is stored.
    bool storedCredentials(std::string& login, std::string& password) override;
    // Removes the whole group.
    void forgetCredentials() override;

private Q_SLOTS:
    void settingsDestroyed(QObject* object);

private:
    bool readSettings(boost::optional<std::string>& login, boost::optional<std::string>& password, bool& savePassword);

    QSettings* settings_;
};

} // namespace Ple
