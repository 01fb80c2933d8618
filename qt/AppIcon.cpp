#include "qt/AppIcon.h"

#include "shared/AppIconPicture.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <utility>

namespace corvatine {
namespace {

// The sizes the window offers the window manager, drawn by the compiler: the window's
// first paint does not wait for them. Larger views (menus, switchers) take the installed
// theme's icon.
using WindowIconSizes = std::integer_sequence<int, 16, 22, 24, 32, 48, 64>;

template <int Size>
constexpr std::array<Pixel32, Size * Size> kBuiltIcon = [] {
    std::array<Pixel32, Size * Size> pixels{};
    DrawAppIcon(Size, pixels);
    return pixels;
}();

template <int... Sizes> QImage BuiltIconImage(int size, std::integer_sequence<int, Sizes...>) {
    QImage image;
    // Read only, over the program's own data: nothing is drawn or copied until it is shown.
    static_cast<void>(
        ((size == Sizes ? (image = QImage(reinterpret_cast<const uchar*>(kBuiltIcon<Sizes>.data()),
                                          Sizes, Sizes, Sizes * static_cast<int>(sizeof(Pixel32)),
                                          QImage::Format_ARGB32),
                           true)
                        : false) ||
         ...));
    return image;
}

template <int... Sizes> QList<QSize> BuiltIconSizes(std::integer_sequence<int, Sizes...>) {
    return {QSize(Sizes, Sizes)...};
}

// Other sizes (a notification area's, at its scale) are drawn when asked for.
class AppIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        for (const QPixmap& drawn : drawn_) {
            if (drawn.width() == side) {
                return drawn;
            }
        }
        drawn_.append(QPixmap::fromImage(AppIconImage(side)));
        return drawn_.last();
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        QPixmap drawn = pixmap(rect.size() * scale, mode, state);
        drawn.setDevicePixelRatio(scale);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return BuiltIconSizes(WindowIconSizes{});
    }

    QIconEngine* clone() const override { return new AppIconEngine(*this); }

private:
    // The window and the notification area ask again for the sizes they asked for before.
    QList<QPixmap> drawn_;
};

} // namespace

QImage AppIconImage(int size) {
    size = std::max(size, 1);
    if (QImage built = BuiltIconImage(size, WindowIconSizes{}); !built.isNull()) {
        return built;
    }
    // A 32-bit image's rows lie end to end, as the picture's do: it is drawn in place.
    QImage image(size, size, QImage::Format_ARGB32);
    DrawAppIcon(size, {reinterpret_cast<Pixel32*>(image.bits()),
                       static_cast<std::size_t>(size) * static_cast<std::size_t>(size)});
    return image;
}

QIcon AppIcon() {
    static const QIcon icon(new AppIconEngine);
    return icon;
}

} // namespace corvatine
