// Writes the image-only PDF fixtures of the OCR tests into the current directory:
//   scan-latin.pdf    a Latin title above body text
//   scan-chinese.pdf  a Chinese title above body text
//   scan-header.pdf   a contract number above the title, as many contracts carry it
//   scan-blank.pdf    an empty sheet with scanner speckle
//   scan-gongwen.pdf  an official document: copy number, secrecy mark, issuing office, document
//                     number, then its title
// Each page is text drawn into a grey image (so the true first line is known) and nothing else.
// Run it from tests/data/pdf with QT_QPA_PLATFORM=offscreen; the output is committed.

#include "bench/scan_pages.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr int DPI = 150;

bool write(const char* name, const QList<scan_pages::Line>& lines, const scan_pages::Degradation& degradation)
{
    QFile file(QString::fromLatin1(name));
    const QByteArray pdf = scan_pages::image_only_pdf(scan_pages::render_page(lines, DPI, degradation), DPI);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", name, qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // A sheet slightly off-white with grey toner, not skewed: the tests compare lines exactly.
    scan_pages::Degradation scanned;
    scanned.paper = 248;
    scanned.ink = 35;

    const QList<scan_pages::Line> latin_body = {
        {QStringLiteral("This agreement is made between the parties named below."), 11, false, false, 18},
        {QStringLiteral("1. Scope. The supplier shall provide the services in the schedule."), 11, false, false, 8},
    };
    const QList<scan_pages::Line> chinese_body = {
        {QStringLiteral("甲乙双方经友好协商，就下列事项达成一致，共同遵守。"), 11, false, false, 18},
        {QStringLiteral("第一条 本合同自双方签字盖章之日起生效。"), 11, false, false, 8},
    };
    scan_pages::Degradation speckled = scanned;
    speckled.noise_percent = 1;

    const bool ok
        = write("scan-latin.pdf",
                QList<scan_pages::Line> {{QStringLiteral("Service Agreement"), 22, true, true, 0}} + latin_body,
                scanned)
        && write("scan-chinese.pdf",
                 QList<scan_pages::Line> {{QStringLiteral("房屋租赁合同"), 22, true, true, 0}} + chinese_body,
                 scanned)
        && write("scan-header.pdf",
                 QList<scan_pages::Line> {{QStringLiteral("合同编号：HT-2027-0415"), 10, false, false, 0},
                                          {QStringLiteral("技术服务协议"), 22, true, true, 24}}
                     + chinese_body,
                 scanned)
        && write("scan-blank.pdf", {}, speckled)
        && write("scan-gongwen.pdf",
                 QList<scan_pages::Line> {{QStringLiteral("000123"), 12, false, false, 0},
                                          {QStringLiteral("机密★1年"), 12, false, false, 4},
                                          {QStringLiteral("临川市卫生健康委员会文件"), 26, true, true, 24},
                                          {QStringLiteral("临卫发〔2026〕12号"), 14, false, true, 18},
                                          {QStringLiteral("关于开展夏季爱国卫生运动的通知"), 18, true, true, 30},
                                          {QStringLiteral("各县（区）卫生健康委员会："), 12, false, false, 18}}
                     + chinese_body,
                 scanned);
    return ok ? 0 : 1;
}
