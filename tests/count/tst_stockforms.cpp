// The number forms on the count's hot paths: values that are whole
// thousandths, and cells that a commit takes as written, against the
// general rules.
#include "config/Globals.h"
#include "db/Dialect.h"
#include "gridmodel/FlexGridModel.h"
#include "base/NumberForm.h"
#include "count/StockCommit.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace trv;

namespace {

// m thousandths as a decimal text worked out with whole numbers.
QString Decimal(qint64 m, bool grouped)
{
    // The sign is split off so the whole part and the three-digit fraction below both come from
    // the magnitude.
    const bool negative = m < 0;
    const qint64 a = negative ? -m : m;
    QString whole = QString::number(a / 1000);
    if (grouped) {
        // Commas go in every three digits counted from the right, so 1234567 becomes 1,234,567.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u',');
    }
    // Padding keeps place value: m = 1050 gives 50, padded to 050 and chopped to 05, so the text
    // is 1.05; a whole thousand leaves no fraction and no point.
    QString frac = QString::number(a % 1000).rightJustified(3, u'0');
    while (frac.endsWith(u'0'))
        frac.chop(1);
    return (negative && a ? QStringLiteral("-") : QString()) + whole + (frac.isEmpty() ? QString() : u'.' + frac);
}

// A record with only BBQty set is turned into insert values, and the sixth ", "-separated item is
// taken as the quantity's literal.
QString BBQtyLiteral(const QString &cell)
{
    CountRecord r;
    r.BBQty = cell;
    return MatRptInsertValues(r).section(QStringLiteral(", "), 5, 5);
}

} // namespace

class tst_stockforms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        gDateQuot = QStringLiteral("'");
        gDBNow = QStringLiteral("now()");
    }

    // A fixed seed makes every run draw the same 60000 values.
    void thousandths()
    {
        QRandomGenerator rng(518);
        for (int i = 0; i < 60000; ++i) {
            // Cycling 1 to 15 digits keeps each value within 15 significant digits, which a double
            // carries through decimal text and back exactly.
            const int digits = 1 + i % 15;
            qint64 m = qint64(rng.generateDouble() * std::pow(10.0, digits));
            // Odd draws are negated, so both signs meet every digit count.
            if (i % 2)
                m = -m;
            const double v = double(m) / 1000.0;
            const QString plain = Decimal(m, false);
            QCOMPARE(PlainNum(v), plain);
            QCOMPARE(ReadNum(plain), v);
            // The grouped form is only compared when the fraction is not zero.
            if (m % 1000)
                QCOMPARE(CalcNum(v), Decimal(m, true));
            QCOMPARE(BBQtyLiteral(plain), plain);
        }
    }

    void cellsTakenAsWritten_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "12.5" << "12.5";
        QTest::newRow("empty") << "" << "0";
        QTest::newRow("negative zero") << "-0" << "0";
        QTest::newRow("zero with a point") << "0.0" << "0";
        QTest::newRow("trailing zero") << "1.50" << "1.5";
        QTest::newRow("point last") << "5." << "5";
        QTest::newRow("point first") << ".5" << "0.5";
        QTest::newRow("leading zero") << "007" << "7";
        QTest::newRow("grouped") << "1,000.25" << "1000.25";
        QTest::newRow("blanks") << " 12 " << "12";
        QTest::newRow("fifteen digits") << "123456789012345" << "123456789012345";
        // Only 15 significant digits survive, so the sixteenth comes back as a zero.
        QTest::newRow("sixteen digits") << "1234567890123456" << "1234567890123460";
        QTest::newRow("small") << "0.00000000000001" << "0.00000000000001";
        // Reading stops at the letter, so the exponent is dropped rather than applied.
        QTest::newRow("exponent is text") << "1e5" << "1";
        QTest::newRow("letters") << "abc" << "0";
        QTest::newRow("two points") << "1.2.3" << "1.2";
    }

    void cellsTakenAsWritten()
    {
        QFETCH(QString, cell);
        QFETCH(QString, literal);
        QCOMPARE(BBQtyLiteral(cell), literal);
        // The commit's literal must match what the general read-then-format path gives for the
        // same cell.
        QCOMPARE(literal, PlainNum(ReadNum(cell)));
    }

    // A reloaded count shows its opening date in display form; in the ROC
    // form the record must still carry the real date.
    void reloadedOpeningDate_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("stored");
        QTest::newRow("western") << "YYYY/MM/DD" << "2024/04/01" << "2024/04/01";
        // ROC year 113 plus 1911 is 2024.
        QTest::newRow("roc") << "CC/MM/DD" << "113/04/01" << "2024/04/01";
        QTest::newRow("not a date") << "CC/MM/DD" << "abc" << "abc";
    }
    void reloadedOpeningDate()
    {
        QFETCH(QString, calendar);
        QFETCH(QString, cell);
        QFETCH(QString, stored);
        const QString before = gCalendar;
        gCalendar = calendar;
        // One header row and one data row holding the opening date in column 0 and a name in
        // column 2.
        FlexGridModel g;
        g.setCols(13);
        g.setRows(2);
        g.setFixedRows(1);
        g.setTextMatrix(1, 0, cell);
        g.setTextMatrix(1, 2, QStringLiteral("紅茶葉"));
        const auto records = CountRecords(g, QStringLiteral("2024/04/30"));
        // The calendar is restored before the checks, because a failing QCOMPARE returns from the
        // slot and would leave the global changed for later tests.
        gCalendar = before;
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records.front().BBDate, stored);
    }

    void randomValues()
    {
        // Any double's plain form is taken as written and reads back to it.
        QRandomGenerator rng(950);
        for (int i = 0; i < 30000; ++i) {
            // The exponent runs from -6 to 11, so magnitudes range from millionths up to about
            // 5e10.
            const double v = (rng.generateDouble() - 0.5) * std::pow(10.0, i % 18 - 6);
            const QString plain = PlainNum(v);
            QCOMPARE(BBQtyLiteral(plain), plain);
            QCOMPARE(PlainNum(ReadNum(plain)), plain);
        }
    }
};

QTEST_GUILESS_MAIN(tst_stockforms)
#include "tst_stockforms.moc"
