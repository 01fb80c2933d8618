#include "app/JpegDecoder.h"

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

#include <unistd.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

struct Sample {
    QPoint at;
    QColor colour;
};
using Samples = QList<Sample>;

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

// The same file with a baseline frame header claiming another size.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height) {
    const qsizetype frame = SegmentOffset(jpeg, 0xC0);
    PutBigEndian16(jpeg, frame + 5, height);
    PutBigEndian16(jpeg, frame + 7, width);
    return jpeg;
}

// All tables and the frame header, but no scan.
QByteArray WithoutScan(const QByteArray& jpeg) { return jpeg.left(SegmentOffset(jpeg, 0xDA)); }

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

// Decodes `path`, handing a PictureError's text to `error` so that failures show in QCOMPARE.
QImage Decode(const QString& path, QString& error) {
    try {
        return corvatine::DecodeJpegFile(QFile::encodeName(path).toStdString());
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

class TestJpegDecoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesUnreadableFiles_data();
    void refusesUnreadableFiles();
    void decodesAtFullSize_data();
    void decodesAtFullSize();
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
    QVERIFY(WriteFile(TempPath("widest.jpg"), WithFrameSize(ReadFixture("colour.jpg"), 30000, 16)));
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
    QTest::addRow("40000 x 40000") << "huge.jpg" << WithFrameSize(colour, 40000, 40000)
                                   << "Picture too large: 40000 x 40000 pixels";
    QTest::addRow("one side too long")
        << "wide.jpg" << WithFrameSize(colour, 30001, 16) << "Picture too large: 30001 x 16 pixels";
    QTest::addRow("too many pixels") << "square.jpg" << WithFrameSize(colour, 6000, 6000)
                                     << "Picture too large: 6000 x 6000 pixels";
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
    QString error;
    const QImage picture = Decode(path, error);
    QCOMPARE(error, message.arg(path));
    QVERIFY(picture.isNull());
}

void TestJpegDecoder::decodesAtFullSize_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<Samples>("samples");

    const QString fixtures = QStringLiteral(CORVATINE_TEST_DATA "/jpeg/");
    const Samples quadrants{{{16, 16}, QColor(0xc0, 0x30, 0x20)},
                            {{48, 16}, QColor(0x20, 0xa0, 0x40)},
                            {{16, 48}, QColor(0x20, 0x40, 0xc0)},
                            {{48, 48}, QColor(0xe0, 0xd0, 0x40)}};
    QTest::addRow("baseline colour")
        << fixtures + "colour.jpg" << QSize(64, 64) << QImage::Format_RGB888 << quadrants;
    QTest::addRow("progressive colour")
        << fixtures + "progressive.jpg" << QSize(64, 64) << QImage::Format_RGB888 << quadrants;
    QTest::addRow("greyscale") << fixtures + "grey.jpg" << QSize(64, 32)
                               << QImage::Format_Grayscale8
                               << Samples{{{16, 16}, QColor(0x20, 0x20, 0x20)},
                                          {{48, 16}, QColor(0xc0, 0xc0, 0xc0)}};
    QTest::addRow("larger than the screen, not cropped")
        << fixtures + "large.jpg" << QSize(400, 300) << QImage::Format_RGB888
        << Samples{{{100, 75}, QColor(0x10, 0x20, 0x40)},
                   {{300, 225}, QColor(0xf0, 0xf0, 0xf0)},
                   {{399, 299}, QColor(0xf0, 0xf0, 0xf0)}};
    QTest::addRow("CMYK") << TempPath("cmyk.jpg") << QSize(64, 16) << QImage::Format_RGB888
                          << InkBlockCentres();
    QTest::addRow("Adobe inverted CMYK") << TempPath("cmyk-adobe.jpg") << QSize(64, 16)
                                         << QImage::Format_RGB888 << InkBlockCentres();
    QTest::addRow("YCCK") << TempPath("ycck.jpg") << QSize(64, 16) << QImage::Format_RGB888
                          << InkBlockCentres();
    // At the size limit; the data for most of it is missing and filled in by the library.
    QTest::addRow("widest accepted")
        << TempPath("widest.jpg") << QSize(30000, 16) << QImage::Format_RGB888 << Samples();
}

void TestJpegDecoder::decodesAtFullSize() {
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
