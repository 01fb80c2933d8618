#include "app/JpegDecoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <jerror.h>

namespace corvatine {
namespace {

// Bounds on the decoded size, checked right after the header is read and before anything is
// allocated for the picture, so a hostile header cannot make the program claim gigabytes.
constexpr JDIMENSION kMaxPictureSide = 30000;
constexpr std::uint64_t kMaxPicturePixels = 32ULL * 1024 * 1024;

// libjpeg-turbo's fatal message codes in the order of IJG release 6a's message table: an entry's
// index is the number 6a gives that message. Error numbers shown to the user are 6a's, and
// libjpeg-turbo's table has entries inserted and removed relative to it. Only fatal errors reach
// error_exit, so the list stops at 6a's last error.
constexpr std::array kIjg6aErrorOrder{
    JMSG_NOMESSAGE,
    JERR_ARITH_NOTIMPL,
    JERR_BAD_ALIGN_TYPE,
    JERR_BAD_ALLOC_CHUNK,
    JERR_BAD_BUFFER_MODE,
    JERR_BAD_COMPONENT_ID,
    JERR_BAD_DCTSIZE,
    JERR_BAD_IN_COLORSPACE,
    JERR_BAD_J_COLORSPACE,
    JERR_BAD_LENGTH,
    JERR_BAD_LIB_VERSION,
    JERR_BAD_MCU_SIZE,
    JERR_BAD_POOL_ID,
    JERR_BAD_PRECISION,
    JERR_BAD_PROGRESSION,
    JERR_BAD_PROG_SCRIPT,
    JERR_BAD_SAMPLING,
    JERR_BAD_SCAN_SCRIPT,
    JERR_BAD_STATE,
    JERR_BAD_STRUCT_SIZE,
    JERR_BAD_VIRTUAL_ACCESS,
    JERR_BUFFER_SIZE,
    JERR_CANT_SUSPEND,
    JERR_CCIR601_NOTIMPL,
    JERR_COMPONENT_COUNT,
    JERR_CONVERSION_NOTIMPL,
    JERR_DAC_INDEX,
    JERR_DAC_VALUE,
    // 6a's JERR_DHT_COUNTS: the check of a DHT marker's counts that libjpeg-turbo reports as
    // JERR_BAD_HUFF_TABLE.
    JERR_BAD_HUFF_TABLE,
    JERR_DHT_INDEX,
    JERR_DQT_INDEX,
    JERR_EMPTY_IMAGE,
    JERR_EMS_READ,
    JERR_EMS_WRITE,
    JERR_EOI_EXPECTED,
    JERR_FILE_READ,
    JERR_FILE_WRITE,
    JERR_FRACT_SAMPLE_NOTIMPL,
    JERR_HUFF_CLEN_OVERFLOW,
    JERR_HUFF_MISSING_CODE,
    JERR_IMAGE_TOO_BIG,
    JERR_INPUT_EMPTY,
    JERR_INPUT_EOF,
    JERR_MISMATCHED_QUANT_TABLE,
    JERR_MISSING_DATA,
    JERR_MODE_CHANGE,
    JERR_NOTIMPL,
    JERR_NOT_COMPILED,
    JERR_NO_BACKING_STORE,
    JERR_NO_HUFF_TABLE,
    JERR_NO_IMAGE,
    JERR_NO_QUANT_TABLE,
    JERR_NO_SOI,
    JERR_OUT_OF_MEMORY,
    JERR_QUANT_COMPONENTS,
    JERR_QUANT_FEW_COLORS,
    JERR_QUANT_MANY_COLORS,
    JERR_SOF_DUPLICATE,
    JERR_SOF_NO_SOS,
    JERR_SOF_UNSUPPORTED,
    JERR_SOI_DUPLICATE,
    JERR_SOS_NO_SOF,
    JERR_TFILE_CREATE,
    JERR_TFILE_READ,
    JERR_TFILE_SEEK,
    JERR_TFILE_WRITE,
    JERR_TOO_LITTLE_DATA,
    JERR_UNKNOWN_MARKER,
    JERR_VIRTUAL_BUG,
    JERR_WIDTH_OVERFLOW,
    JERR_XMS_READ,
    JERR_XMS_WRITE,
};
// 6a's table holds JMSG_NOMESSAGE and 71 fatal errors; a shorter list would shift numbers.
static_assert(kIjg6aErrorOrder.size() == 72);

int Ijg6aErrorNumber(int libraryCode) {
    const auto found = std::find(kIjg6aErrorOrder.begin(), kIjg6aErrorOrder.end(), libraryCode);
    // Errors 6a does not have keep libjpeg-turbo's own number. It numbers them after the end of
    // 6a's whole table (arithmetic coding, cropping), so they cannot be mistaken for a 6a error;
    // the one exception, JERR_BAD_DCT_COEF, is raised only when compressing.
    if (found == kIjg6aErrorOrder.end()) {
        return libraryCode;
    }
    return static_cast<int>(found - kIjg6aErrorOrder.begin());
}

// libjpeg's error_exit must not return. It jumps back to Decompression::Run rather than
// throwing, because a C++ exception is not guaranteed to unwind through the C library's frames.
struct ErrorTrap {
    jpeg_error_mgr manager; // first member: libjpeg hands back a pointer to it
    std::jmp_buf resume;
};

[[noreturn]] void ResumeAfterFatalError(j_common_ptr jpeg) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(jpeg->err)->resume, 1);
}

