/*
 * Turns the text of an option into a checked vector of numbers. Both public readers hand parseList
 * their own converter, and one bad part rejects the whole text.
 */
#include "examples/host/HostNumbers.h"

#include <QStringList>

#include <cmath>

namespace {

template <typename Number, typename Read>
std::optional<QVector<Number>> parseList(const QString& text, int count, Number min, Number max, Read read) {
    const QStringList parts = text.split(QLatin1Char(','));
    // split keeps empty parts, so "5," is two parts and fails for a count of 1. Empty text is one
    // empty part, which then fails to convert.
    if (parts.size() != count)
        return std::nullopt;
    QVector<Number> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const Number number = read(part.trimmed(), &ok);
        // The negated test also refuses NaN, which compares false with everything.
        if (!ok || !(number >= min && number <= max))
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

} // namespace

std::optional<QVector<double>> parseNumbers(const QString& text, int count, double min, double max) {
    return parseList<double>(text, count, min, max, [](const QString& part, bool* ok) {
        const double number = part.toDouble(ok);
        *ok = *ok && std::isfinite(number);
        return number;
    });
}

std::optional<QVector<int>> parseWholeNumbers(const QString& text, int count, int min, int max) {
    return parseList<int>(text, count, min, max,
                          [](const QString& part, bool* ok) { return part.toInt(ok); });
}
