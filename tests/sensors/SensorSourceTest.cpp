#include "FakeRegistry.h"
#include "sensors/SensorFeed.h"

#include <QtTest>

using namespace corvatine;
using corvatine::testing::FakeRegistry;
using corvatine::testing::FakeRegistryState;

Q_DECLARE_METATYPE(corvatine::RegistryAccess)

namespace {

const std::string kEverestKey = "Software\\Lavalys\\EVEREST\\SensorValues";

QStringList ToQt(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list << QString::fromStdString(name);
    }
    return list;
}

} // namespace

class SensorSourceTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithWidestGrantedAccess_data();
    void opensWithWidestGrantedAccess();
    void listsNamesInRegistryOrder();
    void missingKeyEmptiesNames();
    void readerClosesItsKey();
};

void SensorSourceTest::opensWithWidestGrantedAccess_data() {
    QTest::addColumn<QList<RegistryAccess>>("granted");
    QTest::addColumn<QList<RegistryAccess>>("tried");
    QTest::addColumn<bool>("opened");

    const auto full = RegistryAccess::FullRead;
    const auto enumerate = RegistryAccess::QueryAndEnumerate;
    const auto query = RegistryAccess::QueryValues;
    QTest::addRow("full read access") << QList{full, enumerate, query} << QList{full} << true;
    QTest::addRow("query and enumerate")
        << QList{enumerate, query} << QList{full, enumerate} << true;
    QTest::addRow("query values only") << QList{query} << QList{full, enumerate, query} << true;
    QTest::addRow("no access") << QList<RegistryAccess>{} << QList{full, enumerate, query} << false;
}

void SensorSourceTest::opensWithWidestGrantedAccess() {
    QFETCH(QList<RegistryAccess>, granted);
    QFETCH(QList<RegistryAccess>, tried);
    QFETCH(bool, opened);

    auto state = std::make_shared<FakeRegistryState>();
    state->grantedAccess = {granted.begin(), granted.end()};
    state->values = {{"Value.TCPU", RegistryType::String, std::string("40", 3)}};
    RegistryReader key(std::make_unique<FakeRegistry>(state));
    std::vector<std::string> names;

    OpenSensorSource(key, names);

    QList<RegistryAccess> triedAccess;
    for (const auto& [path, access] : state->openAttempts) {
        QCOMPARE(QString::fromStdString(path), QString::fromStdString(kEverestKey));
        triedAccess << access;
    }
    QCOMPARE(triedAccess, tried);
    QCOMPARE(key.IsKeyOpen(), opened);
    QCOMPARE(ToQt(names), opened ? QStringList{"Value.TCPU"} : QStringList{});
}

void SensorSourceTest::listsNamesInRegistryOrder() {
    auto state = std::make_shared<FakeRegistryState>();
    state->values = {{"Value.TCPU", RegistryType::String, "40"},
                     {"", RegistryType::String, "default"},
                     {"Label.TCPU", RegistryType::String, "CPU"},
                     {"Value.FCPU", RegistryType::Dword, "1234"}};
    RegistryReader key(std::make_unique<FakeRegistry>(state));
    std::vector<std::string> names{"stale"};

    OpenSensorSource(key, names);

    QCOMPARE(ToQt(names), (QStringList{"Value.TCPU", "", "Label.TCPU", "Value.FCPU"}));
}

void SensorSourceTest::missingKeyEmptiesNames() {
    auto state = std::make_shared<FakeRegistryState>();
    state->keyPath = "Software\\Lavalys\\EVEREST";
    state->values = {{"Value.TCPU", RegistryType::String, std::string("40", 3)}};
    RegistryReader key(std::make_unique<FakeRegistry>(state));
    std::vector<std::string> names{"stale"};

    OpenSensorSource(key, names);

    QVERIFY(names.empty());
    // Without a key nothing reaches the registry, so the value reads as empty.
    QCOMPARE(QString::fromStdString(FormatSensorLine(key, "Value.TCPU", true, ' ')),
             "TCPU        ");
    QCOMPARE(state->backendQueries, 0);
}

void SensorSourceTest::readerClosesItsKey() {
    auto state = std::make_shared<FakeRegistryState>();
    {
        RegistryReader key(std::make_unique<FakeRegistry>(state));
        QVERIFY(key.OpenKeyReadOnly(kEverestKey));
        QVERIFY(key.OpenKeyReadOnly(kEverestKey));
        QCOMPARE(state->closeCount, 1);
        QVERIFY(state->keyOpen);
    }
    QCOMPARE(state->closeCount, 2);
    QVERIFY(!state->keyOpen);
}

QTEST_GUILESS_MAIN(SensorSourceTest)
#include "SensorSourceTest.moc"
