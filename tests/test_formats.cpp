// What the format table says a document is, by its name and by its first bytes, and that the
// window's lists come out of it as they were.
#include "reader/formats.h"

#include "base/regular_file.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"
#include "reader/no_line_why.h"
#include "tests/support/worker_records.h"
#include "worker/rename_thread.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names for the comparisons, so a failure says which kind came out.
QString name_of(std::optional<formats::Kind> kind)
{
    // A missing kind gets a word of its own, since the rows write their expected kind as text.
    // "none" in a row therefore asks for an empty optional, not for some kind of that name.
    if (!kind)
        return QStringLiteral("none");
    switch (*kind) {
    case formats::Kind::PlainText:
        return QStringLiteral("text");
    case formats::Kind::Pdf:
        return QStringLiteral("pdf");
    case formats::Kind::Docx:
        return QStringLiteral("docx");
    case formats::Kind::Doc:
        return QStringLiteral("doc");
    case formats::Kind::Wps:
        return QStringLiteral("wps");
    case formats::Kind::Ofd:
        return QStringLiteral("ofd");
    case formats::Kind::Rtf:
        return QStringLiteral("rtf");
    case formats::Kind::Odt:
        return QStringLiteral("odt");
    case formats::Kind::Html:
        return QStringLiteral("html");
    }
    // Reached only by a value that has no case above. No row expects "unknown", so a kind added to
    // the enum but not here fails its comparison instead of passing as another kind.
    return QStringLiteral("unknown");
}

} // namespace

// Checks how a document's kind is found, first from the name, then from the leading bytes, then
// from both together with a zip's entry names. After that, sample files go through the reader, the
// parser process and a rename run. Qt Test calls each slot ending in _data first and runs the slot
// of the same name once per row, so the column names and types there must match the QFETCH lines.
// The tests share no state but the constant data folder.
class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void kind_of_name_data();
    void kind_of_name();
    void every_extension_names_its_kind();
    void by_content_data();
    void by_content();
    void kind_of_content_data();
    void kind_of_content();
    void zip_entries_come_from_the_central_directory_data();
    void zip_entries_come_from_the_central_directory();
    void dialog_filter_is_the_windows();
    void folder_scan_takes_the_new_formats_data();
    void folder_scan_takes_the_new_formats();
    void mislabelled_documents_are_read_by_content_data();
    void mislabelled_documents_are_read_by_content();
    void mislabelled_documents_keep_their_extension();
    void no_line_says_why_data();
    void no_line_says_why();
    void records_say_why_only_in_the_title_mode();
};

// Rows for deciding by name alone, so none of these files has to exist. "none" stands for a name
// that no format claims.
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
    QTest::newRow("empty") << QString() << "none";
    QTest::newRow("other extension") << QStringLiteral("sheet.xlsx") << "none";
    QTest::newRow("macro-enabled word is none of ours") << QStringLiteral("macro.docm") << "none";
    QTest::newRow("only the last extension counts") << QStringLiteral("report.pdf.txt") << "text";
    QTest::newRow("a backup of a document") << QStringLiteral("notes.txt.bak") << "none";
    // The last dot ends the name here, which leaves an empty extension. The ".txt" before it must
    // not be taken instead.
    QTest::newRow("trailing dot") << QStringLiteral("notes.txt.") << "none";
    // The next three rows fix what may stand before the last dot. In ".txt" nothing does, and in
    // "...doc" only dots do, so neither has an extension. In "..a.doc" the letter a is enough to
    // make ".doc" count.
    QTest::newRow("hidden file without extension") << QStringLiteral(".txt") << "none";
    QTest::newRow("only dots before") << QStringLiteral("...doc") << "none";
    QTest::newRow("dots before the name") << QStringLiteral("..a.doc") << "doc";
    QTest::newRow("in a folder") << QStringLiteral("some/dir/scan.pdf") << "pdf";
    // The only dot is in the folder part, so a search for the last dot has to be kept to the text
    // after the last slash.
    QTest::newRow("a folder's extension does not count") << QStringLiteral("old.doc/readme") << "none";
    QTest::newRow("wps") << QStringLiteral("通知.wps") << "wps";
    QTest::newRow("ofd") << QStringLiteral("发票.OFD") << "ofd";
    QTest::newRow("rtf") << QStringLiteral("export.rtf") << "rtf";
    QTest::newRow("odt") << QStringLiteral("minutes.odt") << "odt";
    QTest::newRow("html is read by content only, never queued") << QStringLiteral("page.html") << "none";
    QTest::newRow("htm neither") << QStringLiteral("page.htm") << "none";
}

