// corvanel-batch: runs one rename batch without a window and writes its records as JSON lines.
//   corvanel-batch [--ocr] --jsonl RECORDS OUTPUT_DIR [FILE...]

#include "reader/ocr/ocr_session.h"
#include "worker/rename_thread.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QByteArray json_line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject to_json(const RenameResult& result)
{
    return {
        {QStringLiteral("index"), result.index},
        {QStringLiteral("original_name"), result.original_name},
        {QStringLiteral("status"), result.status},
        {QStringLiteral("first_line"), result.first_line},
        {QStringLiteral("new_name"), result.new_name},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("success"), result.success},
    };
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const bool ocr = arguments.size() > 1 && arguments.at(1) == QLatin1String("--ocr");
    if (ocr)
        arguments.removeAt(1);
    if (arguments.size() < 4 || arguments.at(1) != QLatin1String("--jsonl")) {
        std::fputs("usage: corvanel-batch --jsonl RECORDS OUTPUT_DIR [FILE...]\n"
                   "       corvanel-batch --ocr --jsonl RECORDS OUTPUT_DIR [FILE...]   (scanned PDFs read by OCR)\n",
                   stderr);
        return 2;
    }
    if (ocr) {
        if (const std::optional<QString> reason = ocr::OcrSession::unavailable_reason()) {
            std::fprintf(stderr, "corvanel-batch: --ocr: OCR不可用: %s\n", qUtf8Printable(*reason));
            return 2;
        }
    }

    QFile records(arguments.at(2));
    if (!records.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr,
                     "corvanel-batch: cannot write %s: %s\n",
                     qUtf8Printable(arguments.at(2)),
                     qUtf8Printable(records.errorString()));
        return 1;
    }

    int exit_code = 0;
    RenameThread worker(arguments.mid(4), arguments.at(3));
    worker.set_ocr_enabled(ocr);
    QObject::connect(&worker, &RenameThread::item_completed, &app, [&](const RenameResult& result) {
        if (records.write(json_line(to_json(result))) < 0)
            exit_code = 1;
        records.flush();
    });
    QObject::connect(&worker, &RenameThread::finished_signal, &app, [&](const RenameStats& stats) {
        const QJsonObject summary {
            {QStringLiteral("total"), stats.total},
            {QStringLiteral("success"), stats.success},
            {QStringLiteral("fail"), stats.fail},
            {QStringLiteral("skip"), stats.skip},
        };
        if (records.write(json_line(summary)) < 0 || !records.flush())
            exit_code = 1;
    });
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    worker.start();
    QCoreApplication::exec();
    worker.wait();
    if (exit_code != 0)
        std::fprintf(stderr, "corvanel-batch: writing %s failed\n", qUtf8Printable(arguments.at(2)));
    return exit_code;
}
