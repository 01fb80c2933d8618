#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "TestFiles.h"
#include "settings/ProfileFile.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace corvatine;
using namespace corvatine::testing;
using namespace std::string_view_literals;

namespace {

// The default passed to every read, so that "absent" and "empty" differ.
constexpr std::string_view kAbsent = "<absent>";

#ifdef _WIN32
constexpr std::string_view kNewFileLineEnding = "\r\n";
#else
constexpr std::string_view kNewFileLineEnding = "\n";
#endif

QByteArray Repeated(std::string_view unit, int count) { return Bytes(unit).repeated(count); }

// The text of the SettingsError that `write` throws; empty when it throws none.
template <typename Write> QString RefusalOf(Write write) {
    try {
        write();
    } catch (const SettingsError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString ExpectedRefusal(const std::filesystem::path& file) {
    return "Unable to write to " + QString::fromStdU16String(file.u16string());
}

enum class Unusable { Missing, MissingDirectory, Directory, Empty, Garbage, NulBytes, Unreadable };
enum class Refusal {
    ReadOnlyFile,
    ReadOnlyDirectory,
    MissingDirectory,
    DirectoryUnderProc,
    Directory
};

} // namespace

Q_DECLARE_METATYPE(Unusable)
Q_DECLARE_METATYPE(Refusal)

class ProfileFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reads_data();
    void reads();
    void readGivesDefaultForUnusableFile_data();
    void readGivesDefaultForUnusableFile();

    void writes_data();
    void writes();
    void writeCreatesMissingFile();
    void writeKeepsPermissionBits();
    void writeThroughLinkUpdatesItsTarget();
    void writeRefused_data();
    void writeRefused();
    void interruptedWriteKeepsOldFile();
    void writeRejectsWhatBreaksTheFormat_data();
    void writeRejectsWhatBreaksTheFormat();

private:
    std::unique_ptr<QTemporaryDir> directory_;
    std::filesystem::path directoryPath_;
    std::filesystem::path iniFile_;
};

void ProfileFileTest::init() {
    directory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(directory_->isValid());
    directoryPath_ = ToPath(directory_->path());
    iniFile_ = directoryPath_ / "settings.ini";
}

void ProfileFileTest::cleanup() {
    // A test may leave its directory or file read-only; removal needs them writable.
    std::error_code ignored;
    std::filesystem::permissions(directoryPath_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::permissions(iniFile_, std::filesystem::perms::owner_all, ignored);
    directory_.reset();
}

void ProfileFileTest::reads_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray absent = Bytes(kAbsent);
    const QByteArray graph = "[GRAPH]\n";

    QTest::newRow("plain value") << graph + "mode=0\n"
                                 << QByteArray("GRAPH") << QByteArray("mode") << QByteArray("0");
    QTest::newRow("names match without case")
        << QByteArray("[graph]\nMoDe=0\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0");
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ GRAPH ]  \n \t mode \t=  0 \t \n") << QByteArray("GRAPH")
        << QByteArray("mode") << QByteArray("0");
    QTest::newRow("text after the closing bracket")
        << QByteArray("[GRAPH] main part\nmode=0\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0");
    QTest::newRow("key of its own section, not an earlier one")
        << QByteArray("[FONT]\nmode=1\n[GRAPH]\nmode=0\n") << QByteArray("GRAPH")
        << QByteArray("mode") << QByteArray("0");
    QTest::newRow("key of a later section is absent")
        << QByteArray("[GRAPH]\nlogo1=a\n[FONT]\nmode=1\n") << QByteArray("GRAPH")
        << QByteArray("mode") << absent;
    QTest::newRow("line before any section belongs to none")
        << QByteArray("mode=0\n[GRAPH]\n") << QByteArray("GRAPH") << QByteArray("mode") << absent;
    QTest::newRow("missing section")
        << QByteArray("[FONT]\nmode=0\n") << QByteArray("GRAPH") << QByteArray("mode") << absent;
    QTest::newRow("header without closing bracket is no header")
        << QByteArray("[GRAPH\nmode=0\n") << QByteArray("GRAPH") << QByteArray("mode") << absent;
    QTest::newRow("line without equals sign is no key")
        << QByteArray("[FONT]\nstyle\n") << QByteArray("FONT") << QByteArray("style") << absent;
    QTest::newRow("commented-out key is another key")
        << graph + ";mode=0\n"
        << QByteArray("GRAPH") << QByteArray("mode") << absent;
    QTest::newRow("first of repeated keys")
        << graph + "mode=1\nmode=2\n"
        << QByteArray("GRAPH") << QByteArray("mode") << QByteArray("1");
    QTest::newRow("first of repeated sections")
        << graph + "mode=1\n" + graph + "mode=2\nlogo1=a\n"
        << QByteArray("GRAPH") << QByteArray("mode") << QByteArray("1");
    QTest::newRow("key only in a repeated section is absent")
        << graph + "mode=1\n" + graph + "logo1=a\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << absent;

