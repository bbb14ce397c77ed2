#include "app/document_queue.h"
#include "base/diagnostics.h"
#include "base/path_rules.h"
#include "base/regular_file.h"
#include "reader/pdf/pdf_reader_services.h"
#include "tests/support/test_files.h"
#include "tests/support/worker_records.h"
#include "worker/batch_preview.h"
#include "worker/file_ops.h"
#include "worker/rename_thread.h"
#include "worker/undo_journal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <thread>

#include <windows.h>

namespace {

std::wstring wide(const QString& path)
{
    return path.toStdWString();
}

// The 8.3 name Windows gives a long name, as a person reaches it through an old program.
QString short_form(const QString& path)
{
    const std::wstring name = wide(QDir::toNativeSeparators(path));
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(name.c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? QString::fromWCharArray(buffer, int(length)) : QString();
}

// The ways one folder is written: by Qt's choosers, by Explorer, typed, pasted.
QString spelled(const QString& folder, const QString& how)
{
    const QString native = QDir::toNativeSeparators(folder);
    if (how == QLatin1String("chooser"))
        return QDir::fromNativeSeparators(folder);
    if (how == QLatin1String("native"))
        return native;
    if (how == QLatin1String("trailing separator"))
        return native + QLatin1Char('\\');
    if (how == QLatin1String("upper case"))
        return native.toUpper();
    if (how == QLatin1String("lower case"))
        return native.toLower();
    if (how == QLatin1String("mixed separators")) {
        QString mixed = native;
        const int last = mixed.lastIndexOf(QLatin1Char('\\'));
        return mixed.replace(last, 1, QLatin1Char('/'));
    }
    if (how == QLatin1String("short name"))
        return short_form(folder);
    if (how == QLatin1String("extended length"))
        return path_rules::long_path_form(folder);
    return {};
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds `path` open as another program does, with `sharing`, for `hold_ms`, from another thread.
class Hold
{
public:
    Hold(const QString& path, DWORD sharing, int hold_ms)
        : m_handle(CreateFileW(wide(QDir::toNativeSeparators(path)).c_str(),
                               GENERIC_READ | GENERIC_WRITE,
                               sharing,
                               nullptr,
                               OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL,
                               nullptr))
        , m_release([this, hold_ms] {
            Sleep(DWORD(hold_ms));
            CloseHandle(m_handle);
        })
    {
    }
    ~Hold() { m_release.join(); }
    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
    std::thread m_release;
};

} // namespace

// Win32 calls made directly take paths in the extended-length form.
class TestWindowsPaths : public QObject
{
    Q_OBJECT

private slots:
    void long_path_form_data();
    void long_path_form();
    void same_path_data();
    void same_path();
    void document_in_place_under_either_separator();
    void copies_a_document_named_like_a_device();
    void one_folder_however_written_data();
    void one_folder_however_written();
    void one_document_listed_once_data();
    void one_document_listed_once();
    void renamed_to_its_own_name_in_other_case();
    void waits_out_a_hold_data();
    void waits_out_a_hold();
    void online_only_attributes_are_not_read();
    void no_word_of_a_pdf_module_never_shipped();
};

void TestWindowsPaths::long_path_form_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive") << QStringLiteral("C:/data/a.txt") << QStringLiteral("\\\\?\\C:\\data\\a.txt");
    // The "." is dropped and "x/.." cancels out, leaving C:\data\a.txt. The result must hold no
    // dots, because Windows does not resolve them in a path that starts with \\?\.
    QTest::newRow("dots cleaned") << QStringLiteral("C:/data/./x/../a.txt") << QStringLiteral("\\\\?\\C:\\data\\a.txt");
    QTest::newRow("backslashes") << QStringLiteral("C:\\data\\报告.txt") << QStringLiteral("\\\\?\\C:\\data\\报告.txt");
    // A path without a drive takes that of the process's current directory: run from D:/build,
    // left(2) is "D:" and the expected form is \\?\D:\data\a.txt.
    QTest::newRow("rooted on the current drive")
        << QStringLiteral("/data/a.txt")
        << QStringLiteral("\\\\?\\") + QDir::currentPath().left(2) + QStringLiteral("\\data\\a.txt");
    QTest::newRow("share") << QStringLiteral("//server/share/a.txt")
                           << QStringLiteral("\\\\?\\UNC\\server\\share\\a.txt");
    // The conversion must leave its own result alone, so that a path can pass through it twice
    // without gaining a second prefix.
    QTest::newRow("already long") << QStringLiteral("\\\\?\\C:\\data\\a.txt")
                                  << QStringLiteral("\\\\?\\C:\\data\\a.txt");
}

void TestWindowsPaths::long_path_form()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path_rules::long_path_form(path), expected);
}

