#include "ui/art.h"

namespace qex::art {

QPixmap picture(const QString &name)
{
    return QPixmap(QStringLiteral(":/art/%1.png").arg(name));
}

} // namespace qex::art
