/*
 * Checks the built-in table of provinces and their cities, which is ready as soon as a TProCity is
 * constructed. The table is a list of 34 provinces, each owning a list of cities, and every
 * entry's text is the id of its object. Province ids start at 1 while list positions start at 0,
 * so the tests keep converting between the two. The tests cover the totals, the numbering, the
 * edges of each province, some literal names, lookups that miss, and additions at a wrong
 * position.
 */
#include "numbers/AreaCity.h"

#include <QTest>

// Each test builds its own table, so the cities that addCityOutOfRange() adds cannot disturb the
// totals checked elsewhere.
class TestAreaCity final : public QObject {
    Q_OBJECT

private slots:
    void counts();
    void idsContiguous();
    void provinces_data();
    void provinces();
    void literals_data();
    void literals();
    void lookupById();
    void addCityOutOfRange();
};

void TestAreaCity::counts() {
    const TProCity table;
    QCOMPARE(table.SLPro.Count(), 34);
    qsizetype cities = 0;
    // Cities are counted through their provinces, because each province holds its own list.
    for (const auto& entry : table.SLPro)
        cities += entry.Object->CityList.Count();
    QCOMPARE(cities, 345);
}

void TestAreaCity::idsContiguous() {
    // Entry texts must be the ids, provinces 1..34 and cities 1..345 in one running sequence.
    const TProCity table;
    // The city counter is not reset between provinces: province 3 ends with city 13, and province
    // 4 goes on with 14.
    int expectedProvince = 1;
    int expectedCity = 1;
    for (const auto& entry : table.SLPro) {
        QCOMPARE(entry.Text, QString::number(expectedProvince));
        // The id is stored twice, as the entry's text and inside the object, and both must agree
        // because lookups go by the text.
        QCOMPARE(entry.Object->PID, entry.Text);
        QVERIFY(!entry.Object->CityList.IsEmpty());
        for (const auto& city : entry.Object->CityList) {
            QCOMPARE(city.Text, QString::number(expectedCity));
            QCOMPARE(city.Object->CID, city.Text);
            QVERIFY(!city.Object->CityName.isEmpty());
            ++expectedCity;
        }
        ++expectedProvince;
    }
    // Both counters end one past the last id, so 35 and 346 mean that 34 provinces and 345 cities
    // were visited.
    QCOMPARE(expectedProvince, 35);
    QCOMPARE(expectedCity, 346);
}

