#include "picture/JpegDecoder.h"

#include "picture/JpegLibrary.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <jerror.h>

namespace corvatine {
namespace {

// A picture in several scans is buffered whole by the library as DCT coefficients, two bytes a
// sample: 128 MiB takes a progressive camera photo of about 44 megapixels (4:2:0 sampling).
// Checked right after the header is read, before the library allocates the buffer.
constexpr std::uint64_t kMaxBufferedCoefficientBytes = 128ULL * 1024 * 1024;

// Each scan makes the library pass over every block of the components it codes, even when the
// scan holds no data, so a file of a few kilobytes can hold a thousand scans of a huge picture.
// The work is bounded, not the count: a scan costs its blocks plus what starting it costs, about
// as much as this many blocks (1.5 us against 5.5 ns a block, measured with libjpeg-turbo 2.1.5).
constexpr std::uint64_t kScanSetupBlocks = 256;
// A 44-megapixel progressive photo, the largest accepted, takes 5.5 million blocks in its usual
// ten scans; this is three times that, and empty scans reach it in about a tenth of a second.
constexpr std::uint64_t kMaxScanWorkBlocks = 16ULL * 1024 * 1024;

// A preview is decoded whole, so its decoded size is bounded as well.
constexpr std::uint64_t kMaxPreviewPixels = 32ULL * 1024 * 1024;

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
    // Set when the decoder itself stops the library: the text shown instead of an error number.
    const char* refusal = nullptr;
};

[[noreturn]] void ResumeAfterFatalError(j_common_ptr jpeg) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(jpeg->err)->resume, 1);
}

// Warnings, a truncated file among them, are neither printed nor fatal: the library's recovery
// fills in what is missing.
void IgnoreMessage(j_common_ptr, int) {}
void PrintNothing(j_common_ptr) {}

// The work of the scans read so far, in blocks.
struct ScanWork {
    jpeg_progress_mgr manager; // first member: libjpeg hands back a pointer to it
    int countedScans = 0;
    std::uint64_t blocks = 0;
};

// Called by the library as it works through the file, and first right after it has read a
// scan's header: the scan's work is counted, and refused past the bound, before it is done.
void StopEndlessScans(j_common_ptr common) {
    const auto* jpeg = reinterpret_cast<j_decompress_ptr>(common);
    auto* work = reinterpret_cast<ScanWork*>(common->progress);
    if (jpeg->input_scan_number == work->countedScans) {
        return;
    }
    work->countedScans = jpeg->input_scan_number;
    work->blocks += std::uint64_t{jpeg->MCUs_per_row} * jpeg->MCU_rows_in_scan *
                        static_cast<std::uint64_t>(jpeg->blocks_in_MCU) +
                    kScanSetupBlocks;
    if (work->blocks > kMaxScanWorkBlocks) {
        auto* trap = reinterpret_cast<ErrorTrap*>(common->err);
        trap->refusal = "JPEG file has too many scans";
        std::longjmp(trap->resume, 1);
    }
}

// One decompression object, destroyed (with all its memory) however decoding ends; destroying
// it also abandons a decompression that stopped after the rows it needed.
class Decompression {
public:
    Decompression() : library_(LoadJpegLibrary()) {
        jpeg_.err = library_->stdError(&trap_.manager);
        trap_.manager.error_exit = ResumeAfterFatalError;
        trap_.manager.emit_message = IgnoreMessage;
        trap_.manager.output_message = PrintNothing;
        progress_.manager.progress_monitor = StopEndlessScans;
    }
    ~Decompression() { library_->destroyDecompress(&jpeg_); }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    jpeg_decompress_struct& Jpeg() { return jpeg_; }
    const JpegCalls& Library() const { return *library_; }

    // Runs library calls and turns a fatal library error among them into a PictureError.
    // `calls` must hold nothing with a destructor: a fatal error leaves it by longjmp.
    template <typename LibraryCalls> void Run(LibraryCalls calls) {
        if (setjmp(trap_.resume) != 0) {
            if (trap_.refusal != nullptr) {
                throw PictureError(trap_.refusal);
            }
            throw PictureError("JPEG error #" +
                               std::to_string(Ijg6aErrorNumber(trap_.manager.msg_code)));
        }
        calls(&jpeg_);
    }

