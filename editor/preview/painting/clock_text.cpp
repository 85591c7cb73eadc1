/*
 * Formats seconds as clock text and wraps that in a translated suffix.
 */
#include "preview/painting/clock_text.h"

#include <boost/optional/optional.hpp>

#include <QCoreApplication>
#include <QString>

#include <cmath>

namespace Ple::Preview {

QString clockText(float seconds)
{
    const double t = seconds;
    const int whole = static_cast<int>(t);
    // For 3725.5 seconds: 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds and 500 milliseconds,
    // so "01:02:05.500".
    return QString::asprintf("%02d:%02d:%02d.%03d", static_cast<int>(t / 3600.0), static_cast<int>(t / 60.0) % 60,
                             whole % 60, static_cast<int>((t - std::floor(t)) * 1000.0));
}

QString countedAt(const boost::optional<float>& clock)
{
    if (!clock) {
        return {};
    }
    return QCoreApplication::translate("Ple::Preview", " (at %1)").arg(clockText(*clock));
}

} // namespace Ple::Preview
