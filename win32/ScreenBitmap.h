#pragma once

#include "picture/JpegDecoder.h"
#include "shared/Screen.h"

#include <windows.h>

namespace corvatine::win32 {

/// A picture GDI draws on: a 32-bit top-down DIB section in a memory DC, its pixels
/// 0x??RRGGBB words that the shared pixel routines work on directly.
class ScreenBitmap {
public:
    ScreenBitmap() = default;
    ~ScreenBitmap();
    ScreenBitmap(const ScreenBitmap&) = delete;
    ScreenBitmap& operator=(const ScreenBitmap&) = delete;

    /// Makes the bitmap `width` x `height` (none for 0), its pixels undefined.
    void resize(int width, int height);
    /// Makes the bitmap a copy of `picture`.
    void assign(const Picture& picture);
    /// A copy of the pixels, as a picture.
    Picture picture() const;
    /// The pixels, with GDI's drawing finished.
    Pixel32* pixels();

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    Pixel32* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace corvatine::win32
