#include "qt/PictureImage.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

struct Sample {
    QPoint at;
    QColor colour;
};
using Samples = QList<Sample>;

constexpr QSize kScreen(176, 132);

// Largest difference in any channel JPEG's loss may cause on flat blocks.
constexpr int kColourTolerance = 8;

QByteArray ReadFixture(const QString& name) {
    QFile file(QStringLiteral(CORVATINE_TEST_DATA "/jpeg/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("Missing fixture %s", qPrintable(file.fileName()));
    }
    return file.readAll();
}

bool WriteFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

int LargestChannelDifference(const QColor& actual, const QColor& expected) {
    return std::max({std::abs(actual.red() - expected.red()),
                     std::abs(actual.green() - expected.green()),
                     std::abs(actual.blue() - expected.blue())});
}

// Offset of the first marker segment of `type`, walking the segments that precede the
// compressed data.
qsizetype SegmentOffset(const QByteArray& jpeg, uchar type) {
    qsizetype offset = 2;
    while (offset + 4 <= jpeg.size() && uchar(jpeg[offset]) == 0xFF) {
        if (uchar(jpeg[offset + 1]) == type) {
            return offset;
        }
        offset += 2 + (uchar(jpeg[offset + 2]) << 8 | uchar(jpeg[offset + 3]));
    }
    qFatal("Fixture has no marker 0x%02x before its compressed data", type);
}

void PutBigEndian16(QByteArray& bytes, qsizetype offset, int value) {
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value & 0xFF);
}

// The same file with a frame header (baseline, or progressive with `frameMarker` 0xC2) claiming
// another size.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height, uchar frameMarker = 0xC0) {
    const qsizetype frame = SegmentOffset(jpeg, frameMarker);
    PutBigEndian16(jpeg, frame + 5, height);
    PutBigEndian16(jpeg, frame + 7, width);
    return jpeg;
}

// All tables and the frame header, but no scan.
QByteArray WithoutScan(const QByteArray& jpeg) { return jpeg.left(SegmentOffset(jpeg, 0xDA)); }

// The scans of a progressive file, with the tables between them, repeated `copies` times. The
// repeats only restate what the first copy set, so the picture stays the same.
QByteArray WithScansRepeated(const QByteArray& jpeg, int copies) {
    const qsizetype scansStart = SegmentOffset(jpeg, 0xDA);
    const qsizetype scansEnd = jpeg.size() - 2; // before the end-of-image marker
    const QByteArray scans = jpeg.mid(scansStart, scansEnd - scansStart);
    return jpeg.left(scansStart) + scans.repeated(copies) + jpeg.right(2);
}

// How many scans a file holds: its start-of-scan markers, which cannot occur inside
// entropy-coded data (a coded 0xFF byte is followed by 0x00).
int ScanCount(const QByteArray& jpeg) { return int(jpeg.count(QByteArray("\xFF\xDA", 2))); }

// The first Huffman table claims 16 * 255 codes, more than a table can hold.
QByteArray WithBrokenHuffmanTable(QByteArray jpeg) {
    // The 16 code counts follow the marker, the length and the table's class and number.
    const qsizetype countsStart = SegmentOffset(jpeg, 0xC4) + 5;
    std::fill(jpeg.begin() + countsStart, jpeg.begin() + countsStart + 16, char(0xFF));
    return jpeg;
}

// Flat 16 x 16 blocks of ink, side by side, and the screen colour each one must give.
struct InkBlock {
    std::array<JSAMPLE, 4> cyanMagentaYellowBlack;
    QColor expected;
};
const std::array<InkBlock, 4> kInkBlocks{{
    {{0, 255, 255, 0}, QColor(255, 0, 0)},
    {{255, 255, 0, 0}, QColor(0, 0, 255)},
    {{0, 0, 0, 128}, QColor(127, 127, 127)},
    {{64, 0, 192, 0}, QColor(191, 255, 63)},
}};
constexpr int kInkBlockSide = 16;

Samples InkBlockCentres() {
    Samples samples;
    for (std::size_t block = 0; block < kInkBlocks.size(); ++block) {
        samples.append({QPoint(int(block) * kInkBlockSide + kInkBlockSide / 2, kInkBlockSide / 2),
                        kInkBlocks[block].expected});
    }
    return samples;
}

