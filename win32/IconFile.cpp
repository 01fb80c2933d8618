// Writes the program's icon as a Windows .ico file, for the executable's resources. Built
// and run on the build machine while corvatine.exe is cross-built.

#include "shared/AppIconPicture.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One image of the file: a 32-bit DIB, bottom row first, then its (empty) 1-bit mask,
// the header telling twice the height for the two.
std::string IconImage(int size) {
    const std::vector<std::uint32_t> pixels = corvatine::AppIconPicture(size);
    std::string image;
    Put32(image, 40);
    Put32(image, static_cast<std::uint32_t>(size));
    Put32(image, static_cast<std::uint32_t>(size * 2));
    Put16(image, 1);
    Put16(image, 32);
    for (int field = 0; field < 6; ++field) {
        Put32(image, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            Put32(image, pixels[static_cast<std::size_t>(y) * size + x]);
        }
    }
    const int maskRowBytes = (size + 31) / 32 * 4;
    image.append(static_cast<std::size_t>(maskRowBytes) * size, '\0');
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ico\n", argv[0]);
        return 2;
    }
    std::vector<std::string> images;
    for (int size : kSizes) {
        images.push_back(IconImage(size));
    }
    std::string file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        file.push_back(static_cast<char>(size >= 256 ? 0 : size));
        file.push_back(static_cast<char>(size >= 256 ? 0 : size));
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<std::uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images) {
        file += image;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
