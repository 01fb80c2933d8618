#include "sensors/HiveFile.h"
#include "sensors/SensorFeed.h"

#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace corvatine;

Q_DECLARE_METATYPE(corvatine::RegistryType)

namespace {

const QString kHiveData = QStringLiteral(CORVATINE_TEST_DATA "/hive/");
const QString kTypesKey = QStringLiteral("Software\\Corvatine\\Types");
const QString kEverestKey = QStringLiteral("Software\\Lavalys\\EVEREST\\SensorValues");

std::vector<HiveKey> ParseFixture(const QString& fixture) {
    QFile file(kHiveData + fixture);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot open fixture" << fixture;
        return {};
    }
    const QByteArray bytes = file.readAll();
    return ParseHiveFile(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray ToQt(const std::vector<std::uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()));
}

/// Replaces the hive the way the publishing program does: a new file renamed over the old.
bool ReplaceHive(const std::filesystem::path& hive, const std::string& cpuTemperature) {
    const std::filesystem::path next = hive.parent_path() / "next.reg";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
            << "\"Value.TCPU\"=\"" << cpuTemperature << "\"\r\n";
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(next, hive, error);
    return !error;
}

struct SavedVariable {
    const char* name;
    bool wasSet = false;
    QByteArray value;

    explicit SavedVariable(const char* variable)
        : name(variable), wasSet(qEnvironmentVariableIsSet(variable)), value(qgetenv(variable)) {}
    void Restore() const { wasSet ? qputenv(name, value) : qunsetenv(name); }
    /// A null array unsets the variable.
    void Set(const QByteArray& newValue) const {
        newValue.isNull() ? qunsetenv(name) : qputenv(name, newValue);
    }
};

} // namespace

class HiveFileTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void parsesValue_data();
    void parsesValue();
    void listsKeyValues_data();
    void listsKeyValues();
    void noKeyWithoutReadableFile_data();
    void noKeyWithoutReadableFile();
    void readsReplacedFile();
    void defaultPath_data();
    void defaultPath();
    void currentUserRegistryReadsDefaultHive();

private:
    SavedVariable savedConfigHome_{"XDG_CONFIG_HOME"};
    SavedVariable savedHome_{"HOME"};
};

void HiveFileTest::cleanup() {
    savedConfigHome_.Restore();
    savedHome_.Restore();
}

