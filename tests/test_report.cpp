/*
 * Checks how rename results become a text report and a CSV table, and how both are written to
 * disk. Expected text is spelled out by hand in local helpers, so an error in the program's
 * templates cannot repeat itself in the expectation. Most tests are pairs: a slot ending in _data
 * supplies rows, and its namesake fetches one row per run and compares. Report text is compared
 * first in memory, then again as the bytes read back from a temporary directory. Failures are
 * provoked by bad paths, by a device that refuses or shortens writes, and by a full-disk device
 * node. The write functions return a value that tests false on success and otherwise carries a
 * code and a message.
 */
#include "app/config.h"
#include "app/report_builder.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Columns of a data table are stored and fetched by meta-type, so the two template types used as
// columns are declared to Qt. The macro specialises a Qt template, which is why it stands outside
// the anonymous namespace below.
Q_DECLARE_METATYPE(QList<RenameResult>)
Q_DECLARE_METATYPE(std::optional<JournalStep>)

namespace {

// Builds one result from positional values, so their order must follow the fields of RenameResult.
// The success flag is derived from the status, which keeps the two from disagreeing: a skipped or
// failed record gets false. The detail field is not a parameter; a row that needs it sets it on
// the returned object.
RenameResult record(int index,
                    const QString& name,
                    RenameStatus status,
                    const QString& first_line,
                    const QString& new_name,
                    const QString& reason)
{
    return {index, name, status, first_line, new_name, reason, status == rename_status::SUCCESS};
}

const QString RULE = QStringLiteral("========================================");

// The words the report must show, written out here rather than taken from the program.
QString word_of(RenameStatus status)
{
    // There is no default label, so a compiler that checks enum switches can point out a status
    // added later. Failed leaves the switch and shares the final return, which also gives the
    // function a value on every path.
    switch (status) {
    case RenameStatus::Success:
        return QStringLiteral("成功");
    case RenameStatus::Skipped:
        return QStringLiteral("跳过");
    case RenameStatus::Failed:
        break;
    }
    return QStringLiteral("失败");
}

// The report's layout written out line by line, independently of the templates.
QStringList expected_lines(
    const QList<RenameResult>& records, const QString& output_dir, const QString& time, int success, int fail, int skip)
{
    // These are 15 fixed lines. The three counts come from the caller's data row instead of being
    // tallied here, so the program's own counting is really tested; only the total is taken from
    // the list.
    QStringList lines = {
        QString(),
        RULE,
        QStringLiteral("    Corvanel - 处理报告"),
        RULE,
        QString(),
        QStringLiteral("处理时间: ") + time,
        QStringLiteral("输出目录: ") + output_dir,
        QString(),
        QStringLiteral("统计信息:"),
        QStringLiteral("- 总文件数: %1").arg(records.size()),
        QStringLiteral("- 成功重命名: %1").arg(success),
        QStringLiteral("- 失败: %1").arg(fail),
        QStringLiteral("- 跳过: %1").arg(skip),
        QString(),
        QStringLiteral("详细记录:"),
    };
    // Each record adds six lines: a blank one, the numbered name, then status, first line, new
    // name and reason.
    for (const RenameResult& r : records) {
        // The name is appended after arg() has run, so a file name that itself contains %1 would
        // not be substituted.
        lines << QString() << QStringLiteral("[%1] ").arg(r.index) + r.original_name
              << QStringLiteral("    状态: ") + word_of(r.status) << QStringLiteral("    首行内容: ") + r.first_line
              << QStringLiteral("    新文件名: ") + r.new_name << QStringLiteral("    原因: ") + r.reason;
    }
    // Three closing lines bring the fixed part to 18, so a report of n records has 6 * n + 18
    // lines; the size checks in the tests rely on this.
    lines << QString() << QString() << RULE;
    return lines;
}

// Report files use the line ending of the system the test runs on, unlike the CSV table, which has
// CRLF everywhere.
QByteArray platform_separator()
{
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

// Splits file bytes at the platform's separator; the last element is what follows the final one.
QStringList split_file_lines(const QByteArray& bytes)
{
    // Decodes each piece separately, after splitting the raw bytes. With "\n" as separator,
    // "a\nb\n" gives "a", "b" and an empty last element; without the final separator the last
    // element would be "b", which is how callers detect a missing line end.
    QStringList lines;
    const QByteArray sep = platform_separator();
    int pos = 0;
    for (int next = bytes.indexOf(sep, pos); next >= 0; next = bytes.indexOf(sep, pos)) {
        lines << QString::fromUtf8(bytes.mid(pos, next - pos));
        // Moves past the whole separator, which is two bytes on Windows; stepping by one would
        // leave a stray "\n" at the start of the next line.
        pos = next + sep.size();
    }
    lines << QString::fromUtf8(bytes.mid(pos));
    return lines;
}

// Month, day, hour, minute and second are all single digits, so a formatter that forgets zero
// padding is caught: the file name must contain 20260305_070809.
const QDateTime WHEN(QDate(2026, 3, 5), QTime(7, 8, 9));

// A device whose writes fail, or take only part of the data.
class FailDevice : public QIODevice
{
public:
    // A negative accept makes each write fail; otherwise it is the largest number of bytes one
    // write will take.
    explicit FailDevice(qint64 accept)
        : m_accept(accept)
    {
        // Unbuffered mode passes each write straight to writeData, so its result reaches the
        // caller at once and write_calls counts real attempts.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    int write_calls = 0;

protected:
    // The device is write-only, but readData is pure virtual in QIODevice and must be defined; -1
    // reports an error.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        ++write_calls;
        // The error text is set before returning because the caller can only learn the reason
        // through errorString().
        if (m_accept < 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        // A short count is not an error to QIODevice: offered 14 bytes with a limit of 10, it
        // returns 10 and sets no error string, so the writer has to compare the counts itself.
        return qMin(len, m_accept);
    }

private:
    qint64 m_accept;
};

} // namespace

// Qt Test runs the private slots as test functions. One whose name ends in _data is not a test
// itself but fills the table for the slot it is named after, so the two names must be changed
// together.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void fill_template_data();
    void fill_template();
    void default_file_name();
    void build_report_data();
    void build_report();
    void written_file_matches_text();
    void existing_file_is_truncated();
    void open_failures_data();
    void open_failures();
    void device_failures_data();
    void device_failures();
    void full_disk_is_reported();
    void table_line_data();
    void table_line();
    void table_file();
};

void TestReport::fill_template_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("a {x} b {y}") << QStringLiteral("a X b {details}");
    // The value of y looks like a placeholder, and "details" does have a value. Substitution must
    // be a single pass over the template: a second pass, or replacing names one after another,
    // could turn the inserted {details} into text.
    QTest::newRow("value is not rescanned") << QStringLiteral("{y}{x}") << QStringLiteral("{details}X");
    QTest::newRow("adjacent") << QStringLiteral("{x}{x}{x}") << QStringLiteral("XXX");
    QTest::newRow("unknown name kept") << QStringLiteral("{nope} {x}") << QStringLiteral("{nope} X");
    // Doubled braces are no escape: the inner {x} is replaced and the outer pair stays, giving
    // {X}.
    QTest::newRow("doubled braces") << QStringLiteral("{{x}}") << QStringLiteral("{X}");
    // The first brace is followed by another opening brace before any closing one, so neither
    // counts as a placeholder and the text comes back unchanged.
    QTest::newRow("unclosed") << QStringLiteral("{x {x") << QStringLiteral("{x {x");
    QTest::newRow("empty name") << QStringLiteral("{}") << QStringLiteral("{}");
    QTest::newRow("no placeholder") << QStringLiteral("只有文字") << QStringLiteral("只有文字");
}