// Writes the ink blocks with libjpeg as a four-component JPEG. With an Adobe marker the values
// are stored inverted, as Photoshop does; without one they are the ink amounts themselves.
// A library error here ends the run with the library's message, which fails the test.
void WriteInkBlocks(const QString& path, J_COLOR_SPACE storedSpace, bool adobeInverted) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "wb"), &std::fclose);
    if (!file) {
        qFatal("Cannot write %s", qPrintable(path));
    }
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file.get());
    jpeg.image_width = JDIMENSION(kInkBlocks.size() * kInkBlockSide);
    jpeg.image_height = kInkBlockSide;
    jpeg.input_components = 4;
    jpeg.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&jpeg);
    jpeg_set_colorspace(&jpeg, storedSpace);
    jpeg.write_Adobe_marker = adobeInverted;
    jpeg_set_quality(&jpeg, 95, TRUE);
    jpeg_start_compress(&jpeg, TRUE);

    std::vector<JSAMPLE> row;
    for (const InkBlock& block : kInkBlocks) {
        for (int x = 0; x < kInkBlockSide; ++x) {
            for (JSAMPLE ink : block.cyanMagentaYellowBlack) {
                row.push_back(adobeInverted ? JSAMPLE(255 - ink) : ink);
            }
        }
    }
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&jpeg, &rowPointer, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
}

// How a detailed test picture is stored.
struct Encoding {
    int width;
    int height;
    J_COLOR_SPACE storedSpace; // JCS_YCbCr (4:2:0), JCS_GRAYSCALE or JCS_CMYK
    bool progressive;
    int restartRows; // a restart marker every this many MCU rows; 0 for none
};

// Writes a picture whose every pixel differs from its neighbours, so a pixel decoded from the
// wrong place, or upsampled as if at an edge it does not have, shows.
// A library error here ends the run with the library's message, which fails the test.
void WriteDetailedPicture(const QString& path, const Encoding& encoding) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "wb"), &std::fclose);
    if (!file) {
        qFatal("Cannot write %s", qPrintable(path));
    }
    const int components = encoding.storedSpace == JCS_GRAYSCALE ? 1
                           : encoding.storedSpace == JCS_CMYK    ? 4
                                                                 : 3;
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file.get());
    jpeg.image_width = JDIMENSION(encoding.width);
    jpeg.image_height = JDIMENSION(encoding.height);
    jpeg.input_components = components;
    jpeg.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg.restart_in_rows = encoding.restartRows;
    if (encoding.progressive) {
        jpeg_simple_progression(&jpeg);
    }
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<JSAMPLE> row(std::size_t(encoding.width) * components);
    while (jpeg.next_scanline < jpeg.image_height) {
        const int y = int(jpeg.next_scanline);
        for (int x = 0; x < encoding.width; ++x) {
            for (int c = 0; c < components; ++c) {
                row[std::size_t(x * components + c)] =
                    JSAMPLE((x * (3 + c) + y * (5 + 2 * c) + (x * y * 7 + c * 31) % 23 * 6) % 256);
            }
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&jpeg, &rowPointer, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
}

// Decodes `path`, handing a PictureError's text to `error` so that failures show in QCOMPARE.
// The screen's corner of it, unless `whole`.
QImage Decode(const QString& path, QString& error, bool whole = false) {
    const std::string name = QFile::encodeName(path).toStdString();
    try {
        // A preview no smaller than the picture is the whole picture at full size.
        return whole ? corvatine::DecodeJpegPreview(name, QSize(1 << 20, 1 << 20))
                     : corvatine::DecodeJpegCorner(name, kScreen);
    } catch (const corvatine::PictureError& pictureError) {
        error = QString::fromStdString(pictureError.what());
        return {};
    }
}

// Collects what is written to the process's standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : sink_(std::tmpfile(), &std::fclose) {
        if (!sink_) {
            qFatal("Cannot create a temporary file for standard error");
        }
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(sink_.get()), STDERR_FILENO);
    }
    ~StandardErrorCapture() { Restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    QByteArray Finish() {
        Restore();
        QFile captured;
        std::rewind(sink_.get());
        captured.open(sink_.get(), QIODevice::ReadOnly);
        return captured.readAll();
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink_;
    int saved_ = -1;
};

} // namespace

Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Encoding)

class TestJpegDecoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesUnreadableFiles_data();
    void refusesUnreadableFiles();
    void decodesTopLeftCorner_data();
    void decodesTopLeftCorner();
    void cornerIsThatOfTheWholePicture_data();
    void cornerIsThatOfTheWholePicture();
    void previewIsReducedByTheLibrary();
    void fillsInTruncatedPictureSilently();

private:
    QString TempPath(const QString& name) const { return tempDir_.filePath(name); }

    QTemporaryDir tempDir_;
};

void TestJpegDecoder::initTestCase() {
    QVERIFY(tempDir_.isValid());
    WriteInkBlocks(TempPath("cmyk.jpg"), JCS_CMYK, false);
    WriteInkBlocks(TempPath("cmyk-adobe.jpg"), JCS_CMYK, true);
    WriteInkBlocks(TempPath("ycck.jpg"), JCS_YCCK, true);
    const QByteArray colour = ReadFixture("colour.jpg");
    QVERIFY(WriteFile(TempPath("widest.jpg"), WithFrameSize(colour, 65500, 16)));
    QVERIFY(WriteFile(TempPath("huge.jpg"), WithFrameSize(colour, 40000, 40000)));
    QVERIFY(WriteFile(TempPath("square.jpg"), WithFrameSize(colour, 6000, 6000)));
    const QByteArray progressive = ReadFixture("progressive.jpg");
    const QByteArray ninetyScans = WithScansRepeated(progressive, 90 / ScanCount(progressive));
    QVERIFY(ScanCount(ninetyScans) <= 90);
    QVERIFY(WriteFile(TempPath("ninety-scans.jpg"), ninetyScans));
    QVERIFY(WriteFile(TempPath("three-thousand-scans.jpg"),
                      WithScansRepeated(progressive, 3000 / ScanCount(progressive))));
    QVERIFY(
        WriteFile(TempPath("progressive-large.jpg"), WithFrameSize(progressive, 6000, 4000, 0xC2)));
}

void TestJpegDecoder::refusesUnreadableFiles_data() {
    QTest::addColumn<QString>("path");        // relative paths lie in the temporary directory
    QTest::addColumn<QByteArray>("contents"); // written to `path` unless null
    QTest::addColumn<QString>("message");     // %1 stands for the path as passed

    const QByteArray colour = ReadFixture("colour.jpg");
    QTest::addRow("missing file") << "missing.jpg" << QByteArray() << "Cannot open file %1";
    QTest::addRow("directory") << QStringLiteral(CORVATINE_TEST_DATA "/jpeg") << QByteArray()
                               << "Cannot open file %1";
    QTest::addRow("name with spaces and accents")
        << "no such pictüre.jpg" << QByteArray() << "Cannot open file %1";
    QTest::addRow("empty file") << "empty.jpg" << QByteArray("") << "JPEG error #41";
    QTest::addRow("not a JPEG") << "text.jpg" << QByteArray("Just some text, no picture.\n")
                                << "JPEG error #52";
    QTest::addRow("start and end markers only")
        << "no-image.jpg" << QByteArray("\xFF\xD8\xFF\xD9") << "JPEG error #50";
    // Two more numbers where 6a and libjpeg-turbo differ, one of them for the check that 6a
    // calls JERR_DHT_COUNTS.
    QTest::addRow("headers without scan")
        << "no-scan.jpg" << WithoutScan(colour) << "JPEG error #58";
    QTest::addRow("broken Huffman table")
        << "bad-huffman.jpg" << WithBrokenHuffmanTable(colour) << "JPEG error #28";
    // JPEG allows sides up to 65535; libjpeg refuses those past 65500.
    QTest::addRow("one side too long")
        << "wide.jpg" << WithFrameSize(colour, 65501, 16) << "JPEG error #40";
    // A progressive picture is buffered whole, two bytes a sample: 4:2:0 at 6000 x 4000 takes
    // 69 MiB and is decoded, at 11000 x 8000 252 MiB and is refused.
    const QByteArray progressive = ReadFixture("progressive.jpg");
    QTest::addRow("progressive, too many pixels")
        << "progressive-huge.jpg" << WithFrameSize(progressive, 11000, 8000, 0xC2)
        << "Progressive picture too large: 11000 x 8000 pixels";
    // Each scan passes over every block it codes, even a scan with no data: the work of the
    // scans is bounded, whatever their number. A file of some kilobytes with a thousand empty
    // scans of a huge picture, and one with tens of thousands of scans of a small one.
    QTest::addRow("progressive 5792 x 5792, a thousand scans")
        << "thousand-scans.jpg"
        << WithScansRepeated(WithFrameSize(progressive, 5792, 5792, 0xC2),
                             1000 / ScanCount(progressive))
        << "JPEG file has too many scans";
    QTest::addRow("progressive 64 x 64, sixty thousand scans")
        << "many-scans.jpg" << WithScansRepeated(progressive, 60000 / ScanCount(progressive))
        << "JPEG file has too many scans";
    QTest::addRow("character device") << "/dev/null" << QByteArray() << "Cannot open file %1";
    // Opening a FIFO without a writer would wait for one: the test would never end.
    QTest::addRow("FIFO") << "fifo.jpg" << QByteArray() << "Cannot open file %1";
}

