#pragma once

#include <boost/optional/optional.hpp>

#include <QObject>
#include <QString>

#include <string>

namespace Ple {

// Where the remote export connection gets its credentials from.
class ExportServerLoginProvider : public QObject {
    Q_OBJECT

public:
    explicit ExportServerLoginProvider(QObject* parent);

    // Obtains credentials and answers with exactly one of success or fail before it returns. A
    // message says why the previous login failed.
    virtual void requestCredentials(boost::optional<QString> message) = 0;
    // The stored credentials, without asking anybody; false leaves both arguments alone.
    virtual bool storedCredentials(std::string& login, std::string& password) = 0;
    virtual void forgetCredentials() = 0;

Q_SIGNALS:
    void success(const std::string& login, const std::string& password);
    void fail(const QString& message);
};

} // namespace Ple
