/*
 * Hands the parent to QObject; subclasses supply the credentials.
 */
#include "common/export/export_server_login_provider.h"

namespace Ple {

ExportServerLoginProvider::ExportServerLoginProvider(QObject* parent)
    : QObject(parent)
{
}

} // namespace Ple

#include "moc_export_server_login_provider.cpp"