void TestFormats::kind_of_name()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(name_of(formats::kind_of_name(name)), kind);
}

// An extension written other than in lower case, or claimed by two kinds, would never name its own.
// A kind without extensions is known by its content only: never queued, never in a folder scan.
void TestFormats::every_extension_names_its_kind()
{
    for (const formats::Format& format : formats::table()) {
        // Html is the one kind allowed to have no extensions. The other kinds must have at least
        // one, or the loop below would pass for them without checking anything.
        if (format.kind == formats::Kind::Html) {
            QVERIFY(format.extensions.isEmpty() && !format.folder_scan && format.dialog_group.isEmpty());
            continue;
        }
        QVERIFY(!format.extensions.isEmpty());
        for (const QString& extension : format.extensions) {
            // Table extensions carry their own dot: "a" and ".pdf" make "a.pdf". One stored as
            // "pdf" would make "apdf", which names no kind, and fail here.
            QCOMPARE(name_of(formats::kind_of_name(QStringLiteral("a") + extension)), name_of(format.kind));
            QCOMPARE(name_of(formats::kind_of_name(QStringLiteral("A") + extension.toUpper())), name_of(format.kind));
        }
    }
}

// Rows for deciding by the first bytes with no name to help. A zip then counts as docx and a
// compound file as doc; telling apart the other formats that share those containers is left to the
// kind_of_content rows.
void TestFormats::by_content_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    const QByteArray compound = QByteArray::fromHex("d0cf11e0a1b11ae1");
    QTest::newRow("pdf") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") << "pdf";
    // The length is given because the literal holds zero bytes. Without it QByteArray would stop
    // at the first one and keep 5 of the 8 bytes.
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << "docx";
    QTest::newRow("compound file") << compound + QByteArray(8, '\0') << "doc";
    QTest::newRow("signature alone") << QByteArray("PK\x03\x04", 4) << "docx";
    QTest::newRow("pdf cut short") << QByteArray("%PD") << "none";
    QTest::newRow("zip cut short") << QByteArray("PK\x03", 3) << "none";
    // Seven of the eight signature bytes. A partial match must give no kind, as in the two rows
    // before.
    QTest::newRow("compound file cut short") << compound.left(7) << "none";
    QTest::newRow("empty zip's end record is no document") << QByteArray("PK\x05\x06", 4) << "none";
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

namespace {

// Comes from a macro the build has to define as a string literal. The rows' file names begin with
// a slash and are appended to it as they are.
const QString DATA = QStringLiteral(TEST_DATA_DIR);

// A zip's first local header, for a head of bytes: its name, stored (method 0) with its data.
QByteArray local_header(const QByteArray& name, const QByteArray& data)
{
    // Fixed part of the header, 30 bytes in all: signature 4, version and flags 4, method 2, time,
    // date and checksum 8 (left zero), two sizes of 4, two lengths of 2. The name follows at
    // offset 30, so for the 8 letters of "mimetype" the data starts at offset 38.
    QByteArray header("PK\x03\x04", 4);
    header += QByteArray::fromHex("14000000") + QByteArray(2, '\0') + QByteArray(8, '\0');
    // Zip numbers are stored lowest byte first: 39, the length of the OpenDocument text type,
    // becomes 27 00 00 00 in hex. The one-byte array on the left makes each + append a byte;
    // between plain chars it would add numbers.
    const auto u32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF) + char((v >> 16) & 0xFF) + char(v >> 24);
    };
    const auto u16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    // The same size is written twice, as compressed and as uncompressed size, because stored data
    // is not compressed. The last zero says that no extra field stands between the name and the
    // data.
    header += u32(quint32(data.size())) + u32(quint32(data.size())) + u16(quint16(name.size())) + u16(0);
    return header + name + data;
}

// Entries as they look when the zip's directory could be read. A default-constructed ZipEntries
// plays the other case in the rows below, a directory that gave no list.
formats::ZipEntries listed(const QStringList& names)
{
    return formats::ZipEntries {true, names};
}

} // namespace

