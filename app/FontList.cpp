#include "app/FontList.h"

#include "shared/FormRules.h"

namespace corvatine {

QStringList FontList(const QStringList& installedFamilies) {
    return FontList(installedFamilies, QStringLiteral("Default"),
                    [](const QString& a, const QString& b) {
                        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                    });
}

} // namespace corvatine