void TestWindowsPaths::same_path_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("identical") << QStringLiteral("C:/d/a.txt") << QStringLiteral("C:/d/a.txt") << true;
    QTest::newRow("other separators") << QStringLiteral("C:/d/a.txt") << QStringLiteral("C:\\d\\a.txt") << true;
    QTest::newRow("profile then /Documents")
        << QStringLiteral("C:\\Users\\u/Documents") << QStringLiteral("C:/Users/u/Documents") << true;
    // Separator direction is the one difference these rows forgive. A doubled separator, another
    // letter case or a trailing separator makes the paths differ, even where Windows would open
    // the same file.
    QTest::newRow("doubled separator") << QStringLiteral("C:/d//a.txt") << QStringLiteral("C:/d/a.txt") << false;
    QTest::newRow("letter case") << QStringLiteral("C:/D/a.txt") << QStringLiteral("C:/d/a.txt") << false;
    QTest::newRow("trailing separator") << QStringLiteral("C:/d/") << QStringLiteral("C:/d") << false;
}

void TestWindowsPaths::same_path()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(path_rules::same_path(a, b), same);
}

// Qt's choosers give "C:/dir/a.txt"; the default output directory is written with backslashes.
// A document already in that directory is renamed in place (or left as it is), never copied.
void TestWindowsPaths::document_in_place_under_either_separator()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = QDir::toNativeSeparators(dir.path());
    const QString named = write_test_file(dir.filePath(QStringLiteral("标题.txt")), "标题");
    const QString other = write_test_file(dir.filePath(QStringLiteral("x.txt")), "新名");

    RenameThread worker({named, other}, out);
    const QList<RenameResult> records = records_of_run(worker);

    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).status, rename_status::SKIPPED);
    QCOMPARE(records.at(0).reason, QStringLiteral("文件名已相同"));
    QCOMPARE(records.at(1).status, rename_status::SUCCESS);
    QCOMPARE(records.at(1).new_name, QStringLiteral("新名.txt"));
    // The full listing shows that x.txt is gone and that no extra copy was added. 新 (U+65B0) sorts
    // before 标 (U+6807), hence the expected order.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("新名.txt"), QStringLiteral("标题.txt")}));
}

// A document named like a device ("con.txt", made through the extended-length form, as files
// from other systems arrive): Qt's own permission lookup by name reaches the device and answered
// no permissions at all, so its copy failed at its last step.
void TestWindowsPaths::copies_a_document_named_like_a_device()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("con.txt"));
    const std::wstring raw = path_rules::long_path_form(source).toStdWString();
    // Without the prefix, Win32 can take con.txt for the console. The share mode of 0 keeps others
    // from opening the file while this handle is open, so it must be closed before the worker
    // runs.
    HANDLE file = CreateFileW(raw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    const QByteArray bytes = QStringLiteral("标题\n").toUtf8();
    DWORD written = 0;
    QVERIFY(WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);

    RenameThread worker({source}, dir.filePath(QStringLiteral("out")));
    const QList<RenameResult> records = records_of_run(worker);
    // Deleted ahead of the checks, since a failing QCOMPARE returns from the test at once and
    // would leave the file behind.
    DeleteFileW(raw.c_str()); // QTemporaryDir cannot remove a device name
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.at(0).success, qPrintable(records.at(0).reason));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
             QStringList {QStringLiteral("标题.txt")});
}

void TestWindowsPaths::one_folder_however_written_data()
{
    QTest::addColumn<QString>("document_folder");
    QTest::addColumn<QString>("output");
    QTest::newRow("chooser and native") << "chooser"
                                        << "native";
    QTest::newRow("trailing separator") << "native"
                                        << "trailing separator";
    QTest::newRow("upper case output") << "lower case"
                                       << "upper case";
    QTest::newRow("upper case documents") << "upper case"
                                          << "chooser";
    QTest::newRow("mixed separators") << "mixed separators"
                                      << "native";
    QTest::newRow("short name documents") << "short name"
                                          << "native";
    QTest::newRow("short name output") << "chooser"
                                       << "short name";
    QTest::newRow("extended length output") << "native"
                                            << "extended length";
    QTest::newRow("extended length documents") << "extended length"
                                               << "upper case";
}

