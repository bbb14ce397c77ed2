#include <QtTest>
class Placeholder : public QObject { Q_OBJECT private slots: void nothing_yet() { QSKIP("not written yet"); } };
QTEST_GUILESS_MAIN(Placeholder)
#include "test_rename_thread.moc"
