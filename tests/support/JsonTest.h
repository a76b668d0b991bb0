#pragma once
// Comparing JSON values in Qt Test: QCOMPARE cannot take nlohmann values directly
// (their conversions confuse its overloads), so both sides are compared as text.

#include <QString>
#include <QTest>

#include <nlohmann/json.hpp>

namespace kova {

inline QString JsonText(const nlohmann::ordered_json& j)
{
    return QString::fromStdString(j.dump());
}

} // namespace kova

#define KOVA_COMPARE_JSON(actual, expected)                                                                  \
    QCOMPARE(::kova::JsonText(nlohmann::ordered_json(actual)),                                               \
             ::kova::JsonText(nlohmann::ordered_json(expected)))
