/*
 * Checks that QuotStr turns a two-space string into the empty quoted literal ''.
 */
#include "db/Literals.h"
#include <QtTest>
class tst_literals : public QObject { Q_OBJECT
private slots:
  void quot() { QCOMPARE(trv::QuotStr(QStringLiteral("  ")), QStringLiteral("''")); }
};
QTEST_GUILESS_MAIN(tst_literals)
#include "tst_literals.moc"