// Output "C:\T\CASE" with documents from "c:\t\case\": one folder, so the documents are renamed
// in place (or left as they are); copied, the folder would hold each twice.
void TestWindowsPaths::one_folder_however_written()
{
    QFETCH(QString, document_folder);
    QFETCH(QString, output);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Long enough to have a short name of its own.
    const QString folder = root.filePath(QStringLiteral("Long Folder Name"));
    QVERIFY(QDir().mkpath(folder));
    write_test_file(folder + QStringLiteral("/标题.txt"), "标题");
    write_test_file(folder + QStringLiteral("/x.txt"), "新名");
    const QString from = spelled(folder, document_folder);
    const QString out = spelled(folder, output);
    QVERIFY2(!from.isEmpty() && !out.isEmpty(), "no such spelling on this volume");
    QVERIFY(file_ops::same_directory(from, out));

    RenameThread worker(
        {path_rules::join(from, QStringLiteral("标题.txt")), path_rules::join(from, QStringLiteral("x.txt"))}, out);
    const QList<RenameResult> records = records_of_run(worker);

    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).status, rename_status::SKIPPED);
    QCOMPARE(records.at(0).reason, QStringLiteral("文件名已相同"));
    QVERIFY2(records.at(1).success, qPrintable(records.at(1).reason));
    QCOMPARE(records.at(1).new_name, QStringLiteral("新名.txt"));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("新名.txt"), QStringLiteral("标题.txt")}));
}

void TestWindowsPaths::one_document_listed_once_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("separators") << "chooser"
                                << "native" << true;
    QTest::newRow("letter case") << "native"
                                 << "upper case" << true;
    QTest::newRow("short name") << "chooser"
                                << "short name" << true;
    QTest::newRow("mixed separators") << "lower case"
                                      << "mixed separators" << true;
    QTest::newRow("extended length") << "extended length"
                                     << "chooser" << true;
    QTest::newRow("another document") << "native"
                                      << "another" << false;
}

// The list takes a document once however its path is written: dropped from Explorer, then picked
// in the chooser, then passed on a command line.
void TestWindowsPaths::one_document_listed_once()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("Long Folder Name"));
    QVERIFY(QDir().mkpath(folder));
    write_test_file(folder + QStringLiteral("/报告.txt"), "报告");
    write_test_file(folder + QStringLiteral("/另一份.txt"), "另一份");
    const QString listed = path_rules::join(spelled(folder, first), QStringLiteral("报告.txt"));
    const QString given = second == QLatin1String("another")
        ? path_rules::join(spelled(folder, first), QStringLiteral("另一份.txt"))
        : path_rules::join(spelled(folder, second), QStringLiteral("报告.txt"));
    QVERIFY(listed != given);

    DocumentQueue queue;
    QCOMPARE(queue.add({listed}).added, QStringList {listed});
    const DocumentQueue::Added again = queue.add({given});
    QCOMPARE(again.duplicates, same ? QStringList {given} : QStringList());
    QCOMPARE(queue.size(), same ? 1 : 2);
    // Taken out, the document can be listed again under any of its spellings.
    queue.remove_rows({0});
    if (same)
        QCOMPARE(queue.add({given}).added, QStringList {given});
}

// "Report.txt" whose line is "report", renamed in place: its own name in other letters, so it
// takes those letters (Linux gives "report.txt" too), never "report_1.txt". Undo gives the old
// letters back.
void TestWindowsPaths::renamed_to_its_own_name_in_other_case()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString document = write_test_file(dir.filePath(QStringLiteral("Report.txt")), "report");
    const QString out = QDir::toNativeSeparators(dir.path());

    // The preview predicts it so.
    BatchPreview preview({document}, out, TransferMode::Copy);
    const PlannedStep predicted = preview.next().step;
    QCOMPARE(predicted.action, RenameAction::RenameInPlace);
    QCOMPARE(predicted.record.new_name, QStringLiteral("report.txt"));

    RenameThread worker({document}, out);
    QList<JournalStep> steps;
    connect(
        &worker,
        &RenameThread::journal_step,
        &worker,
        [&](const JournalStep& step) { steps << step; },
        Qt::DirectConnection);
    const QList<RenameResult> records = records_of_run(worker);
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.at(0).success, qPrintable(records.at(0).reason));
    QCOMPARE(records.at(0).new_name, QStringLiteral("report.txt"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("report.txt")});
    QCOMPARE(contents(dir.filePath(QStringLiteral("report.txt"))), QByteArray("report"));

    QCOMPARE(steps.size(), 1);
    const QList<UndoOutcome> undone = undo_steps(steps);
    QCOMPARE(undone.size(), 1);
    QVERIFY2(undone.at(0).undone, qPrintable(undone.at(0).reason));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("Report.txt")});
}

