// The number forms of the count grid's cells and of the reports.
#include "base/NumberForm.h"

#include <QtTest>

using namespace trv;

// Checks PlainNum, CalcNum, GroupedInt and ReadNum against tables of inputs and expected results.
class tst_numberform : public QObject {
    Q_OBJECT
private slots:
    void plain_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("zero") << 0.0 << "0";
        // Negative zero must print with no sign.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("negative fraction") << -0.25 << "-0.25";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("zero after the point") << 12.05 << "12.05";
        QTest::newRow("thousandth") << 0.007 << "0.007";
        QTest::newRow("negative under one") << -0.5 << "-0.5";
        // The double sum is not exactly 0.3, yet it must print as "0.3". Together with the
        // fifteen-digit row, this expects about fifteen significant digits and no more.
        QTest::newRow("sum of tenths") << (0.1 + 0.2) << "0.3";
        // The plain form never groups digits, unlike CalcNum.
        QTest::newRow("no grouping") << 1234567.0 << "1234567";
        QTest::newRow("fifteen digits") << 123456789.123456 << "123456789.123456";
        QTest::newRow("small") << 0.00012 << "0.00012";
        // Large values print in full, never in exponent form.
        QTest::newRow("large") << 1e15 << "1000000000000000";
    }
    void plain()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(PlainNum(value), text);
    }

    // CalcNum rounds to three decimals, drops trailing zeros and groups the whole part with
    // commas.
    void calc_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A value that is whole on entry stays ungrouped, while a fraction that rounds up to a
        // whole is grouped: 999.9999 gives "1,000".
        QTest::newRow("whole stays plain") << 1234.0 << "1234";
        QTest::newRow("negative whole") << -1234.0 << "-1234";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("grouped") << 1000.25 << "1,000.25";
        QTest::newRow("grouped, zero after the point") << 123456.005 << "123,456.005";
        QTest::newRow("under a thousand") << 100.5 << "100.5";
        QTest::newRow("three decimals") << 1.2345 << "1.235";
        // Halves at the third decimal round away from zero. 1.0005 has no exact double, yet it
        // must still round up to "1.001".
        QTest::newRow("half away from zero") << 0.0005 << "0.001";
        QTest::newRow("negative half away") << -2.0005 << "-2.001";
        QTest::newRow("binary tenths") << 1.0005 << "1.001";
        QTest::newRow("rounds to whole") << 2.9996 << "3";
        QTest::newRow("rounds across thousand") << 999.9999 << "1,000";
        QTest::newRow("million") << -1234567.125 << "-1,234,567.125";
        // A tiny negative that rounds to zero must lose its sign.
        QTest::newRow("tiny rounds to zero") << -0.0001 << "0";
    }
    void calc()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CalcNum(value), text);
    }

    // GroupedInt rounds to a whole number, halves away from zero, and groups with commas: 2.5
    // gives "3" and -2.5 gives "-3".
    void grouped_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("thousands") << 1234567.0 << "1,234,567";
        QTest::newRow("half up") << 2.5 << "3";
        QTest::newRow("half away negative") << -2.5 << "-3";
        QTest::newRow("below half") << 1499.49 << "1,499";
    }
    void grouped()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(GroupedInt(value), text);
    }

    // ReadNum reads the leading number, skipping leading blanks and commas inside the number. Text
    // with no leading number gives 0. For example, "1.2.3" reads as 1.2, "5kg" as 5 and "-" as 0.
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("plain") << "12.5" << 12.5;
        QTest::newRow("grouped") << "1,000.25" << 1000.25;
        QTest::newRow("remark as level") << "1,000" << 1000.0;
        QTest::newRow("two points") << "1.2.3" << 1.2;
        QTest::newRow("trailing text") << "5kg" << 5.0;
        QTest::newRow("negative") << "-3" << -3.0;
        QTest::newRow("leading blank") << "  7" << 7.0;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("sign only") << "-" << 0.0;
        // A number that appears later in the text is not found.
        QTest::newRow("chinese") << "請補貨(5)" << 0.0;
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(ReadNum(text), value);
    }
};

QTEST_GUILESS_MAIN(tst_numberform)
#include "tst_numberform.moc"
