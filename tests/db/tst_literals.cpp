// SQL literals and the date forms shown to the user.
#include "config/Globals.h"
#include "db/Dialect.h"
#include "db/Literals.h"

#include <QtTest>

using namespace trv;

// Data-driven tests of the SQL literal builders and the date conversions between stored text and
// what the user sees or types; all of them read the globals gCalendar, gDateSep and gDateQuot.
class tst_literals : public QObject {
    Q_OBJECT
private slots:
    // Restores the western form, the slash separator and the apostrophe quote before each test,
    // since quotDate, dbDateDisp and dbDateSave change these globals and would otherwise leave
    // them for the next test.
    void init()
    {
        gCalendar = QStringLiteral("YYYY/MM/DD");
        gDateSep = QStringLiteral("/");
        gDateQuot = QStringLiteral("'");
    }

    // QuotStr trims blanks at both ends, doubles every apostrophe and wraps the result in
    // apostrophes. Blank, empty and null all give the empty literal, and numbers are turned into
    // text and quoted the same way.
    void quotStr_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QVariant(QStringLiteral("abc")) << QStringLiteral("'abc'");
        QTest::newRow("blanks only") << QVariant(QStringLiteral("   ")) << QStringLiteral("''");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("''");
        QTest::newRow("null") << QVariant() << QStringLiteral("''");
        QTest::newRow("apostrophe") << QVariant(QStringLiteral("O'Neil")) << QStringLiteral("'O''Neil'");
        // Trimming comes first: "ab' " becomes "ab'", the apostrophe is doubled to "ab''", and
        // wrapping gives 'ab'''.
        QTest::newRow("quote at end, trailing blank")
            << QVariant(QStringLiteral("ab' ")) << QStringLiteral("'ab'''");
        QTest::newRow("blanks around") << QVariant(QStringLiteral("  x y  ")) << QStringLiteral("'x y'");
        QTest::newRow("chinese") << QVariant(QStringLiteral("奶茶'粉")) << QStringLiteral("'奶茶''粉'");
        // Doubling the apostrophe keeps the whole input inside one literal, so the text after it
        // stays string content.
        QTest::newRow("hostile") << QVariant(QStringLiteral("x'); DROP TABLE MATRPT; --"))
                                 << QStringLiteral("'x''); DROP TABLE MATRPT; --'");
        QTest::newRow("number") << QVariant(12.5) << QStringLiteral("'12.5'");
        QTest::newRow("integer") << QVariant(7) << QStringLiteral("'7'");
    }
    void quotStr()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        QCOMPARE(QuotStr(value), literal);
    }

    // The quot column becomes gDateQuot and chooses the shape: an apostrophe or # wraps the value,
    // TO_DATE builds a call with a format mask. Each date gains a 00:00:00 time and two-digit
    // parts; anything that is not a real date, including numbers and eight digits without
    // separators, gives the bare word NULL.
    void quotDate_data()
    {
        QTest::addColumn<QString>("quot");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("empty") << "'" << QVariant(QString()) << "NULL";
        QTest::newRow("not a date") << "'" << QVariant(QStringLiteral("20240501")) << "NULL";
        QTest::newRow("number") << "'" << QVariant(20240501) << "NULL";
        QTest::newRow("stored form") << "'" << QVariant(QStringLiteral("2024/05/01")) << "'2024/05/01 00:00:00'";
        QTest::newRow("access") << "#" << QVariant(QStringLiteral("2024/05/01")) << "#2024/05/01 00:00:00#";
        QTest::newRow("oracle") << "TO_DATE" << QVariant(QStringLiteral("2024/05/01 13:45:10"))
                                << "TO_DATE('2024/05/01 13:45:10','YYYY/MM/DD HH24:MI:SS')";
        QTest::newRow("one-digit parts") << "'" << QVariant(QStringLiteral("2024/5/1")) << "'2024/05/01 00:00:00'";
        // QDate and QDateTime values are accepted as well as text; 29 February 2024 exists, while
        // 2023/02/29 in the last row gives NULL.
        QTest::newRow("date value") << "'" << QVariant(QDate(2024, 2, 29)) << "'2024/02/29 00:00:00'";
        QTest::newRow("date-time value") << "'" << QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 5, 9)))
                                         << "'2024/12/31 23:05:09'";
        QTest::newRow("no such day") << "'" << QVariant(QStringLiteral("2023/02/29")) << "NULL";
    }
    void quotDate()
    {
        QFETCH(QString, quot);
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        // Set per row, since the quote decides the literal's shape.
        gDateQuot = quot;
        QCOMPARE(QuotDate(value), literal);
    }

    // IsDate accepts slash or dash separators, one-digit parts and an optional time, and checks
    // that the day exists: 2024 and 2000 are leap years, 1900 and 2023 are not. Month 13, hour 25,
    // eight bare digits, numbers, words and empty are refused.
    void isDate_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("isDate");
        QTest::newRow("stored") << QVariant(QStringLiteral("2024/05/01")) << true;
        QTest::newRow("short parts") << QVariant(QStringLiteral("2024/5/1")) << true;
        QTest::newRow("dashes") << QVariant(QStringLiteral("2024-05-01")) << true;
        QTest::newRow("with time") << QVariant(QStringLiteral("2024/05/01 13:45:10")) << true;
        QTest::newRow("leap day") << QVariant(QStringLiteral("2024/02/29")) << true;
        QTest::newRow("no leap day") << QVariant(QStringLiteral("2023/02/29")) << false;
        QTest::newRow("century not leap") << QVariant(QStringLiteral("1900/02/29")) << false;
        QTest::newRow("400 leap") << QVariant(QStringLiteral("2000/02/29")) << true;
        QTest::newRow("month 13") << QVariant(QStringLiteral("2024/13/01")) << false;
        QTest::newRow("eight digits") << QVariant(QStringLiteral("20240501")) << false;
        QTest::newRow("number") << QVariant(45000.0) << false;
        QTest::newRow("words") << QVariant(QStringLiteral("tomorrow")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("bad time") << QVariant(QStringLiteral("2024/05/01 25:00:00")) << false;
    }
    void isDate()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, isDate);
        QCOMPARE(IsDate(value), isDate);
    }

    // DBDateDisp turns a stored date into the given form. CC forms show the year minus 1911 (2024
    // gives 113, 2010 gives 99) with at least two digits (1915 gives 04); YY keeps the last two
    // digits. gDateSep replaces the separator in the full date form, but "YYYY/MM" keeps its slash
    // and the lower-case pattern keeps its dots. A time is dropped and a day that does not exist
    // shows as empty.
    void dbDateDisp_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default form") << "2024/05/01" << "YYYY/MM/DD" << "/" << "2024/05/01";
        QTest::newRow("separator") << "2024/5/1" << "YYYY/MM/DD" << "-" << "2024-05-01";
        QTest::newRow("roc") << "2024/05/01" << "CC/MM/DD" << "/" << "113/05/01";
        QTest::newRow("roc 100") << "2011/01/01" << "CC/MM/DD" << "/" << "100/01/01";
        QTest::newRow("roc 99") << "2010/12/31" << "CC/MM/DD" << "/" << "99/12/31";
        QTest::newRow("roc two digits") << "1915/03/04" << "CC/MM/DD" << "/" << "04/03/04";
        QTest::newRow("yy") << "2024/05/01" << "YY/MM/DD" << "/" << "24/05/01";
        QTest::newRow("ccmmdd") << "2024/05/01" << "CCMMDD" << "/" << "1130501";
        QTest::newRow("yymmdd") << "2009/12/03" << "YYMMDD" << "/" << "091203";
        QTest::newRow("month") << "2024/05/01" << "YYYY/MM" << "-" << "2024/05";
        QTest::newRow("time dropped") << "2024/05/01 23:59:59" << "YYYY/MM/DD" << "/" << "2024/05/01";
        QTest::newRow("pattern") << "2024/05/01" << "dd.mm.yyyy" << "/" << "01.05.2024";
        QTest::newRow("not a date") << "2024/02/30" << "YYYY/MM/DD" << "/" << "";
    }
    // Each row is checked twice, once with the form passed in and once through gCalendar, so both
    // ways must give the same text.
    void dbDateDisp()
    {
        QFETCH(QString, value);
        QFETCH(QString, form);
        QFETCH(QString, sep);
        QFETCH(QString, shown);
        gDateSep = sep;
        QCOMPARE(DBDateDisp(value, form), shown);
        gCalendar = form;
        QCOMPARE(DBDateDisp(value), shown);
    }

    // DBDateSave turns text typed in the gCalendar form into the stored form, or empty when it
    // cannot. Western text must be exactly ten characters with two-digit parts; dashes pass
    // through unchanged. CC text adds 1911 to the year (99 gives 2010, 113 gives 2024), accepts
    // dots, and checks the day in the converted year: 12/02/29 is 1923, not a leap year, so empty,
    // while 13/02/29 is 1924. The compact YYMMDD form is not converted.
    void dbDateSave_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("western") << "YYYY/MM/DD" << "2024/05/01" << "2024/05/01";
        QTest::newRow("western dashes kept") << "YYYY/MM/DD" << "2024-05-01" << "2024-05-01";
        QTest::newRow("western short parts") << "YYYY/MM/DD" << "2024/5/1" << "";
        QTest::newRow("western leading blank") << "YYYY/MM/DD" << " 2024/05/01" << "";
        QTest::newRow("western no such day") << "YYYY/MM/DD" << "2023/02/29" << "";
        QTest::newRow("western leap day") << "YYYY/MM/DD" << "2024/02/29" << "2024/02/29";
        QTest::newRow("roc 99") << "CC/MM/DD" << "99/12/31" << "2010/12/31";
        QTest::newRow("roc dots") << "CC/MM/DD" << "99.12.31" << "2010/12/31";
        QTest::newRow("roc three digits") << "CC/MM/DD" << "113/05/01" << "2024/05/01";
        QTest::newRow("roc 100") << "CC/MM/DD" << "100/01/01" << "2011/01/01";
        QTest::newRow("roc three digits no such day") << "CC/MM/DD" << "113/02/30" << "";
        QTest::newRow("roc ten characters") << "CC/MM/DD" << "1130/05/01" << "";
        QTest::newRow("roc no such day") << "CC/MM/DD" << "12/02/29" << "";
        QTest::newRow("roc leap day") << "CC/MM/DD" << "13/02/29" << "1924/02/29";
        QTest::newRow("yy") << "YY/MM/DD" << "24/05/01" << "2024/05/01";
        QTest::newRow("yy no such day") << "YY/MM/DD" << "24/02/30" << "";
        QTest::newRow("yymmdd gives nothing") << "YYMMDD" << "240501" << "";
    }
    void dbDateSave()
    {
        QFETCH(QString, calendar);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        gCalendar = calendar;
        QCOMPARE(DBDateSave(typed), stored);
    }
};

QTEST_GUILESS_MAIN(tst_literals)
#include "tst_literals.moc"
