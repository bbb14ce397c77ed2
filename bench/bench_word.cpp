// Times the first line of Word documents against the least the libraries must do for it, in one
// run (rounds alternate, the median counts):
//   docx  one document written here, a title paragraph over a body of about 50 MB, read by the
//         reader in this process and through the parser process a run uses
//         vs  libzip: open the archive, inflate word/document.xml up to the end of the first paragraph
//   doc   the .doc files named on the command line, each read REPEAT times by the reader
//         vs  libgsf: open the compound file, read its WordDocument and table streams whole
// Usage: bench_word [ROUNDS] [DOC_FILE...]   (default 5 rounds)

#include "bench/timing.h"
#include "parser/parser_process.h"
#include "reader/file_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Passes over the .doc files inside one timed sample, so that a sample spans many reads; the
// per-document figures divide it out again.
constexpr int DOC_REPEAT = 200;

// Writes a .docx whose document.xml is at least body_bytes long before compression, with the title
// as its first paragraph. Returns false when libzip cannot open, add to or write the archive.
bool write_docx(const QString& path, qint64 body_bytes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                     "<w:p><w:r><w:t>季度报告 第一章</w:t></w:r></w:p>";
    // The %1 takes the paragraph's number, so no two body paragraphs are identical.
    const QByteArray paragraph = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">正文段落，收入与成本的说明 "
                                                "text of the body %1</w:t></w:r></w:p>")
                                     .toUtf8();
    // The size is counted in UTF-8 bytes, not characters, and checked before each paragraph, so
    // the body may pass the target by part of one.
    for (int i = 0; xml.size() < body_bytes; ++i)
        xml += QString::fromUtf8(paragraph).arg(i).toUtf8();
    xml += "<w:sectPr/></w:body></w:document>";
    const QByteArray types = "<?xml version=\"1.0\"?><Types/>";
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, data] : {std::pair<const char*, const QByteArray*> {"[Content_Types].xml", &types},
                                     std::pair<const char*, const QByteArray*> {"word/document.xml", &xml}}) {
        // The last argument, 0, leaves the buffer with the caller: libzip reads it later, in
        // zip_close, so `types` and `xml` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, data->constData(), zip_uint64_t(data->size()), 0);
        // A successful add hands the source over to the archive; after a failed one it still
        // belongs here and has to be freed. zip_discard then drops the archive without writing it.
        if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // The compressing and writing happen in this call, so its result decides whether the document
    // exists.
    return zip_close(archive) == 0;
}

// The least work that reaches the title: inflate until the first paragraph closes and parse
// nothing. False means the archive or its entry did not open, or no paragraph end was found.
bool docx_floor(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    zip_file_t* entry = zip_fopen(archive, "word/document.xml", 0);
    bool found = false;
    if (entry) {
        QByteArray seen;
        char buffer[16384];
        zip_int64_t got = 0;
        // Stops at the first hit, so the rest of the body is not inflated. zip_fread gives 0 at
        // the end and -1 on an error, and both end the loop.
        while (!found && (got = zip_fread(entry, buffer, sizeof buffer)) > 0) {
            // The chunks are gathered rather than searched one by one, because a tag may be split
            // between two reads, such as "</w" and ":p>".
            seen.append(buffer, int(got));
            found = seen.contains("</w:p>");
        }
        zip_fclose(entry);
    }
    zip_close(archive);
    return found;
}