void TestReport::fill_template()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The text given for details serves as a tripwire: it shows up in the result only if an
    // inserted value was scanned again.
    const QHash<QString, QString> values = {
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("y"), QStringLiteral("{details}")},
        {QStringLiteral("details"), QStringLiteral("must never appear")},
    };
    QCOMPARE(report::fill_template(text, values), expected);
}

void TestReport::default_file_name()
{
    QCOMPARE(report::default_file_name(WHEN), QStringLiteral("重命名报告_20260305_070809.txt"));
    // Two-digit fields at the end of a year complement the padded case above, with the hour in
    // 24-hour form.
    QCOMPARE(report::default_file_name(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58))),
             QStringLiteral("重命名报告_20251231_235958.txt"));
}

void TestReport::build_report_data()
{
    // The last three columns are in the order success, fail, skip, which differs from the order in
    // which the statuses are named below.
    QTest::addColumn<QList<RenameResult>>("records");
    QTest::addColumn<QString>("output_dir");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("fail");
    QTest::addColumn<int>("skip");

    const RenameStatus ok = rename_status::SUCCESS;
    const RenameStatus skip = rename_status::SKIPPED;
    const RenameStatus fail = rename_status::FAILED;

    QTest::newRow("one success") << QList<RenameResult> {record(
        1, QStringLiteral("a.txt"), ok, QStringLiteral("季度报告"), QStringLiteral("季度报告.txt"), QString())}
                                 << QStringLiteral("/home/user/Documents") << 1 << 0 << 0;
    // Four records cover all three statuses, giving the counts 2, 1 and 1, and end with a success
    // that has no reason.
    QTest::newRow("mix") << QList<RenameResult>{
        record(1, QStringLiteral("一.docx"), ok, QStringLiteral("合同"), QStringLiteral("合同.docx"), QString()),
        record(2,
               QStringLiteral("二.pdf"),
               skip,
               QStringLiteral("（空）"),
               QStringLiteral("二.pdf"),
               QStringLiteral("无法提取首行内容")),
        record(3,
               QStringLiteral("三.txt"),
               fail,
               QStringLiteral("无法读取"),
               QStringLiteral("三.txt"),
               QStringLiteral("Permission denied")),
        record(4, QStringLiteral("四.txt"), ok, QStringLiteral("四"), QStringLiteral("四_1.txt"), QString()),
    } << QStringLiteral("C:\\Users\\name/Documents") << 2 << 1 << 1;
    // Names, first lines, reasons and even the output directory hold text shaped like template
    // placeholders. They must come out literally, so user data may not be treated as template text
    // at any stage of assembly.
    QTest::newRow("braces in values") << QList<RenameResult>{
        record(1,
               QStringLiteral("{reason}.txt"),
               ok,
               QStringLiteral("{details}"),
               QStringLiteral("{details}.txt"),
               QString()),
        record(2,
               QStringLiteral("{{index}}.txt"),
               skip,
               QStringLiteral("{new_name}"),
               QStringLiteral("{{index}}.txt"),
               QStringLiteral("{status} {total_files}")),
    } << QStringLiteral("/tmp/{details}/{timestamp}") << 1 << 0 << 1;
    // With no records the report is still complete: zero counts and the 18 fixed lines.
    QTest::newRow("none") << QList<RenameResult> {} << QStringLiteral("~/Documents") << 0 << 0 << 0;
}