// Lets the struct be a column type for addColumn and QFETCH. Qt wants this at global scope and
// ahead of the first use, so it stands between the unnamed namespace and the rows.
Q_DECLARE_METATYPE(formats::ZipEntries)

void TestFormats::kind_of_content_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<formats::ZipEntries>("zip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");

    const QByteArray compound = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(24, '\0');
    const QByteArray zip("PK\x03\x04\x14\x00\x06\x00", 8);
    const formats::ZipEntries none;
    const formats::ZipEntries docx
        = listed({QStringLiteral("[Content_Types].xml"), QStringLiteral("word/document.xml")});
    const formats::ZipEntries ofd = listed({QStringLiteral("OFD.xml"), QStringLiteral("Doc_0/Document.xml")});
    const QByteArray odt_head = local_header("mimetype", "application/vnd.oasis.opendocument.text");

    // Three rows with the same bytes, where only the name differs. A compound file counts as doc,
    // even when named .docx, unless the name says .wps.
    QTest::newRow("compound file named .doc") << compound << none << "a.doc"
                                              << "doc";
    QTest::newRow("compound file named .docx") << compound << none << "a.docx"
                                               << "doc";
    QTest::newRow("compound file named .wps") << compound << none << "a.wps"
                                              << "wps";
    // With a readable directory the entries decide and the name does not: a word/document.xml part
    // makes a docx under .doc and .wps alike, and its letter case is ignored.
    QTest::newRow("docx package named .doc") << zip << docx << "a.doc"
                                             << "docx";
    QTest::newRow("docx package named .wps") << zip << docx << "a.wps"
                                             << "docx";
    QTest::newRow("word part in another case") << zip << listed({QStringLiteral("WORD/Document.XML")}) << "a.docx"
                                               << "docx";
    QTest::newRow("ofd package named .ofd") << zip << ofd << "a.ofd"
                                            << "ofd";
    QTest::newRow("ofd package named .doc") << zip << ofd << "a.doc"
                                            << "ofd";
    // No entry list is given here, so the stored mimetype at the front of the head has to be
    // enough by itself.
    QTest::newRow("odt by its stored mimetype") << odt_head << none << "a.docx"
                                                << "odt";
    QTest::newRow("odt mimetype first, content listed")
        << odt_head << listed({QStringLiteral("mimetype"), QStringLiteral("content.xml")}) << "a.odt"
        << "odt";
    // Lists the same entries as the row before, content.xml included. Only the mimetype's data
    // differs, so the entry names alone must not make an odt.
    QTest::newRow("spreadsheet package is no document")
        << local_header("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        << listed({QStringLiteral("mimetype"), QStringLiteral("content.xml")}) << "a.doc"
        << "none";
    QTest::newRow("xlsx renamed docx") << zip << listed({QStringLiteral("xl/workbook.xml")}) << "a.docx"
                                       << "none";
    // Here the fallback to the name applies, unlike in the xlsx row above: that directory was read
    // and held no word part, while this one could not be read at all. Under .doc the fallback is
    // docx, since the bytes are a zip and not a compound file.
    QTest::newRow("damaged zip goes to its name's reader") << zip << none << "a.odt"
                                                           << "odt";
    QTest::newRow("damaged zip named .doc goes to the docx reader") << zip << none << "a.doc"
                                                                    << "docx";
    QTest::newRow("rtf named .doc") << QByteArray("{\\rtf1\\ansi\\ansicpg936 ") << none << "a.doc"
                                    << "rtf";
    QTest::newRow("rtf named .docx") << QByteArray("{\\rtf1") << none << "a.docx"
                                     << "rtf";
    QTest::newRow("pdf named .doc") << QByteArray("%PDF-1.4\n") << none << "a.doc"
                                    << "pdf";
    QTest::newRow("html named .doc") << QByteArray("<html xmlns:w=\"urn:schemas-microsoft-com:office:word\">") << none
                                     << "a.doc"
                                     << "html";
    // A byte-order mark, blanks and a comment all come before the doctype, so the search for html
    // has to skip each of them, in this order.
    QTest::newRow("html with doctype, bom and comment")
        << QByteArray("\xEF\xBB\xBF  <!-- saved -->\r\n<!DOCTYPE HTML PUBLIC>") << none << "a.docx"
        << "html";
    QTest::newRow("xhtml after an xml declaration")
        << QByteArray("<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">") << none << "a.rtf"
        << "html";
    QTest::newRow("web archive named .doc")
        << QByteArray("MIME-Version: 1.0\r\nContent-Type: multipart/related;") << none << "a.doc"
        << "html";
    QTest::newRow("plain words under a Word name") << QByteArray("just words") << none << "a.doc"
                                                   << "none";
    // The name .txt settles the kind before the bytes are looked at. Otherwise a text that happens
    // to begin with the rtf or pdf signature would go to the wrong reader.
    QTest::newRow("a text is always text, whatever it holds") << QByteArray("{\\rtf1") << none << "a.txt"
                                                              << "text";
    QTest::newRow("pdf named .txt stays text") << QByteArray("%PDF-1.4") << none << "a.txt"
                                               << "text";
    QTest::newRow("wps of neither kind stays wps") << QByteArray("WPS\x00\x01", 5) << none << "a.wps"
                                                   << "wps";
    // A name outside the table ends the matter, even over bytes that are clearly a pdf. Content
    // only chooses between readers for names that are already accepted.
    QTest::newRow("no format by name") << QByteArray("%PDF-1.4") << none << "a.xlsx"
                                       << "none";
    QTest::newRow("rtf signature cut short") << QByteArray("{\\rt") << none << "a.rtf"
                                             << "none";
}

void TestFormats::kind_of_content()
{
    QFETCH(QByteArray, head);
    QFETCH(formats::ZipEntries, zip);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(name_of(formats::kind_of_content(head, zip, name)), kind);
}

// The entry column names one file expected in the listing and is left empty where no listing is
// expected.
void TestFormats::zip_entries_come_from_the_central_directory_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("entry");

    QTest::newRow("ofd") << DATA + QStringLiteral("/ofd/invoice.ofd") << true << "Doc_0/Tpls/Tpl_0/Content.xml";
    QTest::newRow("odt") << DATA + QStringLiteral("/odt/chinese_title.odt") << true << "content.xml";
    // A zip keeps its central directory at the end, so cutting off the second half loses it. The
    // answer must then be "not listed", not a partial list.
    QTest::newRow("archive cut in half") << DATA + QStringLiteral("/ofd/damaged.ofd") << false << "";
    QTest::newRow("no zip at all") << DATA + QStringLiteral("/pdf/two-columns.pdf") << false << "";
}

