/*
 * Builds the sign-in dialog in its constructor and hands the typed values back through getters.
 * The caller's optional values decide what is prefilled, whether an error stands on top and which
 * field gets the focus. Both buttons and the window's close end in accept or reject, so the result
 * code tells whether the values are to be used. The widgets are children of the dialog, so the
 * getters still work after it has closed, until it is destroyed.
 */
#include "common/export/login_password.h"

#include "common/export/export_console_text.h"

#include "utils/qt_ext/notice.h"
#include "utils/qt_ext/qt_ext_signals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Ple::ModalDialog {

LoginPassword::LoginPassword(QWidget* parent, const boost::optional<std::string>& login,
                             const boost::optional<std::string>& password, bool savePassword,
                             const boost::optional<QString>& errorMessage)
    : QDialog(parent)
{
    setMinimumWidth(300);
    setWindowTitle(tr("Account login"));

    auto* layout = new QVBoxLayout(this);
    if (errorMessage) {
        auto* error = new QLabel(this);
        error->setObjectName("error");
        error->setTextFormat(Qt::RichText);
        error->setWordWrap(true);
        error->setText("<font color='red'>" + richTextOf(*errorMessage) + "</font>");
        // The label is the context of the delayed call below, which is dropped if the label is
        // destroyed first; the message is copied, since the reference may be gone by then.
        layout->addWidget(error);
        // Told to a screen reader once the dialog shows, as every failure is.
        QTimer::singleShot(0, error, [error, text = *errorMessage] { QtExt::announce(error, text); });
    }
    auto* loginLabel = new QLabel(tr("Login:"), this);
    layout->addWidget(loginLabel);
    login_ = new QLineEdit(this);
    // The labels name their fields for screen readers.
    loginLabel->setBuddy(login_);
    login_->setObjectName("login");
    if (login) {
        login_->setText(QString::fromStdString(*login));
    }
    layout->addWidget(login_);
    auto* passwordLabel = new QLabel(tr("Password:"), this);
    layout->addWidget(passwordLabel);
    password_ = new QLineEdit(this);
    passwordLabel->setBuddy(password_);
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    if (password) {
        password_->setText(QString::fromStdString(*password));
    }
    layout->addWidget(password_);
    savePassword_ = new QCheckBox(tr("Save password"), this);
    savePassword_->setObjectName("savePassword");
    savePassword_->setChecked(savePassword);
    layout->addWidget(savePassword_);

    auto* buttons = new QHBoxLayout();
    loginButton_ = new QPushButton(tr("Login"), this);
    loginButton_->setObjectName("loginButton");
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName("cancelButton");
    // Aligned towards each other, the two buttons meet in the middle of the row.
    buttons->addWidget(loginButton_, 0, Qt::AlignRight);
    buttons->addWidget(cancelButton_, 0, Qt::AlignLeft);
    layout->addLayout(buttons);

    // With a known login only the password is left to type; selecting it lets the first key
    // replace the whole prefilled text.
    if (login) {
        password_->setFocus(Qt::OtherFocusReason);
        password_->selectAll();
    } else {
        login_->setFocus(Qt::OtherFocusReason);
    }

    // A click from the keyboard or from code emits pressed as well.
    QT_CHECKED_CONNECT(cancelButton_, SIGNAL(pressed()), this, SLOT(reject()));
    QT_CHECKED_CONNECT(loginButton_, SIGNAL(pressed()), this, SLOT(accept()));
}

std::string LoginPassword::login() const
{
    return login_->text().toStdString();
}

std::string LoginPassword::password() const
{
    return password_->text().toStdString();
}

bool LoginPassword::savePassword() const
{
    return savePassword_->isChecked();
}

void LoginPassword::closeEvent(QCloseEvent* event)
{
    // reject sets the result; accepting the event lets the window close.
    reject();
    event->accept();
}

} // namespace Ple::ModalDialog

#include "moc_login_password.cpp"
