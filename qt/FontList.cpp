#include "qt/FontList.h"

#include "shared/FormRules.h"

namespace corvatine {

namespace {

/// The family's name as a user knows it. Where two foundries make a family of one name, Qt
/// lists each as "Family [Foundry]" ("C059 [UKWN]", "C059 [urw]"); a font asked for by the
/// family's name alone is found either way.
QString FamilyName(const QString& listed) {
    if (!listed.endsWith(QLatin1Char(']'))) {
        return listed;
    }
    const qsizetype open = listed.lastIndexOf(QLatin1String(" ["));
    return open > 0 ? listed.left(open) : listed;
}

} // namespace

QStringList FontList(const QStringList& installedFamilies) {
    QStringList families;
    families.reserve(installedFamilies.size());
    for (const QString& family : installedFamilies) {
        families.push_back(FamilyName(family));
    }
    return FontList(families, QStringLiteral("Default"), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

} // namespace corvatine
