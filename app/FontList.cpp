#include "app/FontList.h"

#include <algorithm>

namespace corvatine {

QStringList FontList(const QStringList& installedFamilies) {
    QStringList list{QStringLiteral("Default")};
    const QString* previous = nullptr;
    for (const QString& family : installedFamilies) {
        if (previous == nullptr || family != *previous) {
            list.append(family);
        }
        previous = &family;
    }
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return list;
}

} // namespace corvatine
