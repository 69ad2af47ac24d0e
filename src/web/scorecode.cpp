/*
 * Turns a score into the code sent with a submission, refusing scores below 0 or above
 * kHighestSubmittableScore.
 */
#include "web/scorecode.h"

namespace qex {

std::optional<QString> scoreCode(int score)
{
    if (score < 0 || score > kHighestSubmittableScore)
        return std::nullopt;
    const QString digits = QString::number(score);
    const int leadingDigit = digits.front().digitValue();
    // For 25: leading digit 2, so the code is W1065I23L175O25.
    return u'W' + QString::number(2 * score + 1015) + u'I' + QString::number(score - leadingDigit) + u'L'
        + QString::number(7 * score) + u'O' + digits;
}

} // namespace qex