void TestWindowsPaths::waits_out_a_hold_data()
{
    QTest::addColumn<uint>("sharing"); // what the other program lets others do meanwhile
    QTest::addColumn<int>("hold_ms");
    QTest::addColumn<bool>("renamed");
    // An antivirus scan: nothing may even read the document for a moment.
    QTest::newRow("no sharing, let go") << uint(0) << 300 << true;
    // A sync program reading it: it can be read, not renamed.
    QTest::newRow("read shared, let go") << uint(FILE_SHARE_READ) << 300 << true;
    // A program that keeps it open: the document fails, and says why.
    QTest::newRow("no sharing, kept") << uint(0) << 3000 << false;
}

void TestWindowsPaths::waits_out_a_hold()
{
    QFETCH(uint, sharing);
    QFETCH(int, hold_ms);
    QFETCH(bool, renamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString document = write_test_file(dir.filePath(QStringLiteral("a.txt")), "标题");

    QList<RenameResult> records;
    QElapsedTimer clock;
    qint64 waited = 0;
    {
        const Hold hold(document, DWORD(sharing), hold_ms);
        QVERIFY(hold.held());
        clock.start();
        RenameThread worker({document}, dir.path());
        records = records_of_run(worker);
        waited = clock.elapsed();
    }
    QCOMPARE(records.size(), 1);
    if (renamed) {
        QVERIFY2(records.at(0).success, qPrintable(records.at(0).reason));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("标题.txt")});
    } else {
        QCOMPARE(records.at(0).status, rename_status::FAILED);
        QVERIFY2(records.at(0).reason.startsWith(QStringLiteral("文件正被其他程序使用")),
                 qPrintable(records.at(0).reason));
        // Given up after about a second, not at once and not after the hold.
        QVERIFY2(waited >= 800 && waited < 2500, qPrintable(QString::number(waited)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("a.txt")});
    }
}

// A placeholder a sync program left (here: the offline attribute, which any program may set) is
// skipped unread, unless the run is told to read such documents.
void TestWindowsPaths::online_only_attributes_are_not_read()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString document = write_test_file(dir.filePath(QStringLiteral("a.txt")), "标题");
    const std::wstring name = wide(QDir::toNativeSeparators(document));
    QVERIFY(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_OFFLINE));
    if (!(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_OFFLINE))
        QSKIP("this file system keeps no offline attribute");
    QVERIFY(regular_file::is_online_only(document));

    RenameThread worker({document}, dir.path());
    const QList<RenameResult> records = records_of_run(worker);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).status, rename_status::SKIPPED);
    QCOMPARE(records.at(0).detail, QStringLiteral("云端文件，尚未下载到本机"));

    RenameThread allowed({document}, dir.path());
    allowed.set_read_online_only(true);
    const QList<RenameResult> read = records_of_run(allowed);
    QCOMPARE(read.size(), 1);
    QVERIFY2(read.at(0).success, qPrintable(read.at(0).reason));
    QCOMPARE(read.at(0).new_name, QStringLiteral("标题.txt"));
}

// The Windows build carries Poppler only: a PDF Poppler cannot read says so, and nothing about
// the fallback module it never had.
void TestWindowsPaths::no_word_of_a_pdf_module_never_shipped()
{
    const DiagnosticCapture capture(DiagnosticCapture::Reach::KeptHere);
    QCOMPARE(pdf::read_first_line(QStringLiteral(TEST_DATA_DIR "/pdf/damaged.pdf"), pdf::default_services()),
             std::nullopt);
    QVERIFY2(!capture.lines().isEmpty(), "Poppler said nothing");
    for (const QString& line : capture.lines())
        QVERIFY2(!line.contains(QStringLiteral("MuPDF")) && !line.contains(QStringLiteral("mupdf")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestWindowsPaths)
#include "test_windows_paths.moc"