void TestJpegDecoder::refusesUnreadableFiles() {
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);

    if (QDir::isRelativePath(path)) {
        path = TempPath(path);
    }
    if (!contents.isNull()) {
        QVERIFY(WriteFile(path, contents));
    }
    if (path.endsWith("fifo.jpg")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QString error;
    const QImage picture = Decode(path, error);
    QCOMPARE(error, message.arg(path));
    QVERIFY(picture.isNull());
}

void TestJpegDecoder::decodesTopLeftCorner_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<Samples>("samples");

    const QString fixtures = QStringLiteral(CORVATINE_TEST_DATA "/jpeg/");
    const Samples quadrants{{{16, 16}, QColor(0xc0, 0x30, 0x20)},
                            {{48, 16}, QColor(0x20, 0xa0, 0x40)},
                            {{16, 48}, QColor(0x20, 0x40, 0xc0)},
                            {{48, 48}, QColor(0xe0, 0xd0, 0x40)}};
    constexpr auto kRgb32 = QImage::Format_RGB32;
    QTest::addRow("baseline colour")
        << fixtures + "colour.jpg" << QSize(64, 64) << kRgb32 << quadrants;
    QTest::addRow("progressive colour")
        << fixtures + "progressive.jpg" << QSize(64, 64) << kRgb32 << quadrants;
    QTest::addRow("progressive, ninety scans")
        << TempPath("ninety-scans.jpg") << QSize(64, 64) << kRgb32 << quadrants;
    QTest::addRow("progressive 64 x 64, three thousand scans")
        << TempPath("three-thousand-scans.jpg") << QSize(64, 64) << kRgb32 << quadrants;
    QTest::addRow("greyscale") << fixtures + "grey.jpg" << QSize(64, 32) << kRgb32
                               << Samples{{{16, 16}, QColor(0x20, 0x20, 0x20)},
                                          {{48, 16}, QColor(0xc0, 0xc0, 0xc0)}};
    // The light lower right quarter starts at (200, 150), outside the screen.
    QTest::addRow("larger than the screen, cropped")
        << fixtures + "large.jpg" << QSize(176, 132) << kRgb32
        << Samples{{{100, 75}, QColor(0x10, 0x20, 0x40)}, {{175, 131}, QColor(0x10, 0x20, 0x40)}};
    QTest::addRow("CMYK") << TempPath("cmyk.jpg") << QSize(64, 16) << kRgb32 << InkBlockCentres();
    QTest::addRow("Adobe inverted CMYK")
        << TempPath("cmyk-adobe.jpg") << QSize(64, 16) << kRgb32 << InkBlockCentres();
    QTest::addRow("YCCK") << TempPath("ycck.jpg") << QSize(64, 16) << kRgb32 << InkBlockCentres();
    // Headers claiming sizes the data does not fill; the library fills in what is missing.
    QTest::addRow("widest accepted")
        << TempPath("widest.jpg") << QSize(176, 16) << kRgb32 << Samples();
    QTest::addRow("40000 x 40000")
        << TempPath("huge.jpg") << QSize(176, 132) << kRgb32 << Samples();
    QTest::addRow("6000 x 6000") << TempPath("square.jpg") << QSize(176, 132) << kRgb32
                                 << Samples{{{8, 8}, QColor(0xc0, 0x30, 0x20)}};
    QTest::addRow("progressive 6000 x 4000")
        << TempPath("progressive-large.jpg") << QSize(176, 132) << kRgb32 << Samples();
}