void TestReport::build_report()
{
    QFETCH(QList<RenameResult>, records);
    QFETCH(QString, output_dir);
    QFETCH(int, success);
    QFETCH(int, fail);
    QFETCH(int, skip);

    const QString text = report::build_report(records, output_dir, WHEN);
    // The closing newline makes split() yield one empty last element, which is taken off before
    // counting. The "mix" row then has 6 * 4 + 18 = 42 lines.
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 6 * records.size() + 18);
    const QStringList expected
        = expected_lines(records, output_dir, QStringLiteral("2026-03-05 07:08:09"), success, fail, skip);
    // The size check above keeps at(i) within range. Comparing line by line makes a failure show
    // the first differing line instead of two whole reports.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    QVERIFY(!text.contains(QLatin1Char('\t')));
    // Four from the end is the last record's reason line, before two blanks and the closing rule.
    // An empty reason keeps its label and trailing space. The isEmpty() test must come first,
    // since last() needs a non-empty list.
    if (!records.isEmpty() && records.last().success)
        QCOMPARE(lines.at(lines.size() - 4), QStringLiteral("    原因: "));
}

void TestReport::written_file_matches_text()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<RenameResult> records = {record(1,
                                                QStringLiteral("甲.txt"),
                                                rename_status::SUCCESS,
                                                QStringLiteral("甲乙"),
                                                QStringLiteral("甲乙.txt"),
                                                QString()),
                                         record(2,
                                                QStringLiteral("乙.pdf"),
                                                rename_status::FAILED,
                                                QStringLiteral("无法读取"),
                                                QStringLiteral("乙.pdf"),
                                                QStringLiteral("损坏"))};
    const QString text = report::build_report(records, dir.path(), WHEN);
    // The space, the braces and the non-ASCII characters in the name check that the path is used
    // exactly as given.
    const QString path = dir.filePath(QStringLiteral("报告 {x}.txt"));
    QVERIFY(!report::write_report(path, text));

    QFile file(path);
    // Opened without the Text flag, so no line-end conversion hides what was actually written.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The report carries no byte-order mark, while the table file must begin with one.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
