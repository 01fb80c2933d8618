#include "FakeRegistry.h"
#include "sensors/SensorFeed.h"

#include <QtTest>

using namespace corvatine;
using corvatine::testing::FakeRegistry;
using corvatine::testing::FakeRegistryState;
using corvatine::testing::FakeValue;

Q_DECLARE_METATYPE(corvatine::RegistryType)

namespace {

/// String data as the registry stores it, with its terminating zero.
std::string Sz(const std::string& text) { return text + '\0'; }

struct OpenSensorKey {
    explicit OpenSensorKey(std::vector<FakeValue> values)
        : state(std::make_shared<FakeRegistryState>()),
          reader(std::make_unique<FakeRegistry>(state)) {
        state->values = std::move(values);
        reader.OpenKeyReadOnly(kSensorKeyPath);
    }
    std::shared_ptr<FakeRegistryState> state;
    RegistryReader reader;
};

} // namespace

class SensorLineTest : public QObject {
    Q_OBJECT

private slots:
    void formatsLine_data();
    void formatsLine();
    void rejectsUnreadableData_data();
    void rejectsUnreadableData();
};

void SensorLineTest::formatsLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<RegistryType>("type");
    // A null array stands for a value that is not there any more.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("fullString");
    QTest::addColumn<char>("filler");
    QTest::addColumn<QString>("line");

    const RegistryType sz = RegistryType::String;
    const auto bytes = [](const std::string& data) {
        return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
    };

    QTest::addRow("identifier and value padded between")
        << "Value.TCPU" << sz << bytes(Sz("40")) << true << ' ' << "TCPU      40";
    QTest::addRow("value alone right-aligned")
        << "Value.TCPU" << sz << bytes(Sz("40")) << false << ' ' << "          40";
    QTest::addRow("text-mode filler, full")
        << "Value.TCPU" << sz << bytes(Sz("40")) << true << '[' << "TCPU[[[[[[40";
    QTest::addRow("text-mode filler, value alone")
        << "Value.TCPU" << sz << bytes(Sz("40")) << false << '[' << "[[[[[[[[[[40";
    QTest::addRow("STIME drops its identifier and gains two fillers")
        << "Value.STIME" << sz << bytes(Sz("14:05:37")) << true << ' ' << "  14:05:37  ";
    QTest::addRow("STIME, value alone")
        << "Value.STIME" << sz << bytes(Sz("14:05:37")) << false << ' ' << "  14:05:37  ";
    QTest::addRow("STIME with text-mode filler")
        << "Value.STIME" << sz << bytes(Sz("14:05:37")) << true << '[' << "[[14:05:37[[";
    QTest::addRow("stime in lower case is an ordinary identifier")
        << "Value.stime" << sz << bytes(Sz("14:05:37")) << true << ' ' << "stime14:05:37";
    QTest::addRow("STIME only as the whole identifier")
        << "Value.STIMEX" << sz << bytes(Sz("14:05")) << true << ' ' << "STIMEX 14:05";
    QTest::addRow("exactly twelve characters need no filler")
        << "Value.TCPU" << sz << bytes(Sz("12345678")) << true << ' ' << "TCPU12345678";
    QTest::addRow("thirteen characters are not cut")
        << "Value.TCPU" << sz << bytes(Sz("123456789")) << true << ' ' << "TCPU123456789";
    QTest::addRow("long value alone is not cut")
        << "Value.TCPU" << sz << bytes(Sz("1234567890123")) << false << ' ' << "1234567890123";
    QTest::addRow("empty string value")
        << "Value.TCPU" << sz << bytes(Sz("")) << true << ' ' << "TCPU        ";
    QTest::addRow("value without any data")
        << "Value.TCPU" << sz << QByteArray("") << true << ' ' << "TCPU        ";
    QTest::addRow("value gone since listing")
        << "Value.TCPU" << sz << QByteArray() << true << ' ' << "TCPU        ";
    QTest::addRow("value gone, value alone")
        << "Value.TCPU" << sz << QByteArray() << false << '[' << "[[[[[[[[[[[[";
    QTest::addRow("data ends at its first zero")
        << "Value.TCPU" << sz << bytes(Sz("40") + "stale") << true << ' ' << "TCPU      40";
    QTest::addRow("string stored without a terminating zero")
        << "Value.TCPU" << sz << QByteArray("40") << true << ' ' << "TCPU      40";
    QTest::addRow("expandable string left unexpanded")
        << "Value.TEMP" << RegistryType::ExpandString << bytes(Sz("%TEMP%")) << true << ' '
        << "TEMP  %TEMP%";
    QTest::addRow("name of six characters has no identifier")
        << "Value." << sz << bytes(Sz("40")) << true << ' ' << "          40";
    QTest::addRow("name shorter than six characters has no identifier")
        << "VT" << sz << bytes(Sz("40")) << true << ' ' << "          40";
    QTest::addRow("name of seven characters keeps one")
        << "Value.T" << sz << bytes(Sz("40")) << true << ' ' << "T         40";
    QTest::addRow("degree sign counts as one character")
        << "Value.TCPU" << sz << bytes(Sz("41 °C")) << true << ' ' << "TCPU   41 °C";
    QTest::addRow("degree sign, value alone")
        << "Value.TCPU" << sz << bytes(Sz("41 °C")) << false << ' ' << "       41 °C";
    QTest::addRow("multi-byte character in the identifier")
        << "Value.Gehäuse" << sz << bytes(Sz("33")) << true << ' ' << "Gehäuse   33";
    QTest::addRow("prefix counted in characters, not bytes")
        << "Wärme.TCPU" << sz << bytes(Sz("40")) << true << ' ' << "TCPU      40";
}

