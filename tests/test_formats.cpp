// What the format table says a document is, by its name and by its first bytes, and that the
// window's lists come out of it as they were.
#include "reader/formats.h"

#include <QtTest>

namespace {

// Names for the comparisons, so a failure says which kind came out.
QString name_of(std::optional<formats::Kind> kind)
{
    if (!kind)
        return QStringLiteral("none");
    // There is no default branch, so compilers that warn about unhandled enumerators point here
    // when a kind is added. Give it a name then: two kinds that both come out as "unknown" would
    // compare equal.
    switch (*kind) {
    case formats::Kind::PlainText:
        return QStringLiteral("text");
    case formats::Kind::Pdf:
        return QStringLiteral("pdf");
    case formats::Kind::Docx:
        return QStringLiteral("docx");
    case formats::Kind::Doc:
        return QStringLiteral("doc");
    }
    return QStringLiteral("unknown");
}

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void kind_of_name_data();
    void kind_of_name();
    void every_extension_names_its_kind();
    void by_content_data();
    void by_content();
    void dialog_filter_is_the_windows();
};

void TestFormats::kind_of_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");

    QTest::newRow("txt") << QStringLiteral("notes.txt") << "text";
    QTest::newRow("pdf") << QStringLiteral("scan.pdf") << "pdf";
    QTest::newRow("docx") << QStringLiteral("周报.docx") << "docx";
    QTest::newRow("doc") << QStringLiteral("old.doc") << "doc";
    QTest::newRow("upper case") << QStringLiteral("REPORT.PDF") << "pdf";
    QTest::newRow("mixed case") << QStringLiteral("Memo.DocX") << "docx";
    QTest::newRow("no extension") << QStringLiteral("readme") << "none";
    // A null name is accepted and simply has no kind.
    QTest::newRow("empty") << QString() << "none";
    QTest::newRow("other extension") << QStringLiteral("sheet.xlsx") << "none";
    QTest::newRow("macro-enabled word is none of ours") << QStringLiteral("macro.docm") << "none";
    // The search goes from the end, so ".pdf" in the middle is part of the name.
    QTest::newRow("only the last extension counts") << QStringLiteral("report.pdf.txt") << "text";
    QTest::newRow("a backup of a document") << QStringLiteral("notes.txt.bak") << "none";
    // The last dot has nothing after it, and the ".txt" before it is not used instead.
    QTest::newRow("trailing dot") << QStringLiteral("notes.txt.") << "none";
    QTest::newRow("hidden file without extension") << QStringLiteral(".txt") << "none";
    QTest::newRow("only dots before") << QStringLiteral("...doc") << "none";
    QTest::newRow("dots before the name") << QStringLiteral("..a.doc") << "doc";
    QTest::newRow("in a folder") << QStringLiteral("some/dir/scan.pdf") << "pdf";
    // The last dot lies before the slash, so the extension has to be looked for in the file name
    // only, not in the whole path.
    QTest::newRow("a folder's extension does not count") << QStringLiteral("old.doc/readme") << "none";
}

void TestFormats::kind_of_name()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(name_of(formats::kind_of_name(name)), kind);
}

// An extension written other than in lower case, or claimed by two kinds, would never name its own.
void TestFormats::every_extension_names_its_kind()
{
    // Goes through the table itself, so a format added there is checked without a new row here.
    for (const formats::Format& format : formats::table()) {
        // Without this, a format that lists no extensions would pass, since the inner loop would
        // have nothing to check.
        QVERIFY(!format.extensions.isEmpty());
        for (const QString& extension : format.extensions) {
            // The letter in front is needed because an extension alone, such as ".txt", counts as
            // a hidden file without one. The table's entries carry their own dot.
            QCOMPARE(name_of(formats::kind_of_name(QStringLiteral("a") + extension)), name_of(format.kind));
            QCOMPARE(name_of(formats::kind_of_name(QStringLiteral("A") + extension.toUpper())), name_of(format.kind));
        }
    }
}

void TestFormats::by_content_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    const QByteArray compound = QByteArray::fromHex("d0cf11e0a1b11ae1");
    QTest::newRow("pdf") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") << "pdf";
    // The length is given because the bytes contain zeros, at which the constructor without a
    // length would stop.
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << "docx";
    QTest::newRow("compound file") << compound + QByteArray(8, '\0') << "doc";
    // Four bytes are enough, so any zip archive counts as docx by its content; nothing inside it
    // is looked at.
    QTest::newRow("signature alone") << QByteArray("PK\x03\x04", 4) << "docx";
    QTest::newRow("pdf cut short") << QByteArray("%PD") << "none";
    QTest::newRow("zip cut short") << QByteArray("PK\x03", 3) << "none";
    // Seven of the eight signature bytes match, which is not enough.
    QTest::newRow("compound file cut short") << compound.left(7) << "none";
    // Shares its first two bytes with the zip row, so a check of "PK" alone would wrongly accept
    // it.
    QTest::newRow("empty zip's end record is no document") << QByteArray("PK\x05\x06", 4) << "none";
    // Content is compared byte for byte, while extensions match in either case.
    QTest::newRow("lower-case pdf") << QByteArray("%pdf-1.4") << "none";
    QTest::newRow("signature not at the start") << QByteArray(" %PDF-1.4") << "none";
    QTest::newRow("empty") << QByteArray() << "none";
    QTest::newRow("text") << QByteArray("季度报告\r\nmore") << "none";
    QTest::newRow("text with a byte-order mark") << QByteArray("\xEF\xBB\xBF标题") << "none";
}

void TestFormats::by_content()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QCOMPARE(name_of(formats::by_content(bytes)), kind);
}

void TestFormats::dialog_filter_is_the_windows()
{
    // The whole string is compared, so the order of the groups and of the extensions within them
    // counts as well as their presence.
    QCOMPARE(formats::dialog_filter(),
             QStringLiteral("支持的文件 (*.docx *.pdf *.txt *.doc);;Word文档 (*.docx *.doc);;PDF文件 (*.pdf);;"
                            "文本文件 (*.txt);;所有文件 (*.*)"));
}

QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
