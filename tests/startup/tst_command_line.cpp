// What the command line asks for, before any window: help and version, Qt's own options
// let through, anything else refused by name.

#include "qt/CommandLine.h"

#include <QTest>

using corvatine::CommandLineRequest;
using corvatine::ParseCommandLine;
using Action = CommandLineRequest::Action;

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(std::vector<std::string>)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void qtOptionsGiveThePlatformAndDisplay();
    void exitStatuses();
};

void CommandLineTest::requests_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("textHolds");

    const QString hint = QStringLiteral("Try 'corvatine --help' for more information.");
    QTest::newRow("nothing") << std::vector<std::string>{} << Action::Run << QString();
    QTest::newRow("--help") << std::vector<std::string>{"--help"} << Action::PrintHelp
                            << "Usage: corvatine [OPTION]...";
    QTest::newRow("-h") << std::vector<std::string>{"-h"} << Action::PrintHelp << "--version";
    QTest::newRow("--version") << std::vector<std::string>{"--version"} << Action::PrintVersion
                               << "corvatine 1.2.3\n";
    QTest::newRow("-v") << std::vector<std::string>{"-v"} << Action::PrintVersion
                        << "corvatine 1.2.3\n";
    QTest::newRow("help after a Qt option")
        << std::vector<std::string>{"-style", "fusion", "--help"} << Action::PrintHelp << "--help";
    QTest::newRow("unknown long option") << std::vector<std::string>{"--bogus"} << Action::Refuse
                                         << "corvatine: unrecognized option '--bogus'\n" + hint;
    QTest::newRow("unknown short option")
        << std::vector<std::string>{"-x"} << Action::Refuse << "unrecognized option '-x'";
    QTest::newRow("unknown option before help")
        << std::vector<std::string>{"--bogus", "--help"} << Action::Refuse << "'--bogus'";
    QTest::newRow("a Qt option's value is no option")
        << std::vector<std::string>{"-platform", "--help"} << Action::Run << QString();
    QTest::newRow("Qt option without its value")
        << std::vector<std::string>{"-display"} << Action::Refuse
        << "option '-display' needs a value";
    QTest::newRow("value form Qt does not read")
        << std::vector<std::string>{"--display=:3"} << Action::Refuse
        << "unrecognized option '--display=:3'";
    QTest::newRow("a word") << std::vector<std::string>{"back1.jpg"} << Action::Refuse
                            << "unexpected argument 'back1.jpg'";
    QTest::newRow("a lone dash") << std::vector<std::string>{"-"} << Action::Refuse
                                 << "unexpected argument '-'";
    QTest::newRow("Qt flags and the session manager's restart")
        << std::vector<std::string>{"-reverse", "--sync", "-session", "1234_5"} << Action::Run
        << QString();
}

void CommandLineTest::requests() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(Action, action);
    QFETCH(QString, textHolds);
    const CommandLineRequest request = ParseCommandLine(arguments, "1.2.3");
    QCOMPARE(request.action, action);
    const QString text = QString::fromStdString(request.text);
    QVERIFY2(text.contains(textHolds), qPrintable(text));
    if (action == Action::Run) {
        QVERIFY(text.isEmpty());
    } else {
        QVERIFY(text.endsWith('\n'));
    }
}

void CommandLineTest::qtOptionsGiveThePlatformAndDisplay() {
    const CommandLineRequest request =
        ParseCommandLine({"--platform", "offscreen", "-display", ":7", "-style", "fusion"}, "1");
    QCOMPARE(request.action, Action::Run);
    QCOMPARE(request.platform, std::string("offscreen"));
    QCOMPARE(request.display, std::string(":7"));
    const CommandLineRequest plain = ParseCommandLine({}, "1");
    QVERIFY(plain.platform.empty() && plain.display.empty());
}

void CommandLineTest::exitStatuses() {
    QCOMPARE(corvatine::ExitStatus(Action::PrintHelp), 0);
    QCOMPARE(corvatine::ExitStatus(Action::PrintVersion), 0);
    QCOMPARE(corvatine::ExitStatus(Action::Refuse), 2);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