void TestFormats::zip_entries_come_from_the_central_directory()
{
    QFETCH(QString, file);
    QFETCH(bool, listed);
    QFETCH(QString, entry);
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // The function asks for pieces by offset and length instead of taking the whole file. mid()
    // returns fewer bytes when a request runs past the end, so the callback may answer short.
    const formats::ZipEntries entries = formats::zip_entries(
        bytes.size(), [&bytes](qint64 offset, int length) { return bytes.mid(int(offset), length); });
    QCOMPARE(entries.listed, listed);
    if (listed)
        QVERIFY2(entries.names.contains(entry), qPrintable(entries.names.join(QLatin1Char(' '))));
}

// The four formats stay as the window always listed them; the new ones follow in groups of their own.
void TestFormats::dialog_filter_is_the_windows()
{
    // Compared as one whole string, so the order of groups and of patterns counts too. The two
    // kinds docx and doc share the Word group, although pdf and txt stand between them in the
    // first list. Html has an empty group and must not appear.
    QCOMPARE(formats::dialog_filter(),
             QStringLiteral("支持的文件 (*.docx *.pdf *.txt *.doc *.wps *.ofd *.rtf *.odt);;Word文档 (*.docx *.doc);;"
                            "PDF文件 (*.pdf);;文本文件 (*.txt);;WPS文字 (*.wps);;OFD文件 (*.ofd);;RTF文档 (*.rtf);;"
                            "OpenDocument文本 (*.odt);;所有文件 (*.*)"));
}

// The capital letters in the first row show that case is ignored. Html is refused although it can
// be read by content, and .ods although it is one letter away from .odt.
void TestFormats::folder_scan_takes_the_new_formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("wps") << "a.WPS" << true;
    QTest::newRow("ofd") << "a.ofd" << true;
    QTest::newRow("rtf") << "a.rtf" << true;
    QTest::newRow("odt") << "a.odt" << true;
    QTest::newRow("html") << "a.html" << false;
    QTest::newRow("ods") << "a.ods" << false;
}

