#include "web/scorecode.h"

namespace qex {

std::optional<QString> scoreCode(Integer score)
{
    using namespace integer;
    if (score < 0)
        return std::nullopt;

    const auto doubled = multiply(score, 2);
    const auto a = doubled ? add(*doubled, 1015) : std::nullopt;
    const QString digits = QString::number(score);
    const auto b = subtract(score, Integer(digits.front().digitValue()));
    const auto c = multiply(score, 7);
    if (!a || !b || !c)
        return std::nullopt;

    QString code = u'W' + QString::number(*a) + u'I';
    code += QString::number(*b) + u'L';
    code += QString::number(*c) + u'O' + digits;
    return code;
}

} // namespace qex