void SensorLineTest::formatsLine() {
    QFETCH(QString, name);
    QFETCH(RegistryType, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, fullString);
    QFETCH(char, filler);
    QFETCH(QString, line);

    std::vector<FakeValue> values;
    if (!data.isNull()) {
        values.push_back({name.toStdString(), type, data.toStdString()});
    }
    OpenSensorKey key(std::move(values));

    const std::string formatted =
        FormatSensorLine(key.reader, name.toStdString(), fullString, filler);
    QCOMPARE(QString::fromStdString(formatted), line);
}

void SensorLineTest::rejectsUnreadableData_data() {
    QTest::addColumn<RegistryType>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("growing");
    QTest::addColumn<QString>("message");

    const QString invalidType = "Invalid data type for 'Value.TCPU'";
    QTest::addRow("number") << RegistryType::Dword << QByteArray::fromHex("2a000000") << false
                            << invalidType;
    QTest::addRow("raw bytes") << RegistryType::Binary << QByteArray::fromHex("3430") << false
                               << invalidType;
    QTest::addRow("multi-string") << RegistryType::MultiString << QByteArray("40\0\0", 4) << false
                                  << invalidType;
    QTest::addRow("64-bit number")
        << RegistryType::Qword << QByteArray::fromHex("2a00000000000000") << false << invalidType;
    QTest::addRow("string growing while read") << RegistryType::String << QByteArray("40", 3)
                                               << true << "Failed to get data for 'Value.TCPU'";
}

void SensorLineTest::rejectsUnreadableData() {
    QFETCH(RegistryType, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, growing);
    QFETCH(QString, message);

    OpenSensorKey key({{"Value.TCPU", type, data.toStdString()}});
    if (growing) {
        key.state->growingValue = "Value.TCPU";
    }

    try {
        FormatSensorLine(key.reader, "Value.TCPU", true, ' ');
        QFAIL("no SensorError thrown");
    } catch (const SensorError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

QTEST_GUILESS_MAIN(SensorLineTest)
#include "SensorLineTest.moc"