#ifndef Q_OS_WIN
    QVERIFY(!bytes.contains('\r'));
#endif
    QStringList lines = split_file_lines(bytes);
    QCOMPARE(lines.takeLast(), QString()); // the closing rule ends with a separator too
    QCOMPARE(lines.size(), 6 * 2 + 18);
    // The in-memory text uses "\n" on every system, so it is split on that; mid() keeps its 30
    // lines and drops the empty piece after the last newline.
    QCOMPARE(lines, text.split(QLatin1Char('\n')).mid(0, 6 * 2 + 18));
}

void TestReport::existing_file_is_truncated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than an empty report, so a writer that overwrote without truncating would leave a
    // tail of x bytes and fail the comparison. Closing the file flushes these bytes before the
    // report is written.
    old.write(QByteArray(100000, 'x'));
    old.close();

    const QString text = report::build_report({}, dir.path(), WHEN);
    QVERIFY(!report::write_report(path, text));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), report::encode_report(text));
}

void TestReport::open_failures_data()
{
    QTest::addColumn<QString>("relative");
    // Only "sub" is created by the test, so the parent of this path does not exist; the second row
    // names the directory itself.
    QTest::newRow("missing directory") << QStringLiteral("missing/r.txt");
    QTest::newRow("path is a directory") << QStringLiteral("sub");
}

void TestReport::open_failures()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString path = dir.filePath(relative);

    const auto error = report::write_report(path, QStringLiteral("x\n"));
    QVERIFY(error);
    QCOMPARE(error->code, report::WriteError::Code::OpenFailed);
    QVERIFY2(error->message.startsWith(path + QStringLiteral(": ")), qPrintable(error->message));
    // The two extra characters are the colon and space, so some reason must follow the path.
    QVERIFY(error->message.size() > path.size() + 2);
    // A failed write must not create the missing parent directory as a side effect.
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("missing"))).exists());
}

void TestReport::device_failures_data()
{
    QTest::addColumn<qint64>("accept");
    QTest::addColumn<QString>("reason");
    QTest::newRow("write error") << qint64(-1) << QStringLiteral("No space left on device");
    // The size is taken from the encoder because the line ending may change it: four Chinese
    // characters of 3 bytes each plus two "\n" make 14 bytes, more than the 10 the device accepts.
    const int size = report::encode_report(QStringLiteral("报告\n内容\n")).size();
    QTest::newRow("short write") << qint64(10) << QStringLiteral("只写入了 10 / %1 字节").arg(size);
}

void TestReport::device_failures()
{
    QFETCH(qint64, accept);
    QFETCH(QString, reason);
    FailDevice device(accept);
    const auto error = report::write_report(device, QStringLiteral("报告\n内容\n"), QStringLiteral("/x/r.txt"));
    QVERIFY(error);
    QCOMPARE(error->code, report::WriteError::Code::WriteFailed);
    QCOMPARE(error->message, QStringLiteral("/x/r.txt: ") + reason);
    // One attempt only: after an error or a short write the writer must report and not try to send
    // the rest.
    QCOMPARE(device.write_calls, 1);
}

void TestReport::full_disk_is_reported()
{
    // A buffered file would accept the bytes and lose them silently when closing.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("this system has no /dev/full");
    // On Linux /dev/full opens normally and fails writes with a no-space error, so the expected
    // code is WriteFailed and not OpenFailed.
    const auto error = report::write_report(QStringLiteral("/dev/full"), QStringLiteral("报告\n"));
    QVERIFY(error);
    QCOMPARE(error->code, report::WriteError::Code::WriteFailed);
    QVERIFY2(error->message.startsWith(QStringLiteral("/dev/full: ")), qPrintable(error->message));
}

