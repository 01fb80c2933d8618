#include "win32/ScreenBitmap.h"

#include <algorithm>
#include <new>

namespace corvatine::win32 {

ScreenBitmap::~ScreenBitmap() { resize(0, 0); }

void ScreenBitmap::resize(int width, int height) {
    if (width == width_ && height == height_) {
        return;
    }
    if (dc_ != nullptr) {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
    if (width <= 0 || height <= 0) {
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) {
        throw std::bad_alloc();
    }
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<Pixel32*>(bits);
    width_ = width;
    height_ = height;
}

void ScreenBitmap::assign(const Picture& picture) {
    resize(picture.width, picture.height);
    if (!empty()) {
        std::copy(picture.pixels.begin(), picture.pixels.end(), pixels());
    }
}

Picture ScreenBitmap::picture() const {
    Picture copy{width_, height_, {}};
    if (!empty()) {
        GdiFlush();
        const Pixel32* from = bits_;
        copy.pixels.assign(from, from + static_cast<std::size_t>(width_) * height_);
    }
    return copy;
}

Pixel32* ScreenBitmap::pixels() {
    GdiFlush();
    return bits_;
}

} // namespace corvatine::win32