    QTest::newRow("present but empty") << QByteArray("[FONT]\nstyle=\n") << QByteArray("FONT")
                                       << QByteArray("style") << QByteArray("");
    QTest::newRow("only blanks") << QByteArray("[FONT]\nstyle= \t \n") << QByteArray("FONT")
                                 << QByteArray("style") << QByteArray("");
    QTest::newRow("empty quotes") << QByteArray("[FONT]\nstyle=\"\"\n") << QByteArray("FONT")
                                  << QByteArray("style") << QByteArray("");
    QTest::newRow("double quotes stripped, inner blanks kept")
        << graph + "logo1=\" my back.jpg \"\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray(" my back.jpg ");
    QTest::newRow("single quotes stripped")
        << graph + "logo1='a.jpg'\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("a.jpg");
    QTest::newRow("blanks trimmed before the quotes")
        << graph + "logo1=  \"a.jpg\"  \n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("a.jpg");
    QTest::newRow("one pair of quotes only")
        << graph + "logo1=\"\"a\"\"\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("\"a\"");
    QTest::newRow("unmatched quotes kept")
        << graph + "logo1=\"a'\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("\"a'");
    QTest::newRow("lone quote kept")
        << graph + "logo1=\"\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("\"");
    QTest::newRow("later equals signs belong to the value")
        << graph + "logo1=a=b\n"
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("a=b");
    QTest::newRow("UTF-8 value") << graph + "logo1=\xC3\xA9t\xC3\xA9.jpg\n"
                                 << QByteArray("GRAPH") << QByteArray("logo1")
                                 << QByteArray("\xC3\xA9t\xC3\xA9.jpg");

    QTest::newRow("CRLF line endings")
        << QByteArray("[GRAPH]\r\nlogo1=a.jpg\r\nmode=0\r\n") << QByteArray("GRAPH")
        << QByteArray("logo1") << QByteArray("a.jpg");
    QTest::newRow("no newline at the end")
        << graph + "mode=0" << QByteArray("GRAPH") << QByteArray("mode") << QByteArray("0");
    QTest::newRow("UTF-8 byte order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[GRAPH]\nmode=0\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0");
    QTest::newRow("NUL bytes and garbage on other lines")
        << Bytes("\x01\0\xFF\x7F\n[GRAPH]\0\nmode=0\n\0\0"sv) << QByteArray("GRAPH")
        << QByteArray("mode") << QByteArray("0");
    QTest::newRow("very long line elsewhere")
        << Repeated("x", 1 << 20) + "\n" + graph + "mode=0\n"
        << QByteArray("GRAPH") << QByteArray("mode") << QByteArray("0");

    QTest::newRow("2047 characters kept whole")
        << graph + "logo1=" + Repeated("a", 2047) << QByteArray("GRAPH") << QByteArray("logo1")
        << Repeated("a", 2047);
    QTest::newRow("cut to 2047 characters")
        << graph + "logo1=" + Repeated("a", 2048) << QByteArray("GRAPH") << QByteArray("logo1")
        << Repeated("a", 2047);
    QTest::newRow("cut counts characters, not bytes")
        << graph + "logo1=" + Repeated("\xC3\xA9", 2048) << QByteArray("GRAPH")
        << QByteArray("logo1") << Repeated("\xC3\xA9", 2047);
    QTest::newRow("cut never splits a character")
        << graph + "logo1=" + Repeated("a", 2046) + Repeated("\xE2\x82\xAC", 2)
        << QByteArray("GRAPH") << QByteArray("logo1")
        << Repeated("a", 2046) + Bytes("\xE2\x82\xAC");
    QTest::newRow("stray continuation bytes count one each")
        << graph + "logo1=" + Repeated("\x80", 2048) << QByteArray("GRAPH") << QByteArray("logo1")
        << Repeated("\x80", 2047);
    QTest::newRow("quotes stripped before the cut")
        << graph + "logo1=\"" + Repeated("a", 2047) + "\"" << QByteArray("GRAPH")
        << QByteArray("logo1") << Repeated("a", 2047);
}

