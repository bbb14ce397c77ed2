#include "app/document_renamer_app.h"
#include "app/single_instance.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

// A second start hands its documents to the window already running: Explorer's "发送到" and its
// context-menu verb (one process per document) end in one window that lists them all.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void second_start_hands_over_in_process();
    void second_program_queues_in_the_window();
    void many_starts_at_once_give_one_list();

private:
    static int listed(const DocumentRenamerApp& window) { return window.findChild<QListWidget*>()->count(); }

    // A channel of this test's own: other tests start the program too, with the suite's settings.
    QTemporaryDir m_settings;
    const QString m_program = QStringLiteral(CORVANEL_BINARY_DIR "/corvanel");
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_settings.isValid());
    qputenv("CORVANEL_SETTINGS_DIR", QDir::toNativeSeparators(m_settings.path()).toUtf8());
}

void TestSingleInstance::second_start_hands_over_in_process()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString document = write_test_file(dir.filePath(QStringLiteral("报告.txt")), "报告");
    {
        SingleInstance first;
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy received(&first, &SingleInstance::paths_received);

        // From another thread, as from another process: the window's thread answers.
        SingleInstance::Start outcome = SingleInstance::Start::Alone;
        const std::unique_ptr<QThread> other(QThread::create([&] {
            SingleInstance second;
            outcome = second.start({document, QString()});
        }));
        other->start();
        QTRY_VERIFY(other->isFinished());
        QCOMPARE(outcome, SingleInstance::Start::HandedOver);
        QVERIFY(received.count() == 1 || received.wait(5000));
        QCOMPARE(received.first().first().toStringList(), QStringList {document});
    }
    // Once the window has gone, the next start is the window.
    SingleInstance next;
    QCOMPARE(next.start({}), SingleInstance::Start::First);
}

// The program itself, started with a document, a relative path and a folder while a window runs:
// it ends at once and the window lists what it was given.
void TestSingleInstance::second_program_queues_in_the_window()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = write_test_file(dir.filePath(QStringLiteral("一.txt")), "一");
    write_test_file(dir.filePath(QStringLiteral("二.txt")), "二");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("文件夹")));
    write_test_file(dir.filePath(QStringLiteral("文件夹/三.txt")), "三");

    DocumentRenamerApp window;
    SingleInstance instance;
    QCOMPARE(instance.start({}), SingleInstance::Start::First);
    connect(&instance, &SingleInstance::paths_received, &window, [&window](const QStringList& paths) {
        queue_in_window(window, paths);
    });
    QCOMPARE(listed(window), 0);

    QProcess second;
    second.setWorkingDirectory(dir.path());
    second.start(m_program,
                 {QStringLiteral("-platform"),
                  QStringLiteral("offscreen"),
                  first,
                  QStringLiteral("二.txt"),
                  dir.filePath(QStringLiteral("文件夹"))});
    // The window's thread must run for the hand-over to be answered.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE(listed(window), 3);
}

// 200 documents through a verb Explorer starts once per document, here as 8 starts of 25 at once.
void TestSingleInstance::many_starts_at_once_give_one_list()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DocumentRenamerApp window;
    SingleInstance instance;
    QCOMPARE(instance.start({}), SingleInstance::Start::First);
    connect(&instance, &SingleInstance::paths_received, &window, [&window](const QStringList& paths) {
        queue_in_window(window, paths);
    });

    std::vector<std::unique_ptr<QProcess>> starts;
    for (int start = 0; start < 8; ++start) {
        QStringList arguments {QStringLiteral("-platform"), QStringLiteral("offscreen")};
        for (int i = 0; i < 25; ++i) {
            const QString name = QStringLiteral("文档%1-%2.txt").arg(start).arg(i);
            arguments << write_test_file(dir.filePath(name), "标题");
        }
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->start(m_program, arguments);
    }
    for (const auto& start : starts) {
        QTRY_VERIFY_WITH_TIMEOUT(start->state() == QProcess::NotRunning, 120000);
        QCOMPARE(start->exitCode(), 0);
    }
    QTRY_COMPARE(listed(window), 200);
}

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