void TestReport::table_line_data()
{
    QTest::addColumn<RenameResult>("record");
    QTest::addColumn<std::optional<JournalStep>>("change"); // what the run did to the document
    QTest::addColumn<QString>("line"); // its line of the table, CRLF included

    // The index is fixed at 1 to match the records in these rows, because a step is tied to its
    // record by index.
    const auto change = [](JournalStep::Kind kind, const QString& from, const QString& to) {
        JournalStep step;
        step.kind = kind;
        step.index = 1;
        step.from = from;
        step.to = to;
        return std::optional<JournalStep>(step);
    };
    const RenameStatus ok = rename_status::SUCCESS;
    QTest::newRow("copied")
        << record(1, QStringLiteral("a.docx"), ok, QStringLiteral("合同"), QStringLiteral("合同.docx"), QString())
        << change(JournalStep::Kind::Copied, QStringLiteral("/src/a.docx"), QStringLiteral("/out/合同.docx"))
        << QStringLiteral("1,a.docx,复制,成功,合同,合同.docx,/src/a.docx,/out/合同.docx,,\r\n");
    QTest::newRow("moved")
        << record(1, QStringLiteral("a.pdf"), ok, QStringLiteral("报告"), QStringLiteral("报告_1.pdf"), QString())
        << change(JournalStep::Kind::Moved, QStringLiteral("/src/a.pdf"), QStringLiteral("/out/报告_1.pdf"))
        << QStringLiteral("1,a.pdf,移动,成功,报告,报告_1.pdf,/src/a.pdf,/out/报告_1.pdf,,\r\n");
    QTest::newRow("renamed in place")
        << record(1, QStringLiteral("b.txt"), ok, QStringLiteral("纪要"), QStringLiteral("纪要.txt"), QString())
        << change(JournalStep::Kind::Renamed, QStringLiteral("/out/b.txt"), QStringLiteral("/out/纪要.txt"))
        << QStringLiteral("1,b.txt,原地改名,成功,纪要,纪要.txt,/out/b.txt,/out/纪要.txt,,\r\n");
    // A document left as it was has no new name, whatever its record's new_name says.
    RenameResult skipped = record(1,
                                  QStringLiteral("c.pdf"),
                                  rename_status::SKIPPED,
                                  QStringLiteral("（空）"),
                                  QStringLiteral("c.pdf"),
                                  QStringLiteral("首行为空或无法读取"));
    // The comma in this text is the full-width Chinese one, which does not separate CSV fields, so
    // the expected line leaves the field unquoted. The ASCII commas in the next row do force
    // quotes.
    skipped.detail = QStringLiteral("扫描件，没有文字层");
    QTest::newRow("skipped, with the reader's detail")
        << skipped << std::optional<JournalStep>()
        << QStringLiteral("1,c.pdf,跳过,跳过,（空）,,,,首行为空或无法读取,扫描件，没有文字层\r\n");
    QTest::newRow("failed: a comma quotes the field")
        << record(1,
                  QStringLiteral("d.txt"),
                  rename_status::FAILED,
                  QStringLiteral("无法读取"),
                  QStringLiteral("d.txt"),
                  QStringLiteral("没有访问权限（Permission denied）: '/src/d.txt', '/out/x.txt'"))
        << std::optional<JournalStep>()
        << QStringLiteral(
               "1,d.txt,失败,失败,无法读取,,,,\"没有访问权限（Permission denied）: '/src/d.txt', '/out/x.txt'\",\r\n");
    // Covers both quoting triggers at once: a quote is doubled inside a quoted field, and the line
    // break stays a bare "\n" there while the row itself ends in CRLF. The new name contains only
    // a space and needs no quotes.
    RenameResult quoted = record(1,
                                 QStringLiteral("say \"hi\".txt"),
                                 ok,
                                 QStringLiteral("两行\n文字"),
                                 QStringLiteral("两行 文字.txt"),
                                 QString());
    QTest::newRow("quotes doubled, line breaks kept inside quotes")
        << quoted
        << change(JournalStep::Kind::Renamed, QStringLiteral("/o/say \"hi\".txt"), QStringLiteral("/o/两行 文字.txt"))
        << QStringLiteral("1,\"say \"\"hi\"\".txt\",原地改名,成功,\"两行\n文字\",两行 文字.txt,\"/o/say "
                          "\"\"hi\"\".txt\",/o/两行 文字.txt,,\r\n");
    // A first line a spreadsheet would compute stays text.
    QTest::newRow("formula kept as text")
        << record(1, QStringLiteral("e.txt"), ok, QStringLiteral("=1+1"), QStringLiteral("=1+1.txt"), QString())
        << change(JournalStep::Kind::Copied, QStringLiteral("/s/e.txt"), QStringLiteral("/o/=1+1.txt"))
        << QStringLiteral("1,e.txt,复制,成功,'=1+1,'=1+1.txt,/s/e.txt,/o/=1+1.txt,,\r\n");
    // A success whose change is not known (no journal step reached the window) says only that.
    QTest::newRow("success without its change")
        << record(1, QStringLiteral("f.txt"), ok, QStringLiteral("标题"), QStringLiteral("标题.txt"), QString())
        << std::optional<JournalStep>() << QStringLiteral("1,f.txt,成功,成功,标题,标题.txt,,,,\r\n");
}

