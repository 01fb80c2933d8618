#include "shared/AppIconPicture.h"

#include <algorithm>
#include <cmath>

namespace corvatine {
namespace {

// The design on a 16-unit square.
constexpr double kScreenLeft = 0.5, kScreenTop = 2, kScreenWidth16 = 15, kScreenHeight16 = 12;
constexpr double kCornerRadius = 1, kRimWidth = 1;
constexpr double kBarLeft = 2.5, kBarTop = 4.5, kBarStep = 3, kBarHeight = 1.6;
constexpr double kBarLengths[] = {9, 6, 11};

struct Colour {
    double red, green, blue;
};
constexpr Colour kRim{160, 160, 164}, kScreen{16, 24, 40}, kBar{0, 255, 0};

// Whether (x, y) lies in the rectangle grown by `grow` on every side, its corners rounded.
bool InRoundedRect(double x, double y, double grow) {
    const double left = kScreenLeft - grow, top = kScreenTop - grow;
    const double right = kScreenLeft + kScreenWidth16 + grow;
    const double bottom = kScreenTop + kScreenHeight16 + grow;
    const double radius = std::max(0.0, kCornerRadius + grow);
    if (x < left || x > right || y < top || y > bottom) {
        return false;
    }
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool InBar(double x, double y) {
    for (int bar = 0; bar < 3; ++bar) {
        const double top = kBarTop + kBarStep * bar;
        if (x >= kBarLeft && x < kBarLeft + kBarLengths[bar] && y >= top && y < top + kBarHeight) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<Pixel32> AppIconPicture(int size) {
    constexpr int kSamples = 4; // a side: 16 samples a pixel
    std::vector<Pixel32> pixels(static_cast<std::size_t>(size) * size);
    const double unitsPerPixel = 16.0 / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Colour sum{0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) * unitsPerPixel;
                    const double y = (py + (sy + 0.5) / kSamples) * unitsPerPixel;
                    const Colour* colour = nullptr;
                    if (InBar(x, y)) {
                        colour = &kBar;
                    } else if (InRoundedRect(x, y, -kRimWidth / 2)) {
                        colour = &kScreen;
                    } else if (InRoundedRect(x, y, kRimWidth / 2)) {
                        colour = &kRim;
                    }
                    if (colour != nullptr) {
                        sum.red += colour->red;
                        sum.green += colour->green;
                        sum.blue += colour->blue;
                        ++covered;
                    }
                }
            }
            if (covered == 0) {
                continue;
            }
            const auto channel = [covered](double total) {
                return static_cast<unsigned>(std::lround(total / covered));
            };
            const auto alpha =
                static_cast<unsigned>(std::lround(255.0 * covered / (kSamples * kSamples)));
            pixels[static_cast<std::size_t>(py) * size + px] =
                (alpha << 24) | (channel(sum.red) << 16) | (channel(sum.green) << 8) |
                channel(sum.blue);
        }
    }
    return pixels;
}

} // namespace corvatine