void HiveFileTest::parsesValue_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<RegistryType>("type");
    QTest::addColumn<QByteArray>("data");

    const auto sz = [](const char* text) { return QByteArray(text) + '\0'; };
    const QString types = "all-types.reg";

    QTest::addRow("default value")
        << types << kTypesKey << "" << RegistryType::String << sz("default text");
    QTest::addRow("string in UTF-8")
        << types << kTypesKey << "String" << RegistryType::String << sz("40 °C");
    QTest::addRow("escaped backslashes and quotes")
        << types << kTypesKey << "Escapes" << RegistryType::String << sz("C:\\Temp\\\"quoted\"");
    QTest::addRow("other backslash kept")
        << types << kTypesKey << "Other backslash" << RegistryType::String << sz("a\\nb");
    QTest::addRow("empty string") << types << kTypesKey << "Empty" << RegistryType::String
                                  << sz("");
    QTest::addRow("dword little-endian")
        << types << kTypesKey << "Dword" << RegistryType::Dword << QByteArray::fromHex("2a000000");
    QTest::addRow("binary") << types << kTypesKey << "Binary" << RegistryType::Binary
                            << QByteArray::fromHex("deadbeef");
    QTest::addRow("empty binary") << types << kTypesKey << "EmptyBinary" << RegistryType::Binary
                                  << QByteArray();
    QTest::addRow("hex(0) none") << types << kTypesKey << "None" << RegistryType::None
                                 << QByteArray::fromHex("0102");
    QTest::addRow("hex(1) string from UTF-16LE")
        << types << kTypesKey << "StringAsHex" << RegistryType::String << sz("°C");
    QTest::addRow("hex(2) expandable string from UTF-16LE")
        << types << kTypesKey << "Expand" << RegistryType::ExpandString << sz("%TEMP%");
    QTest::addRow("hex(4) dword") << types << kTypesKey << "DwordAsHex" << RegistryType::Dword
                                  << QByteArray::fromHex("2a000000");
    QTest::addRow("hex(7) multi-string")
        << types << kTypesKey << "Multi" << RegistryType::MultiString << QByteArray("a\0b\0\0", 5);
    QTest::addRow("hex(b) qword") << types << kTypesKey << "Qword" << RegistryType::Qword
                                  << QByteArray::fromHex("2a00000000000000");
    QTest::addRow("UTF-16 surrogate pair")
        << types << kTypesKey << "Surrogates" << RegistryType::String << sz("\xF0\x9F\x98\x80");
    QTest::addRow("escaped quotes in a name")
        << types << kTypesKey << "Escaped \"name\"" << RegistryType::String << sz("x");
    QTest::addRow("escaped backslash in a name")
        << types << kTypesKey << "Back\\slash" << RegistryType::String << sz("y");
    QTest::addRow("blanks around the equals sign")
        << types << kTypesKey << "Spaced" << RegistryType::String << sz("z");
    QTest::addRow("hex list continued on the next line")
        << types << kTypesKey << "Continued" << RegistryType::ExpandString
        << sz("%SystemRoot%\\system32");
    QTest::addRow("key and value found in any case")
        << types << "SOFTWARE\\corvatine\\types"
        << "string" << RegistryType::String << sz("40 °C");

    QTest::addRow("REGEDIT4 string")
        << "regedit4.reg" << kTypesKey << "String" << RegistryType::String << sz("40");
    QTest::addRow("REGEDIT4 hex(2) in the file's own encoding")
        << "regedit4.reg" << kTypesKey << "Expand" << RegistryType::ExpandString << sz("%TEMP%");
    QTest::addRow("REGEDIT4 short dword") << "regedit4.reg" << kTypesKey << "Dword"
                                          << RegistryType::Dword << QByteArray::fromHex("10000000");

    QTest::addRow("UTF-16LE file")
        << "utf16le-bom.reg" << kEverestKey << "Value.TCPU" << RegistryType::String << sz("40 °C");
    QTest::addRow("UTF-16LE file, character outside the BMP")
        << "utf16le-bom.reg" << kEverestKey << "Value.Face" << RegistryType::String
        << sz("\xF0\x9F\x98\x80");
    QTest::addRow("UTF-16LE file, hex(2)") << "utf16le-bom.reg" << kEverestKey << "Value.Expand"
                                           << RegistryType::ExpandString << sz("%TEMP%");
    QTest::addRow("UTF-8 file with byte-order mark")
        << "utf8-bom.reg" << kEverestKey << "Value.TCPU" << RegistryType::String << sz("40 °C");

    QTest::addRow("repeated name takes the last data")
        << "malformed.reg" << kEverestKey << "First" << RegistryType::String << sz("one again");
    QTest::addRow("key given twice is merged")
        << "malformed.reg" << kEverestKey << "Third" << RegistryType::String << sz("3");
}

void HiveFileTest::parsesValue() {
    QFETCH(QString, fixture);
    QFETCH(QString, keyPath);
    QFETCH(QString, name);
    QFETCH(RegistryType, type);
    QFETCH(QByteArray, data);

    const std::vector<HiveKey> keys = ParseFixture(fixture);
    const HiveKey* key = FindHiveKey(keys, keyPath.toStdString());
    QVERIFY(key != nullptr);
    const HiveValue* value = FindHiveValue(*key, name.toStdString());
    QVERIFY(value != nullptr);
    QCOMPARE(value->type, type);
    QCOMPARE(ToQt(value->data), data);
}

void HiveFileTest::listsKeyValues_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<bool>("keyExists");
    QTest::addColumn<QStringList>("names");

    QTest::addRow("file order, default value first, deletion skipped")
        << "all-types.reg" << kTypesKey << true << QStringList{"",
                                                               "String",
                                                               "Escapes",
                                                               "Other backslash",
                                                               "Empty",
                                                               "Dword",
                                                               "Binary",
                                                               "EmptyBinary",
                                                               "None",
                                                               "StringAsHex",
                                                               "Expand",
                                                               "DwordAsHex",
                                                               "Multi",
                                                               "Qword",
                                                               "Surrogates",
                                                               "Escaped \"name\"",
                                                               "Back\\slash",
                                                               "Spaced",
                                                               "Continued"};
    QTest::addRow("REGEDIT4") << "regedit4.reg" << kTypesKey << true
                              << QStringList{"String", "Expand", "Dword"};
    QTest::addRow("only well-formed lines of this key, first spelling kept")
        << "malformed.reg" << kEverestKey << true << QStringList{"First", "Second", "Third"};
    QTest::addRow("subkey is a key of its own")
        << "malformed.reg" << kEverestKey + "\\Child" << true << QStringList{"InChild"};
    QTest::addRow("key without values") << "empty-key.reg" << kEverestKey << true << QStringList{};
    QTest::addRow("no header line") << "no-header.reg" << kEverestKey << false << QStringList{};
    QTest::addRow("empty file") << "empty.reg" << kEverestKey << false << QStringList{};
}

