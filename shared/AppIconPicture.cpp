#include "shared/AppIconPicture.h"

#include <algorithm>
#include <cmath>

namespace corvatine {
namespace {

using namespace app_icon;

// Whether (x, y) lies in the rectangle grown by `grow` on every side, its corners rounded.
bool InRoundedRect(double x, double y, double grow) {
    const double left = kFaceLeft - grow, top = kFaceTop - grow;
    const double right = kFaceLeft + kFaceWidth + grow;
    const double bottom = kFaceTop + kFaceHeight + grow;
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
        const double top = kFirstBarTop + kBarStep * bar;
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
    const double unitsPerPixel = kUnits / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            unsigned red = 0, green = 0, blue = 0;
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) * unitsPerPixel;
                    const double y = (py + (sy + 0.5) / kSamples) * unitsPerPixel;
                    Pixel32 colour = 0;
                    if (InBar(x, y)) {
                        colour = kBar;
                    } else if (InRoundedRect(x, y, -kRimWidth / 2)) {
                        colour = kFace;
                    } else if (InRoundedRect(x, y, kRimWidth / 2)) {
                        colour = kRim;
                    }
                    if (colour != 0) {
                        red += (colour >> 16) & 0xFF;
                        green += (colour >> 8) & 0xFF;
                        blue += colour & 0xFF;
                        ++covered;
                    }
                }
            }
            if (covered == 0) {
                continue;
            }
            const auto channel = [covered](unsigned total) {
                return static_cast<unsigned>(std::lround(double(total) / covered));
            };
            const auto alpha =
                static_cast<unsigned>(std::lround(255.0 * covered / (kSamples * kSamples)));
            pixels[static_cast<std::size_t>(py) * size + px] =
                (alpha << 24) | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
        }
    }
    return pixels;
}

} // namespace corvatine
