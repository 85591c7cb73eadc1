#pragma once

#include <boost/optional/optional.hpp>

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Ple::ModalDialog {

// Asks for the login and password of the remote export service, with the reason of the last
// failure in red above the fields. Its buttons act when pressed down; closing it is Cancel. It
// does not check what is typed.
class LoginPassword : public QDialog {
    Q_OBJECT

public:
    LoginPassword(QWidget* parent, const boost::optional<std::string>& login,
                  const boost::optional<std::string>& password, bool savePassword,
                  const boost::optional<QString>& errorMessage);

    // The fields as UTF-8.
    std::string login() const;
    std::string password() const;
    bool savePassword() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* login_;
    QLineEdit* password_;
    QCheckBox* savePassword_;
    QPushButton* loginButton_;
    QPushButton* cancelButton_;
};

} // namespace Ple::ModalDialog