// Opens the compound file and reads its streams without interpreting them, as the lower bound for
// reading a .doc.
bool doc_floor(const QString& path)
{
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!input) {
        g_clear_error(&error);
        return false;
    }
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    // The compound file keeps its own hold on the input, so this reference can go at once, whether
    // or not the opening succeeded.
    g_object_unref(input);
    if (!ole) {
        g_clear_error(&error);
        return false;
    }
    bool read = false;
    for (const char* name : {"WordDocument", "1Table", "0Table"}) {
        GsfInput* stream = gsf_infile_child_by_name(ole, name);
        // A document need not hold both table streams, so a missing name is passed over, not
        // treated as a failure.
        if (!stream)
            continue;
        const gsf_off_t size = gsf_input_size(stream);
        // With a null buffer libgsf returns memory that belongs to the stream, so nothing is freed
        // here. An empty stream counts as read, although it may yield no pointer.
        read = gsf_input_read(stream, size_t(size), nullptr) != nullptr || size == 0;
        g_object_unref(stream);
    }
    g_object_unref(ole);
    return read;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    gsf_init();
    // Text that is not a number becomes 0 and then 1 round. File names are taken from the second
    // argument on, so the rounds must be given before any .doc file.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QStringList docs;
    for (int i = 2; i < argc; ++i)
        docs << QString::fromLocal8Bit(argv[i]);

    QTemporaryDir root;
    const QString docx = root.filePath(QStringLiteral("large.docx"));
    // 50 << 20 is 52,428,800 bytes of XML before compression; the file on disk is smaller.
    if (!write_docx(docx, 50 << 20)) {
        std::fprintf(stderr, "cannot write the .docx\n");
        return 1;
    }
    ParserProcess parser;
    parser.read_first_line(docx); // the process starts once per run, not per document
    // Turns false at the first .docx read without a result and stays so. `&=` does not
    // short-circuit, so the reads after a failure still run and are timed.
    bool all_read = true;
    std::vector<double> reader_ms, parser_ms, floor_ms, doc_ms, doc_floor_ms;
    for (int round = 0; round < rounds; ++round) {
        floor_ms.push_back(time_ms([&] { all_read &= docx_floor(docx); }));
        reader_ms.push_back(time_ms([&] { all_read &= FileReader::read_first_line(docx).has_value(); }));
        // The floor is measured again so that the reader and the parser each follow a floor
        // reading of their own; 5 rounds give 10 floor samples against 5 of each.
        floor_ms.push_back(time_ms([&] { all_read &= docx_floor(docx); }));
        // This time includes the exchange with the other process, which the reader's figure above
        // does not have.
        parser_ms.push_back(time_ms([&] { all_read &= parser.read_first_line(docx).line.has_value(); }));
        if (!docs.isEmpty()) {
            doc_floor_ms.push_back(time_ms([&] {
                for (int i = 0; i < DOC_REPEAT; ++i)
                    for (const QString& path : docs)
                        doc_floor(path);
            }));
            doc_ms.push_back(time_ms([&] {
                for (int i = 0; i < DOC_REPEAT; ++i)
                    for (const QString& path : docs)
                        FileReader::read_first_line(path);
            }));
        }
    }
    // A warning on stderr; the figures are still printed and the exit code stays 0.
    if (!all_read)
        std::fprintf(stderr, "the .docx gave no line\n");
    const double floor = median(floor_ms);
    std::printf(
        "docx 50 MB body: reader %.2f ms  parser %.2f ms  floor libzip %.2f ms  ratio reader %.2f  parser %.2f\n",
        median(reader_ms),
        median(parser_ms),
        floor,
        median(reader_ms) / floor,
        median(parser_ms) / floor);
    // One line per scenario for bench/run-all: scenario|product|floor|ratio|goal.
    std::printf("ROW|.docx, 50 MB body: reader / parser process|%.2f / %.2f ms|%.2f ms: libzip to the first "
                "paragraph|%.2f / %.2f|-\n",
                median(reader_ms),
                median(parser_ms),
                floor,
                median(reader_ms) / floor,
                median(parser_ms) / floor);
    // Without .doc files both sample lists are empty and the divisor below would be 0, so the
    // whole part is left out.
    if (!docs.isEmpty()) {
        // One sample covers DOC_REPEAT passes over every file: with 3 files that is 600 reads, so
        // a median of 120 ms is 0.2 ms per document.
        const double per_doc = median(doc_ms) / (DOC_REPEAT * docs.size());
        const double per_floor = median(doc_floor_ms) / (DOC_REPEAT * docs.size());
        std::printf("doc fixtures (%d): reader %.3f ms  floor libgsf %.3f ms  ratio %.2f\n",
                    int(docs.size()),
                    per_doc,
                    per_floor,
                    per_doc / per_floor);
        std::printf("ROW|.doc fixtures (%d): reader|%.3f ms|%.3f ms: libgsf, streams read whole|%.2f|-\n",
                    int(docs.size()),
                    per_doc,
                    per_floor,
                    per_doc / per_floor);
    }
    return 0;
}