void TestJpegDecoder::decodesTopLeftCorner() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(Samples, samples);

    QString error;
    const QImage picture = Decode(path, error);
    QCOMPARE(error, QString());
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.format(), format);
    for (const Sample& sample : samples) {
        const QColor actual = picture.pixelColor(sample.at);
        QVERIFY2(LargestChannelDifference(actual, sample.colour) <= kColourTolerance,
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(sample.at.x())
                                .arg(sample.at.y())
                                .arg(actual.name(), sample.colour.name())));
    }
}

void TestJpegDecoder::cornerIsThatOfTheWholePicture_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::addRow("colour, 4:2:0") << Encoding{301, 203, JCS_YCbCr, false, 0};
    QTest::addRow("greyscale") << Encoding{301, 203, JCS_GRAYSCALE, false, 0};
    QTest::addRow("CMYK") << Encoding{301, 203, JCS_CMYK, false, 0};
    QTest::addRow("restart markers") << Encoding{301, 203, JCS_YCbCr, false, 1};
    QTest::addRow("progressive") << Encoding{301, 203, JCS_YCbCr, true, 0};
    QTest::addRow("progressive greyscale") << Encoding{250, 150, JCS_GRAYSCALE, true, 0};
    QTest::addRow("smaller than the screen") << Encoding{100, 50, JCS_YCbCr, false, 0};
    QTest::addRow("a little wider and taller") << Encoding{180, 135, JCS_YCbCr, false, 0};
    QTest::addRow("narrow and tall") << Encoding{90, 400, JCS_YCbCr, false, 2};
}

void TestJpegDecoder::cornerIsThatOfTheWholePicture() {
    QFETCH(Encoding, encoding);
    const QString path = TempPath(QStringLiteral("detailed-%1.jpg").arg(QTest::currentDataTag()));
    WriteDetailedPicture(path, encoding);

    QString error;
    const QImage whole = Decode(path, error, true);
    QCOMPARE(error, QString());
    QCOMPARE(whole.size(), QSize(encoding.width, encoding.height));
    const QImage corner = Decode(path, error);
    QCOMPARE(error, QString());
    QCOMPARE(corner.format(), QImage::Format_RGB32);
    QCOMPARE(corner.size(), QSize(std::min(176, encoding.width), std::min(132, encoding.height)));
    QCOMPARE(corner, whole.copy(corner.rect()));
}

void TestJpegDecoder::previewIsReducedByTheLibrary() {
    const QString path = TempPath("preview.jpg");
    WriteDetailedPicture(path, Encoding{1500, 800, JCS_YCbCr, false, 0});
    const QImage preview =
        corvatine::DecodeJpegPreview(QFile::encodeName(path).toStdString(), QSize(176, 176));
    // 1/4 is the smallest reduction that keeps both sides at 176 or more.
    QCOMPARE(preview.size(), QSize(375, 200));
}

void TestJpegDecoder::fillsInTruncatedPictureSilently() {
    // The fixture is the first half of a 128 x 128 file: flat blue rows above noise.
    QString error;
    StandardErrorCapture standardError;
    const QImage picture = Decode(QStringLiteral(CORVATINE_TEST_DATA "/jpeg/truncated.jpg"), error);
    const QByteArray printed = standardError.Finish();

    QCOMPARE(error, QString());
    QCOMPARE(printed, QByteArray());
    QCOMPARE(picture.size(), QSize(128, 128));
    const QColor top = picture.pixelColor(64, 16);
    QVERIFY2(LargestChannelDifference(top, QColor(0x30, 0x60, 0xa0)) <= kColourTolerance,
             qPrintable(top.name()));
}

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpeg_decoder.moc"