// Warnings, a truncated file among them, are neither printed nor fatal: the library's recovery
// fills in what is missing.
void IgnoreMessage(j_common_ptr, int) {}
void PrintNothing(j_common_ptr) {}

// One decompression object, destroyed (with all its memory) however decoding ends.
class Decompression {
public:
    Decompression() {
        jpeg_.err = jpeg_std_error(&trap_.manager);
        trap_.manager.error_exit = ResumeAfterFatalError;
        trap_.manager.emit_message = IgnoreMessage;
        trap_.manager.output_message = PrintNothing;
    }
    ~Decompression() { jpeg_destroy_decompress(&jpeg_); }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    jpeg_decompress_struct& Jpeg() { return jpeg_; }

    // Runs library calls and turns a fatal library error among them into a PictureError.
    // `calls` must hold nothing with a destructor: a fatal error leaves it by longjmp.
    template <typename LibraryCalls> void Run(LibraryCalls calls) {
        if (setjmp(trap_.resume) != 0) {
            throw PictureError("JPEG error #" +
                               std::to_string(Ijg6aErrorNumber(trap_.manager.msg_code)));
        }
        calls(&jpeg_);
    }

private:
    ErrorTrap trap_{};
    jpeg_decompress_struct jpeg_{};
};

// What libjpeg is asked to deliver for a stored colour space, and the picture that holds it.
struct OutputLayout {
    J_COLOR_SPACE librarySpace;
    QImage::Format format;
};

std::optional<OutputLayout> LayoutFor(J_COLOR_SPACE storedSpace) {
    switch (storedSpace) {
    case JCS_GRAYSCALE:
        return OutputLayout{JCS_GRAYSCALE, QImage::Format_Grayscale8};
    case JCS_YCbCr:
    case JCS_RGB:
        return OutputLayout{JCS_RGB, QImage::Format_RGB888};
    case JCS_CMYK:
    case JCS_YCCK: // libjpeg turns YCCK into CMYK; CMYK to RGB is done here
        return OutputLayout{JCS_CMYK, QImage::Format_RGB888};
    default:
        return std::nullopt;
    }
}

// Files with an Adobe APP14 marker, as Photoshop writes them, store CMYK inverted: 255 is no ink.
void ConvertCmykRow(const JSAMPLE* cmyk, uchar* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // How much light an ink lets through: 255 where there is none of it.
        const auto passed = [&](int ink) { return inverted ? cmyk[ink] : 255 - cmyk[ink]; };
        const int passedByBlack = passed(3);
        for (int channel = 0; channel < 3; ++channel) {
            rgb[channel] = static_cast<uchar>((passed(channel) * passedByBlack + 127) / 255);
        }
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// fopen accepts a directory; only reading it would fail, with a misleading decoder error.
bool IsDirectory(std::FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string SizeText(JDIMENSION width, JDIMENSION height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

QImage DecodeJpegFile(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || IsDirectory(file.get())) {
        throw PictureError("Cannot open file " + path);
    }

    Decompression decompression;
    decompression.Run([&file](j_decompress_ptr jpeg) {
        jpeg_create_decompress(jpeg);
        jpeg_stdio_src(jpeg, file.get());
        jpeg_read_header(jpeg, TRUE);
    });

    jpeg_decompress_struct& jpeg = decompression.Jpeg();
    const JDIMENSION width = jpeg.image_width;
    const JDIMENSION height = jpeg.image_height;
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        std::uint64_t{width} * height > kMaxPicturePixels) {
        throw PictureError("Picture too large: " + SizeText(width, height) + " pixels");
    }
    const std::optional<OutputLayout> layout = LayoutFor(jpeg.jpeg_color_space);
    if (!layout) {
        throw PictureError("Unsupported JPEG colour layout: " +
                           std::to_string(jpeg.num_components) + " components");
    }

    jpeg.out_color_space = layout->librarySpace;
    jpeg.dct_method = JDCT_FLOAT;
    jpeg.do_fancy_upsampling = TRUE;
    jpeg.do_block_smoothing = TRUE;
    jpeg.scale_num = 1;
    jpeg.scale_denom = 1;
    decompression.Run([](j_decompress_ptr started) { jpeg_start_decompress(started); });

    QImage picture(static_cast<int>(jpeg.output_width), static_cast<int>(jpeg.output_height),
                   layout->format);
    if (picture.isNull()) {
        throw PictureError("Not enough memory for a " +
                           SizeText(jpeg.output_width, jpeg.output_height) + " picture");
    }

    // CMYK rows pass through a buffer of one row; the other layouts go straight into the picture.
    const bool isCmyk = layout->librarySpace == JCS_CMYK;
    const bool cmykInverted = jpeg.saw_Adobe_marker;
    std::vector<JSAMPLE> cmykRow(isCmyk ? std::size_t{jpeg.output_width} * 4 : 0);
    decompression.Run([&](j_decompress_ptr reading) {
        while (reading->output_scanline < reading->output_height) {
            uchar* line = picture.scanLine(static_cast<int>(reading->output_scanline));
            JSAMPROW target = isCmyk ? cmykRow.data() : line;
            jpeg_read_scanlines(reading, &target, 1);
            if (isCmyk) {
                ConvertCmykRow(cmykRow.data(), line, reading->output_width, cmykInverted);
            }
        }
    });
    decompression.Run([](j_decompress_ptr finishing) { jpeg_finish_decompress(finishing); });
    return picture;
}

} // namespace corvatine