void TestFormats::folder_scan_takes_the_new_formats()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QCOMPARE(formats::folder_scan_takes(name), taken);
}

// Each file's content differs from what its extension promises, or, for .wps, is one of the two
// containers that name may hold. The expected line shows which reader was used, since another one
// would not find that text.
void TestFormats::mislabelled_documents_are_read_by_content_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");

    QTest::newRow("rtf saved as .doc") << "/mislabelled/rtf_as.doc"
                                       << "季度工作总结：华东区";
    QTest::newRow("docx saved as .doc") << "/mislabelled/docx_as.doc"
                                        << "Budget € 2027 – Résumé draft";
    QTest::newRow("doc saved as .docx, read as Word reads a .doc") << "/mislabelled/doc_as.docx"
                                                                   << "预算科目";
    // The expected line keeps the run of three spaces, the tab and a line break inside the
    // paragraph. The reader hands them on unchanged; a first line is thus not certain to be free
    // of newlines.
    QTest::newRow("odt saved as .docx") << "/mislabelled/odt_as.docx"
                                        << "Budget   2026\tDraft\ncooperation";
    QTest::newRow("pdf saved as .doc") << "/mislabelled/pdf_as.doc"
                                       << "Annual Report of the Year";
    QTest::newRow("web archive saved as .doc") << "/mislabelled/mht_as.doc"
                                               << "关于2026年度\u00A0考核结果的通报";
    QTest::newRow("html in gb2312 saved as .doc") << "/mislabelled/html_as.doc"
                                                  << "关于2026年度\u00A0考核结果的通报";
    QTest::newRow("ofd saved as .doc") << "/ofd/ofd_as.doc"
                                       << "临川市卫生健康委员会关于开展夏季爱国卫生运动的通知";
    QTest::newRow("wps holding a docx package") << "/wps/package.wps"
                                                << "一、预算编制说明";
    QTest::newRow("wps holding a Word 97 document") << "/wps/chinese_title.wps"
                                                    << "季度工作总结：华东区";
}

// In this process and in the parser process alike, as the batch reads them.
void TestFormats::mislabelled_documents_are_read_by_content()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    const QString path = DATA + file;
    // The placeholder matches no expected line, so a document that gave nothing fails with
    // readable text rather than with an access to an empty optional.
    QCOMPARE(FileReader::read_first_line(path).value_or(QStringLiteral("（无）")), line);
    ParserProcess parser;
    const ParserProcess::Outcome outcome = parser.read_first_line(path);
    QCOMPARE(outcome.failure, std::nullopt);
    QCOMPARE(outcome.line.value_or(QStringLiteral("（无）")), line);
}

// Reading by content must affect only the title. The rtf text supplies the new name, while the
// suffix stays .doc as the user had it.
void TestFormats::mislabelled_documents_keep_their_extension()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("export.doc"));
    QVERIFY(QFile::copy(DATA + QStringLiteral("/mislabelled/rtf_as.doc"), source));
    RenameThread worker({source}, dir.path());
    const QList<RenameResult> records = records_of_run(worker);
    // QCOMPARE returns from the test when it fails, so the at(0) below is not reached with an
    // empty list.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).new_name, QStringLiteral("季度工作总结：华东区.doc"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("季度工作总结：华东区.doc"))));
}

