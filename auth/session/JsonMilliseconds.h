#pragma once

#include <QJsonValue>

#include <optional>

namespace TavAuth {

/// A JSON number of milliseconds, truncated; none for anything else, a number beyond what qint64
/// holds included.
std::optional<qint64> millisecondsFromJson(const QJsonValue& value);

} // namespace TavAuth