void TestReport::table_line()
{
    QFETCH(RenameResult, record);
    QFETCH(std::optional<JournalStep>, change);
    QFETCH(QString, line);
    // Another document's change, under another index, must not be taken for this one's.
    JournalStep other;
    // This step is in the list for every row. Rows without a change of their own must therefore
    // still show empty path columns, which fails if steps are matched by position instead of
    // index.
    other.kind = JournalStep::Kind::Moved;
    other.index = 2;
    other.from = QStringLiteral("/x/2.txt");
    other.to = QStringLiteral("/out/2.txt");
    QList<JournalStep> changes {other};
    if (change)
        changes.prepend(*change);

    const QString csv = report::build_table(report::table_rows({record}, changes));
    const QString header
        = QStringLiteral("序号,原文件名,处理方式,状态,首行内容,新文件名,原路径,目标路径,原因,详情\r\n");
    QVERIFY(csv.startsWith(header));
    // Comparing everything after the header also proves that the unrelated step added no row of
    // its own.
    QCOMPARE(csv.mid(header.size()), line);
}

void TestReport::table_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("表格.csv"));
    const QList<RenameResult> records {
        record(1,
               QStringLiteral("a.txt"),
               rename_status::SUCCESS,
               QStringLiteral("甲"),
               QStringLiteral("甲.txt"),
               QString()),
        record(2,
               QStringLiteral("b.txt"),
               rename_status::SKIPPED,
               QStringLiteral("乙"),
               QStringLiteral("b.txt"),
               QStringLiteral("文件名已相同")),
    };
    const QString csv = report::build_table(report::table_rows(records, {}));
    write_test_file(path, "older and longer contents that must go");
    QVERIFY(!report::write_table(path, csv));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // UTF-8 with its byte-order mark, every line ended by CRLF on every system.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the mark. Equality with csv, which already contains CRLF, shows
    // that the writer adds no second conversion; text mode on Windows would produce "\r\r\n".
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), csv);
    // Three lines are the header and two records. The equal count of "\n" below means that no line
    // feed stands without its carriage return.
    QCOMPARE(bytes.count("\r\n"), 3);
    QCOMPARE(bytes.count('\n'), 3);
    QVERIFY(bytes.endsWith("\r\n"));

    const auto error = report::write_table(dir.filePath(QStringLiteral("missing/表格.csv")), csv);
    QVERIFY(error);
    QCOMPARE(error->code, report::WriteError::Code::OpenFailed);
    QVERIFY2(error->message.startsWith(dir.filePath(QStringLiteral("missing/表格.csv")) + QStringLiteral(": ")),
             qPrintable(error->message));
}

// Generates a main() with a QCoreApplication, so the tests run without a display. The moc output
// is included after it because a class with Q_OBJECT defined in a source file has to have its
// generated code compiled where the class is visible.
QTEST_GUILESS_MAIN(TestReport)
#include "test_report.moc"
