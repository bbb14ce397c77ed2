// Where diagnostic lines go besides standard output: the sinks of the window's log, and the
// per-document capture of the worker.
#include "base/diagnostics.h"
#include "tests/support/stdout_capture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtTest>

class TestDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void capture_collects_its_own_thread_only();
    void captures_nest();
    void sinks_get_every_thread_until_removed();
};

void TestDiagnostics::capture_collects_its_own_thread_only()
{
    StdoutCapture out;
    DiagnosticCapture capture;
    write_diagnostic_line(QStringLiteral("读取TXT文件失败: 权限不够"));
    // The wait below ends this thread before the comparisons, which also fixes the order of the
    // two lines on standard output.
    QThread* other = QThread::create([] { write_diagnostic_line(QStringLiteral("另一个线程")); });
    other->start();
    QVERIFY(other->wait(5000));
    delete other;
    QCOMPARE(capture.lines(), QStringList({QStringLiteral("读取TXT文件失败: 权限不够")}));
    // Standard output still gets every line.
    QCOMPARE(out.lines(), QStringList({QStringLiteral("读取TXT文件失败: 权限不够"), QStringLiteral("另一个线程")}));
}

void TestDiagnostics::captures_nest()
{
    StdoutCapture out;
    DiagnosticCapture outer;
    write_diagnostic_line(QStringLiteral("一"));
    {
        DiagnosticCapture inner;
        write_diagnostic_line(QStringLiteral("二"));
        // A line goes to the innermost live capture of its thread. The outer one misses this line
        // and takes over again when the inner one leaves its scope, which is why it ends with the
        // first and third lines.
        QCOMPARE(inner.lines(), QStringList({QStringLiteral("二")}));
    }
    write_diagnostic_line(QStringLiteral("三"));
    QCOMPARE(outer.lines(), QStringList({QStringLiteral("一"), QStringLiteral("三")}));
}

void TestDiagnostics::sinks_get_every_thread_until_removed()
{
    StdoutCapture out;
    // Guards both lists, since a sink may run on whichever thread writes the line. The comparisons
    // at the end take no lock: the other thread has finished by then.
    QMutex mutex;
    QStringList first;
    QStringList second;
    const int first_id = add_diagnostic_sink([&](const QString& line) {
        QMutexLocker lock(&mutex);
        first << line;
    });
    const int second_id = add_diagnostic_sink([&](const QString& line) {
        QMutexLocker lock(&mutex);
        second << line;
    });
    write_diagnostic_line(QStringLiteral("界面线程"));
    QThread* other = QThread::create([] { write_diagnostic_line(QStringLiteral("工作线程")); });
    other->start();
    QVERIFY(other->wait(5000));
    delete other;

    // The id picks out one sink, so the second one must still receive the next line. Once both are
    // gone a line reaches standard output alone.
    remove_diagnostic_sink(first_id);
    write_diagnostic_line(QStringLiteral("移除之后"));
    remove_diagnostic_sink(second_id);
    write_diagnostic_line(QStringLiteral("都移除之后"));

    QCOMPARE(first, QStringList({QStringLiteral("界面线程"), QStringLiteral("工作线程")}));
    QCOMPARE(second, QStringList({QStringLiteral("界面线程"), QStringLiteral("工作线程"), QStringLiteral("移除之后")}));
    // Two lines were written while both sinks were in place and one after each removal, so
    // standard output holds four, against two in the first list and three in the second.
    QCOMPARE(out.lines().size(), 4);
}

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