void ProfileFileTest::reads() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    WriteBytes(iniFile_, content);
    const auto value =
        ReadProfileString(iniFile_, section.toStdString(), key.toStdString(), kAbsent);
    QCOMPARE(QByteArray::fromStdString(value), expected);
}

void ProfileFileTest::readGivesDefaultForUnusableFile_data() {
    QTest::addColumn<Unusable>("kind");
    QTest::newRow("missing file") << Unusable::Missing;
    QTest::newRow("missing directory") << Unusable::MissingDirectory;
    QTest::newRow("directory") << Unusable::Directory;
    QTest::newRow("empty file") << Unusable::Empty;
    QTest::newRow("binary garbage") << Unusable::Garbage;
    QTest::newRow("only NUL bytes") << Unusable::NulBytes;
    QTest::newRow("unreadable file") << Unusable::Unreadable;
}

void ProfileFileTest::readGivesDefaultForUnusableFile() {
    QFETCH(Unusable, kind);
    std::filesystem::path file = iniFile_;
    switch (kind) {
    case Unusable::Missing:
        break;
    case Unusable::MissingDirectory:
        file = directoryPath_ / "missing" / "settings.ini";
        break;
    case Unusable::Directory:
        std::filesystem::create_directory(file);
        break;
    case Unusable::Empty:
        WriteBytes(file, {});
        break;
    case Unusable::Garbage:
        WriteBytes(file, BinaryGarbage(64 * 1024));
        break;
    case Unusable::NulBytes:
        WriteBytes(file, QByteArray(4096, '\0'));
        break;
    case Unusable::Unreadable:
#ifdef _WIN32
        QSKIP("Windows has no unreadable mode bits");
#else
        if (geteuid() == 0)
            QSKIP("root reads files without read permission");
        WriteBytes(file, "[GRAPH]\nmode=0\n");
        std::filesystem::permissions(file, std::filesystem::perms::none);
#endif
        break;
    }
    QCOMPARE(ReadProfileString(file, "GRAPH", "mode", kAbsent), std::string(kAbsent));
}

