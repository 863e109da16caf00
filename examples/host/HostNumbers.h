#pragma once

#include <QString>
#include <QVector>

#include <optional>

/// The highest frame rate that a command takes: the recorder's highest choice. An export beyond it
/// would only repeat frames.
constexpr int kHostMaxFps = 60;

/// Reads `count` numbers separated by commas, as the commands' options take them, and gives nothing
/// unless each is a number in [min, max]. NaN and the infinities are no numbers here, so a value
/// that no conversion to a whole number or a duration could hold never gets past the arguments.
std::optional<QVector<double>> parseNumbers(const QString& text, int count, double min, double max);

/// The same for whole numbers, written without a fraction or an exponent.
std::optional<QVector<int>> parseWholeNumbers(const QString& text, int count, int min, int max);