// Each row gives a province, its first and last city ids, both inclusive, and the names of those
// two cities. The ranges join without a gap: every row starts one above the end of the row before
// it, from 1 up to 345.
void TestAreaCity::provinces_data() {
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("firstCity");
    QTest::addColumn<int>("lastCity");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");

    // A municipality is a province with one city of the same name, so its first and last city are
    // the same.
    QTest::newRow("1") << 1 << QStringLiteral("北京市") << 1 << 1 << QStringLiteral("北京市")
                       << QStringLiteral("北京市");
    QTest::newRow("2") << 2 << QStringLiteral("天津市") << 2 << 2 << QStringLiteral("天津市")
                       << QStringLiteral("天津市");
    QTest::newRow("3") << 3 << QStringLiteral("河北省") << 3 << 13 << QStringLiteral("石家庄市")
                       << QStringLiteral("衡水市");
    QTest::newRow("4") << 4 << QStringLiteral("山西省") << 14 << 24 << QStringLiteral("太原市")
                       << QStringLiteral("吕梁市");
    QTest::newRow("5") << 5 << QStringLiteral("内蒙古自治区") << 25 << 36 << QStringLiteral("呼和浩特市")
                       << QStringLiteral("阿拉善盟");
    QTest::newRow("6") << 6 << QStringLiteral("辽宁省") << 37 << 50 << QStringLiteral("沈阳市")
                       << QStringLiteral("葫芦岛市");
    // Some names, such as 延边 here, have no 市 ending. The comparison is exact, so adding one to the
    // table would fail the row.
    QTest::newRow("7") << 7 << QStringLiteral("吉林省") << 51 << 59 << QStringLiteral("长春市")
                       << QStringLiteral("延边");
    QTest::newRow("8") << 8 << QStringLiteral("黑龙江省") << 60 << 72 << QStringLiteral("哈尔滨市")
                       << QStringLiteral("大兴安岭");
    QTest::newRow("9") << 9 << QStringLiteral("上海市") << 73 << 73 << QStringLiteral("上海市")
                       << QStringLiteral("上海市");
    QTest::newRow("10") << 10 << QStringLiteral("江苏省") << 74 << 86 << QStringLiteral("南京市")
                        << QStringLiteral("宿迁市");
    QTest::newRow("11") << 11 << QStringLiteral("浙江省") << 87 << 97 << QStringLiteral("杭州市")
                        << QStringLiteral("丽水市");
    QTest::newRow("12") << 12 << QStringLiteral("安徽省") << 98 << 114 << QStringLiteral("合肥市")
                        << QStringLiteral("宣城市");
    QTest::newRow("13") << 13 << QStringLiteral("福建省") << 115 << 123 << QStringLiteral("福州市")
                        << QStringLiteral("宁德市");
    QTest::newRow("14") << 14 << QStringLiteral("江西省") << 124 << 134 << QStringLiteral("南昌市")
                        << QStringLiteral("上饶市");
    QTest::newRow("15") << 15 << QStringLiteral("山东省") << 135 << 151 << QStringLiteral("济南市")
                        << QStringLiteral("荷泽市");
    QTest::newRow("16") << 16 << QStringLiteral("河南省") << 152 << 168 << QStringLiteral("郑州市")
                        << QStringLiteral("驻马店市");
    QTest::newRow("17") << 17 << QStringLiteral("湖北省") << 169 << 182 << QStringLiteral("武汉市")
                        << QStringLiteral("神农架");
    QTest::newRow("18") << 18 << QStringLiteral("湖南省") << 183 << 196 << QStringLiteral("长沙市")
                        << QStringLiteral("湘西");
    QTest::newRow("19") << 19 << QStringLiteral("广东省") << 197 << 217 << QStringLiteral("广州市")
                        << QStringLiteral("云浮市");
    QTest::newRow("20") << 20 << QStringLiteral("广西壮族自治区") << 218 << 231 << QStringLiteral("南宁市")
                        << QStringLiteral("崇左市");
    QTest::newRow("21") << 21 << QStringLiteral("海南省") << 232 << 233 << QStringLiteral("海口市")
                        << QStringLiteral("三亚市");
    QTest::newRow("22") << 22 << QStringLiteral("重庆市") << 234 << 234 << QStringLiteral("重庆市")
                        << QStringLiteral("重庆市");
    QTest::newRow("23") << 23 << QStringLiteral("四川省") << 235 << 255 << QStringLiteral("成都市")
                        << QStringLiteral("凉山");
    QTest::newRow("24") << 24 << QStringLiteral("贵州省") << 256 << 264 << QStringLiteral("贵阳市")
                        << QStringLiteral("黔南布");
    QTest::newRow("25") << 25 << QStringLiteral("云南省") << 265 << 280 << QStringLiteral("昆明市")
                        << QStringLiteral("迪庆");
    QTest::newRow("26") << 26 << QStringLiteral("西藏自治区") << 281 << 287 << QStringLiteral("拉萨市")
                        << QStringLiteral("林芝");
    QTest::newRow("27") << 27 << QStringLiteral("陕西省") << 288 << 297 << QStringLiteral("西安市")
                        << QStringLiteral("商洛市");
    QTest::newRow("28") << 28 << QStringLiteral("甘肃省") << 298 << 311 << QStringLiteral("兰州市")
                        << QStringLiteral("甘南");
    QTest::newRow("29") << 29 << QStringLiteral("青海省") << 312 << 319 << QStringLiteral("西宁市")
                        << QStringLiteral("海西");
    QTest::newRow("30") << 30 << QStringLiteral("宁夏回族自治区") << 320 << 324 << QStringLiteral("银川市")
                        << QStringLiteral("中卫市");
    QTest::newRow("31") << 31 << QStringLiteral("新疆维吾尔自治区") << 325 << 342 << QStringLiteral("乌鲁木齐市")
                        << QStringLiteral("五家渠市");
    // In the last three rows the city has a shorter name than its province: 香港特别行政区 holds the
    // single city 香港.
    QTest::newRow("32") << 32 << QStringLiteral("香港特别行政区") << 343 << 343 << QStringLiteral("香港")
                        << QStringLiteral("香港");
    QTest::newRow("33") << 33 << QStringLiteral("澳门特别行政区") << 344 << 344 << QStringLiteral("澳门")
                        << QStringLiteral("澳门");
    QTest::newRow("34") << 34 << QStringLiteral("台湾省") << 345 << 345 << QStringLiteral("台湾")
                        << QStringLiteral("台湾");
}

void TestAreaCity::provinces() {
    QFETCH(int, pid);
    QFETCH(QString, name);
    QFETCH(int, firstCity);
    QFETCH(int, lastCity);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    const TProCity table;
    // Object() takes a position, not an id, so province 19 is read at position 18.
    const TProInfo* province = table.SLPro.Object(pid - 1);
    QVERIFY(province);
    QCOMPARE(province->PID, QString::number(pid));
    QCOMPARE(province->ProName, name);
    const auto& cities = province->CityList;
    // Both ends belong to the range: province 3 runs from 3 to 13 and so has 13 - 3 + 1 = 11
    // cities. Every row expects at least one city, so once this passes, the first and last
    // positions read below exist.
    QCOMPARE(cities.Count(), lastCity - firstCity + 1);
    QCOMPARE(cities.Object(0)->CID, QString::number(firstCity));
    QCOMPARE(cities.Object(0)->CityName, firstName);
    QCOMPARE(cities.Object(cities.Count() - 1)->CID, QString::number(lastCity));
    QCOMPARE(cities.Object(cities.Count() - 1)->CityName, lastName);
}

