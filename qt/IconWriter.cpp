// Writes the program's icon into an icon theme's tree, one PNG a size
// (THEME/NxN/apps/corvatine.png), so menus show the icon the window and the
// notification area show.

#include "qt/AppIcon.h"

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s THEME_DIRECTORY\n", argv[0]);
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    for (int size : corvatine::kAppIconSizes) {
        const QString directory = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = theme.filePath(directory + QStringLiteral("/corvatine.png"));
        if (!theme.mkpath(directory) || !corvatine::AppIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