void ProfileFileTest::writes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("existing key rewritten in place")
        << QByteArray("[GRAPH]\nlogo1=a.jpg\nmode=1\nXPosition=5\n") << QByteArray("GRAPH")
        << QByteArray("mode") << QByteArray("0")
        << QByteArray("[GRAPH]\nlogo1=a.jpg\nmode=0\nXPosition=5\n");
    QTest::newRow("rewrite keeps the file's spelling, drops blanks around equals")
        << QByteArray("[graph]\n  MODE = 1 \n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0") << QByteArray("[graph]\nMODE=0\n");
    QTest::newRow("only the key of the named section changes")
        << QByteArray("loose line\n[Other]\nmode=7\n[GRAPH]\nmode=1\n[Next]\nmode=9\n")
        << QByteArray("GRAPH") << QByteArray("mode") << QByteArray("0")
        << QByteArray("loose line\n[Other]\nmode=7\n[GRAPH]\nmode=0\n[Next]\nmode=9\n");
    QTest::newRow("first of repeated keys rewritten")
        << QByteArray("[GRAPH]\nmode=1\nmode=2\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0") << QByteArray("[GRAPH]\nmode=0\nmode=2\n");
    QTest::newRow("value written as given")
        << QByteArray("[GRAPH]\nlogo1=a.jpg\n") << QByteArray("GRAPH") << QByteArray("logo1")
        << QByteArray(" \"b.jpg\" ") << QByteArray("[GRAPH]\nlogo1= \"b.jpg\" \n");
    QTest::newRow("empty value leaves nothing after equals")
        << QByteArray("[FONT]\nstyle=fsBold\n") << QByteArray("FONT") << QByteArray("style")
        << QByteArray("") << QByteArray("[FONT]\nstyle=\n");

    QTest::newRow("new key after the section's last non-blank line")
        << QByteArray("[GRAPH]\nlogo1=a\n; note\n\n[FONT]\nfont=x\n") << QByteArray("GRAPH")
        << QByteArray("mode") << QByteArray("1")
        << QByteArray("[GRAPH]\nlogo1=a\n; note\nmode=1\n\n[FONT]\nfont=x\n");
    QTest::newRow("new key in an empty section follows its header")
        << QByteArray("[GRAPH]\n\n[FONT]\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("1") << QByteArray("[GRAPH]\nmode=1\n\n[FONT]\n");
    QTest::newRow("new key in the last section, before trailing blank lines")
        << QByteArray("[GRAPH]\nlogo1=a\n\n\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("1") << QByteArray("[GRAPH]\nlogo1=a\nmode=1\n\n\n");
    QTest::newRow("commented-out key is not rewritten")
        << QByteArray("[GRAPH]\n;mode=0\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("1") << QByteArray("[GRAPH]\n;mode=0\nmode=1\n");

    QTest::newRow("new section at the end, after a blank line")
        << QByteArray("[GRAPH]\nmode=1\n") << QByteArray("FONT") << QByteArray("font")
        << QByteArray("Arial") << QByteArray("[GRAPH]\nmode=1\n\n[FONT]\nfont=Arial\n");
    QTest::newRow("new section after a trailing blank line adds none")
        << QByteArray("[GRAPH]\nmode=1\n\n") << QByteArray("FONT") << QByteArray("font")
        << QByteArray("Arial") << QByteArray("[GRAPH]\nmode=1\n\n[FONT]\nfont=Arial\n");
    QTest::newRow("new section in an empty file")
        << QByteArray("") << QByteArray("FONT") << QByteArray("font") << QByteArray("Arial")
        << QByteArray("[FONT]\nfont=Arial\n").replace("\n", Bytes(kNewFileLineEnding));

    QTest::newRow("CRLF file stays CRLF")
        << QByteArray("[GRAPH]\r\nlogo1=a\r\n\r\n[FONT]\r\nfont=x\r\n") << QByteArray("GRAPH")
        << QByteArray("mode") << QByteArray("1")
        << QByteArray("[GRAPH]\r\nlogo1=a\r\nmode=1\r\n\r\n[FONT]\r\nfont=x\r\n");
    QTest::newRow("CRLF file gets a CRLF section")
        << QByteArray("[GRAPH]\r\nmode=1\r\n") << QByteArray("FONT") << QByteArray("font")
        << QByteArray("Arial") << QByteArray("[GRAPH]\r\nmode=1\r\n\r\n[FONT]\r\nfont=Arial\r\n");
    QTest::newRow("rewritten line keeps its own ending in a mixed file")
        << QByteArray("[GRAPH]\r\nmode=1\nlogo1=a\r\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0") << QByteArray("[GRAPH]\r\nmode=0\nlogo1=a\r\n");
    QTest::newRow("new line takes the ending most lines have")
        << QByteArray("[A]\r\nk=1\r\nj=2\n[B]\r\n") << QByteArray("A") << QByteArray("x")
        << QByteArray("3") << QByteArray("[A]\r\nk=1\r\nj=2\nx=3\r\n[B]\r\n");

    QTest::newRow("no trailing newline: rewrite keeps it so")
        << QByteArray("[GRAPH]\nmode=1") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0") << QByteArray("[GRAPH]\nmode=0");
    QTest::newRow("no trailing newline: new key ends the last line first")
        << QByteArray("[GRAPH]\nmode=1") << QByteArray("GRAPH") << QByteArray("logo1")
        << QByteArray("a") << QByteArray("[GRAPH]\nmode=1\nlogo1=a\n");
    QTest::newRow("no trailing newline: new section ends the last line first")
        << QByteArray("[GRAPH]\r\nmode=1") << QByteArray("FONT") << QByteArray("font")
        << QByteArray("Arial") << QByteArray("[GRAPH]\r\nmode=1\r\n\r\n[FONT]\r\nfont=Arial\r\n");

    QTest::newRow("UTF-8 byte order mark kept")
        << QByteArray("\xEF\xBB\xBF[GRAPH]\nmode=1\n") << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0") << QByteArray("\xEF\xBB\xBF[GRAPH]\nmode=0\n");
    QTest::newRow("bytes that are no text kept")
        << Bytes("\x01\0\xFF\n[GRAPH]\nmode=1\n\0"sv) << QByteArray("GRAPH") << QByteArray("mode")
        << QByteArray("0") << Bytes("\x01\0\xFF\n[GRAPH]\nmode=0\n\0"sv);
}

void ProfileFileTest::writes() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    WriteBytes(iniFile_, before);
    StoreProfileString(iniFile_, section.toStdString(), key.toStdString(), value.toStdString());
    QCOMPARE(ReadBytes(iniFile_), after);
    QCOMPARE(EntryNames(directoryPath_), std::vector<std::string>{"settings.ini"});
}

void ProfileFileTest::writeCreatesMissingFile() {
#ifndef _WIN32
    const mode_t savedMask = umask(022);
#endif
    StoreProfileString(iniFile_, "GRAPH", "mode", "1");
#ifndef _WIN32
    umask(savedMask);
#endif
    QCOMPARE(ReadBytes(iniFile_),
             QByteArray("[GRAPH]\nmode=1\n").replace("\n", Bytes(kNewFileLineEnding)));
#ifndef _WIN32
    // Like any new file: 0666 less the umask.
    struct stat status {};
    QCOMPARE(stat(iniFile_.c_str(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t{0644});
#endif
}

void ProfileFileTest::writeKeepsPermissionBits() {
#ifdef _WIN32
    QSKIP("POSIX permission bits");
#else
    WriteBytes(iniFile_, "[GRAPH]\nmode=1\n");
    QCOMPARE(chmod(iniFile_.c_str(), 0640), 0);
    struct stat before {};
    QCOMPARE(stat(iniFile_.c_str(), &before), 0);

    StoreProfileString(iniFile_, "GRAPH", "mode", "0");

    struct stat after {};
    QCOMPARE(stat(iniFile_.c_str(), &after), 0);
    QVERIFY2(after.st_ino != before.st_ino, "the file was rewritten in place, not replaced");
    QCOMPARE(after.st_mode & 0777, mode_t{0640});
    QCOMPARE(ReadBytes(iniFile_), QByteArray("[GRAPH]\nmode=0\n"));
#endif
}

void ProfileFileTest::writeThroughLinkUpdatesItsTarget() {
    const auto target = directoryPath_ / "kept-elsewhere.ini";
    WriteBytes(target, "[GRAPH]\nmode=1\n");
    std::error_code error;
    std::filesystem::create_symlink(target.filename(), iniFile_, error);
    if (error)
        QSKIP("this system cannot create symbolic links here");

    StoreProfileString(iniFile_, "GRAPH", "mode", "0");

    QVERIFY(std::filesystem::is_symlink(iniFile_));
    QCOMPARE(ReadBytes(target), QByteArray("[GRAPH]\nmode=0\n"));
}

void ProfileFileTest::writeRefused_data() {
    QTest::addColumn<Refusal>("refusal");
    QTest::newRow("read-only file") << Refusal::ReadOnlyFile;
    QTest::newRow("read-only directory") << Refusal::ReadOnlyDirectory;
    QTest::newRow("missing directory") << Refusal::MissingDirectory;
    QTest::newRow("directory under /proc") << Refusal::DirectoryUnderProc;
    QTest::newRow("path names a directory") << Refusal::Directory;
}

void ProfileFileTest::writeRefused() {
    QFETCH(Refusal, refusal);
    const QByteArray content = "[GRAPH]\nmode=1\n";
    std::filesystem::path file = iniFile_;
    switch (refusal) {
    case Refusal::ReadOnlyFile:
        // As Windows' read-only attribute, no write bit refuses even root.
        WriteBytes(file, content);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        break;
    case Refusal::ReadOnlyDirectory:
#ifdef _WIN32
        QSKIP("Windows directories have no read-only mode bits");
#else
        if (geteuid() == 0)
            QSKIP("root may create files in a read-only directory");
        WriteBytes(file, content);
        QCOMPARE(chmod(directoryPath_.c_str(), 0555), 0);
#endif
        break;
    case Refusal::MissingDirectory:
        file = directoryPath_ / "missing" / "settings.ini";
        break;
    case Refusal::DirectoryUnderProc:
#ifdef _WIN32
        QSKIP("no /proc on Windows");
#else
        if (!std::filesystem::is_directory("/proc/self"))
            QSKIP("no /proc file system here");
        file = "/proc/self/settings.ini";
#endif
        break;
    case Refusal::Directory:
        std::filesystem::create_directory(file);
        break;
    }
    // Where a temporary file would have been left behind.
    const auto watched =
        std::filesystem::is_directory(file.parent_path()) ? file.parent_path() : directoryPath_;
    const auto namesBefore = EntryNames(watched);

    const QString message = RefusalOf([&] { StoreProfileString(file, "GRAPH", "mode", "0"); });

    QCOMPARE(message, ExpectedRefusal(file));
    QCOMPARE(EntryNames(watched), namesBefore);
    if (std::filesystem::is_regular_file(file))
        QCOMPARE(ReadBytes(file), content);
}

void ProfileFileTest::interruptedWriteKeepsOldFile() {
#ifdef _WIN32
    QSKIP("file size limits are a POSIX facility");
#else
    const QByteArray content = "[GRAPH]\nlogo1=a.jpg\n";
    WriteBytes(iniFile_, content);
    const std::string longValue(4096, 'b');
    QString message;
    {
        // The new file cannot grow past the old one's size, as on a full disk.
        const FileSizeLimit limit(static_cast<rlim_t>(content.size()));
        message = RefusalOf([&] { StoreProfileString(iniFile_, "GRAPH", "logo1", longValue); });
    }
    QCOMPARE(message, ExpectedRefusal(iniFile_));
    QCOMPARE(ReadBytes(iniFile_), content);
    QCOMPARE(EntryNames(directoryPath_), std::vector<std::string>{"settings.ini"});

    // Without the limit the same write succeeds: the limit alone made it fail.
    StoreProfileString(iniFile_, "GRAPH", "logo1", longValue);
    QCOMPARE(ReadProfileString(iniFile_, "GRAPH", "logo1", kAbsent), std::string(2047, 'b'));
#endif
}

void ProfileFileTest::writeRejectsWhatBreaksTheFormat_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("closing bracket in section")
        << QByteArray("GR]APH") << QByteArray("mode") << QByteArray("1");
    QTest::newRow("line break in section")
        << QByteArray("GR\nAPH") << QByteArray("mode") << QByteArray("1");
    QTest::newRow("equals sign in key")
        << QByteArray("GRAPH") << QByteArray("mo=de") << QByteArray("1");
    QTest::newRow("carriage return in key")
        << QByteArray("GRAPH") << QByteArray("mo\rde") << QByteArray("1");
    QTest::newRow("empty key") << QByteArray("GRAPH") << QByteArray("") << QByteArray("1");
    QTest::newRow("blank key") << QByteArray("GRAPH") << QByteArray("  ") << QByteArray("1");
    QTest::newRow("key that reads as a header")
        << QByteArray("GRAPH") << QByteArray(" [FONT]") << QByteArray("1");
    QTest::newRow("line break in value")
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("a\n[FONT]");
    QTest::newRow("carriage return in value")
        << QByteArray("GRAPH") << QByteArray("logo1") << QByteArray("a\r");
}

void ProfileFileTest::writeRejectsWhatBreaksTheFormat() {
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const QByteArray content = "[GRAPH]\nlogo1=a.jpg\n";
    WriteBytes(iniFile_, content);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             StoreProfileString(iniFile_, section.toStdString(), key.toStdString(),
                                                value.toStdString()));
    QCOMPARE(ReadBytes(iniFile_), content);
}

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "ProfileFileTest.moc"