// Expected reasons for documents that yield no line. A file with unrecognised content and a file
// of a known format that cannot be parsed get different reasons: not_compound.doc is unknown
// content, while truncated.doc is damaged.
void TestFormats::no_line_says_why_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why");

    QTest::newRow("blank first paragraph") << "/odt/blank_first.odt" << NoLineWhy::BLANK_FIRST_LINE;
    QTest::newRow("blank first paragraph of rtf") << "/rtf/blank_first.rtf" << NoLineWhy::BLANK_FIRST_LINE;
    QTest::newRow("blank first paragraph of docx") << "/titles/blank_first.docx" << NoLineWhy::BLANK_FIRST_LINE;
    QTest::newRow("scan") << "/pdf/scan-chinese.pdf" << NoLineWhy::SCAN;
    QTest::newRow("damaged pdf") << "/pdf/damaged.pdf" << NoLineWhy::damaged(QStringLiteral("PDF 无法解析"));
    QTest::newRow("wps of neither kind") << "/wps/unsupported.wps" << NoLineWhy::UNSUPPORTED_WPS;
    QTest::newRow("unknown content under a Word name") << "/mislabelled/text_as.doc" << NoLineWhy::UNKNOWN_CONTENT;
    QTest::newRow("damaged ofd") << "/ofd/damaged.ofd" << NoLineWhy::damaged(QStringLiteral("无法按 OFD 格式读取"));
    QTest::newRow("empty ofd page") << "/ofd/empty_page.ofd" << QStringLiteral("第一页没有文字");
    QTest::newRow("scanned ofd page") << "/ofd/scan.ofd" << QStringLiteral("扫描件，没有文字层");
    QTest::newRow("doc that is no compound file") << "/doc/not_compound.doc" << NoLineWhy::UNKNOWN_CONTENT;
    QTest::newRow("truncated doc") << "/doc/truncated.doc"
                                   << NoLineWhy::damaged(QStringLiteral("无法按 Word 97-2003 格式读取"));
}

// As the parser process gives it, and as the batch reads it in this process.
void TestFormats::no_line_says_why()
{
    QFETCH(QString, file);
    QFETCH(QString, why);
    const QString path = DATA + file;
    ParserProcess parser;
    const ParserProcess::Outcome outcome = parser.read_first_line(path);
    // Having no line is a normal answer from the parser process, not a failure of it. Both
    // optionals must be empty, and the reason arrives in its own field.
    QCOMPARE(outcome.failure, std::nullopt);
    QCOMPARE(outcome.line, std::nullopt);
    QCOMPARE(outcome.why, why);

    std::variant<regular_file::Handle, regular_file::OpenFailure> opened = regular_file::Handle::open(path);
    // Must come before the std::get below, which throws if the variant holds the open failure
    // instead.
    QVERIFY(std::holds_alternative<regular_file::Handle>(opened));
    const ReadOutcome read = FileReader::read(std::get<regular_file::Handle>(opened));
    QCOMPARE(read.line.has_value(), false);
    QCOMPARE(read.why, why);
}

// The specified reason stays word for word in the first-line mode, with why in the detail only.
void TestFormats::records_say_why_only_in_the_title_mode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    QFile file(empty);
    // Opening for writing and closing at once leaves a file of zero bytes, which is the case
    // EMPTY_FILE describes.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString unsupported = dir.filePath(QStringLiteral("old.wps"));
    QVERIFY(QFile::copy(DATA + QStringLiteral("/wps/unsupported.wps"), unsupported));

    // Both modes can use the same two files because each is expected to be skipped, which leaves
    // it under its old name for the second pass.
    for (const TitleMode mode : {TitleMode::FirstLine, TitleMode::Smart}) {
        RenameThread worker({empty, unsupported}, dir.path());
        worker.set_title_mode(mode);
        const QList<RenameResult> records = records_of_run(worker);
        QCOMPARE(records.size(), 2);
        // In the order the files were given to the worker, because the records are matched to it
        // by index.
        const QString why[] = {NoLineWhy::EMPTY_FILE, NoLineWhy::UNSUPPORTED_WPS};
        for (int i = 0; i < 2; ++i) {
            const RenameResult& record = records.at(i);
            QCOMPARE(record.status, RenameStatus::Skipped);
            QCOMPARE(record.first_line, QStringLiteral("（空）"));
            // The first-line mode gives the bare sentence. The smart mode adds a full-width colon
            // and the cause, so the empty file's reason ends in EMPTY_FILE.
            QCOMPARE(record.reason,
                     mode == TitleMode::FirstLine ? QStringLiteral("首行为空或无法读取")
                                                  : QStringLiteral("首行为空或无法读取：") + why[i]);
            // Holds in both modes, so the cause is never lost where the reason omits it. Only the
            // beginning is compared, which leaves room for more text after it.
            QVERIFY2(record.detail.startsWith(why[i]), qPrintable(record.detail));
        }
    }
}

// Starts a core application without a window system, so no display is needed. The include after it
// brings in moc's code for the class, which is needed because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