    // jpeg_create_decompress clears the object, so the monitor is attached after it.
    void WatchScans() { jpeg_.progress = &progress_.manager; }

private:
    // Let go of last, after the decompression object is destroyed.
    const std::shared_ptr<const JpegCalls> library_;
    ErrorTrap trap_{};
    ScanWork progress_{};
    jpeg_decompress_struct jpeg_{};
};

// The screen's pixels in memory: 0xffRRGGBB as a native 32-bit word.
constexpr J_COLOR_SPACE kRgb32Space =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// What libjpeg is asked to deliver for a stored colour space: the screen's own pixels, which
// libjpeg-turbo makes from grey and colour files alike, or CMYK, converted here.
std::optional<J_COLOR_SPACE> LibrarySpaceFor(J_COLOR_SPACE storedSpace) {
    switch (storedSpace) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        return kRgb32Space;
    case JCS_CMYK:
    case JCS_YCCK: // libjpeg turns YCCK into CMYK
        return JCS_CMYK;
    default:
        return std::nullopt;
    }
}

// Files with an Adobe APP14 marker, as Photoshop writes them, store CMYK inverted: 255 is no ink.
void ConvertCmykRow(const JSAMPLE* cmyk, Pixel32* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4) {
        // How much light an ink lets through: 255 where there is none of it.
        const auto passed = [&](int ink) { return inverted ? cmyk[ink] : 255 - cmyk[ink]; };
        const int passedByBlack = passed(3);
        const auto channel = [&](int ink) { return (passed(ink) * passedByBlack + 127) / 255; };
        rgb[x] = Rgb32(static_cast<unsigned>(channel(0)), static_cast<unsigned>(channel(1)),
                       static_cast<unsigned>(channel(2)));
    }
}

