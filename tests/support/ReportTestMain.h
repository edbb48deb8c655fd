#pragma once

#include <QApplication>
#include <QtTest>

// Like QTEST_MAIN, but with the program's font aliases in force before the
// first font is looked up, so Chinese report fonts resolve as they do in
// the program.
#define TRV_REPORT_TEST_MAIN(TestClass)                                   \
    int main(int argc, char *argv[])                                       \
    {                                                                      \
        qputenv("FONTCONFIG_FILE", TRV518_FONTS_CONF);                     \
        QApplication app(argc, argv);                                      \
        TestClass tc;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                         \
        return QTest::qExec(&tc, argc, argv);                              \
    }