void TestAreaCity::literals_data() {
    // Old or unusual spellings the server's table uses; they must stay as they are.
    QTest::addColumn<QString>("cid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("province");

    // Each id lies within its province's range in provinces_data(): 110, for example, falls
    // between 98 and 114, the range of 安徽省.
    QTest::newRow("110") << QStringLiteral("110") << QStringLiteral("巢湖市") << QStringLiteral("安徽省");
    QTest::newRow("151") << QStringLiteral("151") << QStringLiteral("荷泽市") << QStringLiteral("山东省");
    QTest::newRow("173") << QStringLiteral("173") << QStringLiteral("襄樊市") << QStringLiteral("湖北省");
    QTest::newRow("199") << QStringLiteral("199") << QStringLiteral("深圳市") << QStringLiteral("广东省");
    QTest::newRow("264") << QStringLiteral("264") << QStringLiteral("黔南布") << QStringLiteral("贵州省");
    QTest::newRow("271") << QStringLiteral("271") << QStringLiteral("思茅市") << QStringLiteral("云南省");
    QTest::newRow("343") << QStringLiteral("343") << QStringLiteral("香港") << QStringLiteral("香港特别行政区");
    QTest::newRow("344") << QStringLiteral("344") << QStringLiteral("澳门") << QStringLiteral("澳门特别行政区");
    QTest::newRow("345") << QStringLiteral("345") << QStringLiteral("台湾") << QStringLiteral("台湾省");
}

void TestAreaCity::literals() {
    QFETCH(QString, cid);
    QFETCH(QString, name);
    QFETCH(QString, province);
    const TProCity table;
    // FindCity() searches the whole table by city id and does not say which province the city
    // belongs to, so the owner is looked for separately below.
    const TCityInfo* city = table.FindCity(cid);
    QVERIFY(city);
    QCOMPARE(city->CityName, name);
    const TProInfo* owner = nullptr;
    // The owner is the province whose list returns the very same object, compared by address.
    // Provinces without the id do not match, because city is known not to be null here. The owner
    // pointer is borrowed and stays valid as long as the table does.
    for (const auto& entry : table.SLPro)
        if (entry.Object->CityList.Find(cid) == city)
            owner = entry.Object.get();
    QVERIFY(owner);
    QCOMPARE(owner->ProName, province);
}

// Lookups that miss report it through their result: IndexOf() gives -1, while Find(), Object() and
// FindCity() give a null pointer. Callers have to test for that before using the result.
void TestAreaCity::lookupById() {
    const TProCity table;
    // Id "19" sits at position 18, and "35" is the first id past the end.
    QCOMPARE(table.SLPro.IndexOf(QStringLiteral("19")), 18);
    QCOMPARE(table.SLPro.Find(QStringLiteral("19"))->ProName, QStringLiteral("广东省"));
    QCOMPARE(table.SLPro.IndexOf(QStringLiteral("35")), -1);
    QCOMPARE(table.SLPro.Find(QStringLiteral("0")), nullptr);
    // Valid positions are 0 to 33, so -1 and 34 are the nearest wrong ones on either side.
    QCOMPARE(table.SLPro.Object(-1), nullptr);
    QCOMPARE(table.SLPro.Object(34), nullptr);
    QCOMPARE(table.FindCity(QStringLiteral("346")), nullptr);
    // An empty id matches no city.
    QCOMPARE(table.FindCity(QString()), nullptr);
}

// The first argument of AddCity() is the province's position, not its id, so 34 is already one too
// far although a province with id 34 exists. A call with a position outside the list is ignored.
void TestAreaCity::addCityOutOfRange() {
    TProCity table;
    table.AddCity(34, QStringLiteral("346"), QStringLiteral("外"));
    table.AddCity(1000, QStringLiteral("347"), QStringLiteral("外"));
    table.AddCity(-1, QStringLiteral("348"), QStringLiteral("外"));
    QCOMPARE(table.FindCity(QStringLiteral("346")), nullptr);
    QCOMPARE(table.FindCity(QStringLiteral("347")), nullptr);
    QCOMPARE(table.FindCity(QStringLiteral("348")), nullptr);
    // The lookups above show that the three new ids are absent; the total shows that no list grew
    // or shrank in any other way.
    qsizetype cities = 0;
    for (const auto& entry : table.SLPro)
        cities += entry.Object->CityList.Count();
    QCOMPARE(cities, 345);

    // The last index is still in range: the city joins the last province.
    table.AddCity(33, QStringLiteral("346"), QStringLiteral("外"));
    // The last province has one built-in city, 345, so the added one comes second, at position 1.
    // Its entry text is the id that was passed in.
    QCOMPARE(table.SLPro.Object(33)->CityList.Count(), 2);
    QCOMPARE(table.SLPro.Object(33)->CityList.Text(1), QStringLiteral("346"));
}

QTEST_GUILESS_MAIN(TestAreaCity)
#include "TestAreaCity.moc"