void HiveFileTest::listsKeyValues() {
    QFETCH(QString, fixture);
    QFETCH(QString, keyPath);
    QFETCH(bool, keyExists);
    QFETCH(QStringList, names);

    const std::vector<HiveKey> keys = ParseFixture(fixture);
    const HiveKey* key = FindHiveKey(keys, keyPath.toStdString());
    QCOMPARE(key != nullptr, keyExists);
    QStringList foundNames;
    if (key != nullptr) {
        for (const HiveValue& value : key->values) {
            foundNames << QString::fromStdString(value.name);
        }
    }
    QCOMPARE(foundNames, names);
}

void HiveFileTest::noKeyWithoutReadableFile_data() {
    QTest::addColumn<QString>("path");

    QTest::addRow("missing file") << kHiveData + "absent.reg";
    QTest::addRow("directory") << kHiveData;
    QTest::addRow("no path") << QString();
}

void HiveFileTest::noKeyWithoutReadableFile() {
    QFETCH(QString, path);

    RegistryReader key(std::make_unique<HiveFileRegistry>(path.toStdString()));
    std::vector<std::string> names;
    OpenSensorSource(key, names);

    QVERIFY(!key.IsKeyOpen());
    QVERIFY(names.empty());
}

void HiveFileTest::readsReplacedFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path hive = dir.filePath("HKEY_CURRENT_USER.reg").toStdString();
    QVERIFY(ReplaceHive(hive, "40"));
    RegistryReader key(std::make_unique<HiveFileRegistry>(hive));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    QCOMPARE(names, std::vector<std::string>{"Value.TCPU"});
    const auto line = [&key] {
        return QString::fromStdString(FormatSensorLine(key, "Value.TCPU", true, ' '));
    };
    QCOMPARE(line(), "TCPU      40");

    // Same size and, likely, the same modification time: only the inode tells them apart.
    QVERIFY(ReplaceHive(hive, "41"));
    QCOMPARE(line(), "TCPU      41");
    QVERIFY(ReplaceHive(hive, "100"));
    QCOMPARE(line(), "TCPU     100");

    const ValueQuery sizeBefore = key.QueryValueSize("Value.TCPU");
    QCOMPARE(sizeBefore.status, RegistryStatus::Ok);
    QVERIFY(ReplaceHive(hive, "1000"));
    std::vector<std::uint8_t> buffer(sizeBefore.size);
    // The read that follows a size query sees the file that query saw, whole.
    const ValueQuery read = key.ReadValue("Value.TCPU", buffer);
    QCOMPARE(read.status, RegistryStatus::Ok);
    QCOMPARE(read.size, sizeBefore.size);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data())), QByteArray("100"));
    QCOMPARE(line(), "TCPU    1000");

    std::filesystem::remove(hive);
    QCOMPARE(key.QueryValueSize("Value.TCPU").status, RegistryStatus::NotFound);
    QCOMPARE(line(), "TCPU        ");

    QVERIFY(ReplaceHive(hive, "42"));
    QCOMPARE(line(), "TCPU      42");
}

void HiveFileTest::defaultPath_data() {
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("path");

    QTest::addRow("XDG_CONFIG_HOME set") << QByteArray("/tmp/config") << QByteArray("/home/ann")
                                         << "/tmp/config/corvatine/HKEY_CURRENT_USER.reg";
    QTest::addRow("XDG_CONFIG_HOME empty") << QByteArray("") << QByteArray("/home/ann")
                                           << "/home/ann/.config/corvatine/HKEY_CURRENT_USER.reg";
    QTest::addRow("XDG_CONFIG_HOME unset") << QByteArray() << QByteArray("/home/ann")
                                           << "/home/ann/.config/corvatine/HKEY_CURRENT_USER.reg";
    QTest::addRow("neither set") << QByteArray() << QByteArray() << QString();
}

void HiveFileTest::defaultPath() {
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, path);

    savedConfigHome_.Set(configHome);
    savedHome_.Set(home);

    QCOMPARE(QString::fromStdString(DefaultHivePath().string()), path);
}

void HiveFileTest::currentUserRegistryReadsDefaultHive() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path configHome = dir.path().toStdString();
    std::filesystem::create_directory(configHome / "corvatine");
    QVERIFY(ReplaceHive(configHome / "corvatine" / "HKEY_CURRENT_USER.reg", "40"));
    savedConfigHome_.Set(dir.path().toUtf8());

    RegistryReader key(MakeCurrentUserRegistry());
    std::vector<std::string> names;
    OpenSensorSource(key, names);

    QCOMPARE(names, std::vector<std::string>{"Value.TCPU"});
    QCOMPARE(QString::fromStdString(FormatSensorLine(key, "Value.TCPU", false, ' ')),
             "          40");
}

QTEST_GUILESS_MAIN(HiveFileTest)
#include "HiveFileTest.moc"