// The bytes the library buffers for a picture in several scans: every component's blocks,
// padded as the library pads them to whole groups of its sampling factors.
std::uint64_t BufferedCoefficientBytes(const jpeg_decompress_struct& jpeg) {
    std::uint64_t bytes = 0;
    for (int component = 0; component < jpeg.num_components; ++component) {
        const jpeg_component_info& info = jpeg.comp_info[component];
        const auto padded = [](std::uint64_t blocks, int factor) {
            return (blocks + factor - 1) / factor * factor;
        };
        bytes += padded(info.width_in_blocks, info.h_samp_factor) *
                 padded(info.height_in_blocks, info.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string SizeText(JDIMENSION width, JDIMENSION height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

struct Size {
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// The top-left `kept` pixels of the picture, reduced first by libjpeg to 1/2, 1/4 or 1/8 of
// its size as far as it stays at least `reducedAtLeast` both ways (no reduction when either
// side of it is 0 or less).
Picture DecodeTopLeft(const std::string& path, Size kept, Size reducedAtLeast) {
    const std::unique_ptr<std::FILE, FileCloser> file(platform::OpenRegularFileStream(path));
    if (!file) {
        throw PictureError("Cannot open file " + path);
    }

    Decompression decompression;
    const JpegCalls& library = decompression.Library();
    decompression.Run([&file, &library](j_decompress_ptr jpeg) {
        library.createDecompress(jpeg, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
        library.stdioSource(jpeg, file.get());
    });
    decompression.Run([&library](j_decompress_ptr jpeg) { library.readHeader(jpeg, TRUE); });

    jpeg_decompress_struct& jpeg = decompression.Jpeg();
    const bool multipleScans = library.hasMultipleScans(&jpeg) != FALSE;
    // A picture in one scan is read row by row, and only as far as the corner needs.
    if (multipleScans) {
        decompression.WatchScans();
    }
    const std::optional<J_COLOR_SPACE> librarySpace = LibrarySpaceFor(jpeg.jpeg_color_space);
    if (!librarySpace) {
        throw PictureError("Unsupported JPEG colour layout: " +
                           std::to_string(jpeg.num_components) + " components");
    }
    if (multipleScans && BufferedCoefficientBytes(jpeg) > kMaxBufferedCoefficientBytes) {
        throw PictureError("Progressive picture too large: " +
                           SizeText(jpeg.image_width, jpeg.image_height) + " pixels");
    }

    jpeg.scale_num = 1;
    jpeg.scale_denom = 1;
    if (!reducedAtLeast.isEmpty()) {
        for (const unsigned denominator : {8U, 4U, 2U}) {
            const auto reduced = [denominator](JDIMENSION side) {
                return static_cast<int>((side + denominator - 1) / denominator);
            };
            if (reduced(jpeg.image_width) >= reducedAtLeast.width &&
                reduced(jpeg.image_height) >= reducedAtLeast.height) {
                jpeg.scale_denom = denominator;
                break;
            }
        }
    }
    jpeg.out_color_space = *librarySpace;
    jpeg.dct_method = JDCT_FLOAT;
    jpeg.do_fancy_upsampling = TRUE;
    jpeg.do_block_smoothing = TRUE;
    decompression.Run(
        [&library](j_decompress_ptr scaled) { library.calcOutputDimensions(scaled); });
    const int keptWidth = std::min(kept.width, static_cast<int>(jpeg.output_width));
    const int keptHeight = std::min(kept.height, static_cast<int>(jpeg.output_height));
    if (std::uint64_t(keptWidth) * std::uint64_t(keptHeight) > kMaxPreviewPixels) {
        throw PictureError("Picture too large: " + SizeText(jpeg.image_width, jpeg.image_height) +
                           " pixels");
    }
    decompression.Run([keptWidth, &library](j_decompress_ptr started) {
        library.startDecompress(started);
        // Fancy upsampling makes a pixel from its neighbours, so the column of MCUs right of the
        // corner is decoded as well: the corner's last pixels then come out as in the whole
        // picture rather than as at a picture's edge.
        JDIMENSION decodedWidth =
            std::min(started->output_width,
                     static_cast<JDIMENSION>(keptWidth + started->max_h_samp_factor * DCTSIZE));
        if (decodedWidth < started->output_width) {
            JDIMENSION left = 0;
            library.cropScanline(started, &left, &decodedWidth);
        }
    });

    Picture picture{keptWidth, keptHeight, {}};
    try {
        picture.pixels.resize(std::size_t(keptWidth) * std::size_t(keptHeight));
    } catch (const std::bad_alloc&) {
        throw PictureError("Not enough memory for a " + SizeText(keptWidth, keptHeight) +
                           " picture");
    }
    const bool isCmyk = *librarySpace == JCS_CMYK;
    const bool cmykInverted = jpeg.saw_Adobe_marker;
    std::vector<JSAMPLE> row(std::size_t{jpeg.output_width} * 4);
    decompression.Run([&](j_decompress_ptr reading) {
        while (reading->output_scanline < static_cast<JDIMENSION>(keptHeight)) {
            Pixel32* line =
                picture.pixels.data() + std::size_t{reading->output_scanline} * keptWidth;
            JSAMPROW target = row.data();
            library.readScanlines(reading, &target, 1);
            if (isCmyk) {
                ConvertCmykRow(row.data(), line, keptWidth, cmykInverted);
            } else {
                std::memcpy(line, row.data(), static_cast<std::size_t>(keptWidth) * 4);
            }
        }
    });
    return picture;
}

} // namespace

Picture DecodeJpegCornerPixels(const std::string& path, int keptWidth, int keptHeight) {
    return DecodeTopLeft(path, Size{keptWidth, keptHeight}, Size{});
}

Picture DecodeJpegPreviewPixels(const std::string& path, int boundWidth, int boundHeight) {
    constexpr int kWhole = std::numeric_limits<int>::max();
    return DecodeTopLeft(path, Size{kWhole, kWhole}, Size{boundWidth, boundHeight});
}

} // namespace corvatine
