// The title a person would give a document, from its first lines: what is passed over, what the
// document marks as its title, wrapped titles, the property title, and what is left as it was.
#include "reader/title_finder.h"

#include <QtTest>

using title_finder::Choice;
using title_finder::Found;
using title_finder::Source;

// Feeds hand-built documents to title_finder and checks the title it picks, where that title came
// from and whether it had to fall back. Small helpers turn strings into lines with a size and a
// title mark, doc() bundles them into a TitleCandidates, and the test slots pass that to
// find_title or first_line; close_layout_gaps is tested on bare strings. The rows travel through
// Qt Test's data tables, which hold column values by meta-type, so TitleCandidates and Source have
// to be declared here before a slot uses them as columns. Slots share no state except two constant
// body sentences.
Q_DECLARE_METATYPE(TitleCandidates)
Q_DECLARE_METATYPE(Source)

namespace {

// Size 0 stands for a line whose size is unknown, so rows built only from such lines never expect
// LargestText. The braces fill TextLine by position: text, size, title mark. This and the next two
// helpers depend on that order.
TextLine plain(const QString& text)
{
    return TextLine {text, 0, false};
}

// The size is a double because rows use half sizes such as 10.5.
TextLine sized(const QString& text, double size)
{
    return TextLine {text, size, false};
}

// The size defaults to 0, so a row can test the title mark alone; passing one sets the mark
// against larger or smaller text.
TextLine styled(const QString& text, double size = 0)
{
    return TextLine {text, size, true};
}

// The defaults let a row name only what it tests. The OCR flag comes last, so a recognised page
// without a property title has to pass an empty QString first.
TitleCandidates doc(const QVector<TextLine>& lines, const QString& property = QString(), bool ocr = false)
{
    TitleCandidates candidates;
    candidates.lines = lines;
    candidates.property_title = property;
    candidates.recognised_by_ocr = ocr;
    return candidates;
}

// Blank strings become lines too, so the finder receives the blank lines and has to skip them
// itself.
TitleCandidates text_doc(const QStringList& lines)
{
    QVector<TextLine> given;
    for (const QString& line : lines)
        given.append(plain(line));
    return doc(given);
}

// Joins title and source so that one comparison covers both and a failure prints both. The two
// values go in with a single arg call, so a %1 or %2 inside a title would not be replaced in turn.
QString describe(const Choice& choice)
{
    return QStringLiteral("%1 (%2)").arg(choice.title, title_finder::source_word(choice.source));
}

// A full sentence ending in 。 that gives a title something to stand above. It must be neither
// joined to the title nor picked over it; where it comes first, the result is expected to count as
// a fallback.
const QString BODY = QStringLiteral("根据工作安排，现将有关事项通知如下，请各单位认真组织实施，确保各项工作落到实处。");
// The same role for English titles, so that they stand above a sentence in their own script.
const QString EN_BODY
    = QStringLiteral("This report describes the work of the past year and the plans for the next one.");

} // namespace

// Qt Test runs the private slots as tests and pairs them by name: for each test it first calls the
// slot with the same name plus _data, then runs the test once per row. The class has no fields, so
// any test or row can be run alone.
class TestTitleFinder : public QObject
{
    Q_OBJECT

private slots:
    // The _data suffix is what ties the table to its test; if only one of the pair is renamed,
    // QFETCH finds no column to read.
    void passed_over_data();
    void passed_over();
    void english_passed_over_data();
    void english_passed_over();
    void find_title_data();
    void find_title();
    void property_title_data();
    void property_title();
    void alternatives_data();
    void alternatives();
    void nothing_to_read_data();
    void nothing_to_read();
    void first_line_data();
    void first_line();
    void layout_gaps_closed_data();
    void layout_gaps_closed();
};

// Each kind of line that is no title, above a plain-text title.
void TestTitleFinder::passed_over_data()
{
    // One column is enough because passed_over() supplies the title and the body. The column name
    // has to match the variable name given to QFETCH.
    QTest::addColumn<QString>("above");

    // Pairs of row name and line text. Each text is a complete line; find_title_data holds the
    // counterpart, titles that merely contain such text, so 秘密★启用前 is passed over here while
    // 秘密文件管理办法 is kept there.
    const char* const rows[][2] = {
        {"secret, until opened", "绝密★启用前"},
        {"secret", "秘密★启用前"},
        {"confidential", "机密"},
        {"confidential for a year, urgent", "机密★1年 特急"},
        {"extra urgent", "特急"},
        {"urgent", "加急"},
        {"copy number", "000123"},
        {"issuing office header", "临川市卫生健康委员会文件"},
        {"two offices' header", "中共临川市委办公室 临川市人民政府办公室文件"},
        {"document number", "临卫发〔2026〕12号"},
        {"document number with signer", "临卫报〔2026〕3号 签发人：王明"},
        {"date", "2026年4月7日"},
        {"date in Chinese numerals", "二〇二六年四月七日"},
        {"date with a label", "发布日期：2026-04-07"},
        {"numeric date", "2026-04-07"},
        {"date in parentheses", "（2026年4月7日）"},
        {"contract number", "合同编号：LC-2026-118"},
        {"bare code", "LC-2026-118"},
        {"page number with dashes", "-4-"},
        {"page of pages", "第1页 共3页"},
        {"internal paper header", "临川市统计局内部资料"},
        {"volume and issue", "第12卷 第4期"},
        {"journal column", "·论著·"},
        {"company letterhead", "临川星河科技有限公司"},
        {"attachment number", "附件3"},
        {"attachment label", "附件："},
        {"form line", "学校：____ 班级：____ 姓名：____"},
        {"blank to fill in", "________________"},
        {"exam fields", "考试时间：120分钟 满分：150分"},
        {"stars", "********"},
        {"dashes", "————————"},
        {"equals signs", "====="},
        {"blank", ""},
        {"spaces only", "\u3000\u3000 "},
    };
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[1]);
}

void TestTitleFinder::passed_over()
{
    QFETCH(QString, above);
    // The title itself starts with a place name and holds a year, so a rule for offices or dates
    // that matched too broadly would skip it and fail every row.
    const QString title = QStringLiteral("临川市2026年度工作总结");
    const Found found = title_finder::find_title(text_doc({above, title, BODY}));
    // QVERIFY leaves the test function on failure, so the lines below dereference chosen only when
    // it holds a value.
    QVERIFY(found.chosen);
    QCOMPARE(found.chosen->title, title);
    // FirstLine is expected although the title is the second line: the source names the rule that
    // chose it, the first line left after passing over the others, not its position. No line has a
    // size or a mark that could decide instead.
    QCOMPARE(found.chosen->source, Source::FirstLine);
    // Tells a title that was recognised from a first line returned for want of one.
    QVERIFY(!found.fell_back);
}

void TestTitleFinder::english_passed_over_data()
{
    QTest::addColumn<QString>("above");

    // Again whole lines only: April 7, 2026 is passed over here, but "Minutes of the Meeting of
    // April 7, 2026" is expected to stay a title in find_title_data.
    const char* const rows[][2] = {
        {"date", "April 7, 2026"},
        {"day first date", "7 April 2026"},
        {"dated with weekday", "Tuesday, April 7, 2026"},
        {"number", "No. 118"},
        {"reference", "Ref: CT-2026/118"},
        {"page of pages", "Page 1 of 3"},
        {"company", "Contoso Ltd."},
        {"article type", "RESEARCH ARTICLE"},
        {"volume", "Vol. 12, No. 4"},
        {"doi", "doi: 10.1000/xyz123"},
        {"appendix", "Appendix B"},
    };
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[1]);
}

void TestTitleFinder::english_passed_over()
{
    QFETCH(QString, above);
    const QString title = QStringLiteral("Annual Report of the Harbour Trust");
    const Found found = title_finder::find_title(text_doc({above, title, EN_BODY}));
    QVERIFY(found.chosen);
    // Comparing the text also catches a fallback, since that would return the line above instead
    // of the title.
    QCOMPARE(found.chosen->title, title);
}

void TestTitleFinder::find_title_data()
{
    // Each row has to stream its values in the order of these four columns and with these types.
    // Plain literals such as "Quarterly Review" fit the QString column because Qt Test stores a
    // streamed const char* as a QString.
    QTest::addColumn<TitleCandidates>("candidates");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("fell_back");

    // The notice in one piece. The wrapped rows split it after 安全生产 and expect exactly this string
    // back, with nothing inserted at the join.
    const QString notice = QStringLiteral("关于开展2026年度安全生产大检查的通知");

    // The document's own mark.
    QTest::newRow("title style under a letterhead")
        << doc({plain(QStringLiteral("Contoso Ltd.")), styled(QStringLiteral("Quarterly Review")), plain(EN_BODY)})
        << "Quarterly Review" << Source::TitleStyle << false;
    QTest::newRow("markdown heading mark stripped")
        << text_doc({QStringLiteral("# 项目周报"), BODY}) << QStringLiteral("项目周报") << Source::TitleStyle << false;
    // A line of equals signs is passed over on its own, but directly under a line it marks that
    // line as the title.
    QTest::newRow("markdown title over a rule")
        << text_doc({QStringLiteral("Release Notes"), QStringLiteral("============="), EN_BODY}) << "Release Notes"
        << Source::TitleStyle << false;
    // With two hashes the mark is still stripped from the text, but the line wins only as the
    // first line, not as a marked title.
    QTest::newRow("markdown lower heading is no title mark")
        << text_doc({QStringLiteral("## 本周进展"), BODY}) << QStringLiteral("本周进展") << Source::FirstLine << false;
    // The name at size 10 comes first but loses to 22, which stands above the body's 16.
    QTest::newRow("largest text") << doc(
        {sized(QStringLiteral("临川日报"), 10), sized(notice, 22), sized(BODY, 16), sized(BODY, 16)})
                                  << notice << Source::LargestText << false;
    // Both lines have size 22. The earlier one wins, and the body between them keeps them from
    // being joined as one wrapped title.
    QTest::newRow("largest text, the first of two equal")
        << doc({sized(QStringLiteral("会议纪要"), 22), sized(BODY, 12), sized(QStringLiteral("附：议程安排"), 22)})
        << QStringLiteral("会议纪要") << Source::LargestText << false;
    // A title mark does not win outright: the marked line at 16 sits below unmarked text at 22, so
    // the larger line is the title.
    QTest::newRow("a heading under clearly larger text is a section") << doc(
        {sized(QStringLiteral("2026年度工作总结"), 22), styled(QStringLiteral("一、主要成绩"), 16), sized(BODY, 12)})
                                                                      << QStringLiteral("2026年度工作总结")
                                                                      << Source::LargestText << false;
    // Size 16 beats the body's 12, but a sentence has already opened the document, so the larger
    // line counts as a section heading and the first line is returned as a fallback.
    QTest::newRow("large text under a body sentence is no title")
        << doc({sized(BODY, 12), sized(QStringLiteral("一、主要成绩"), 16), sized(BODY, 12)}) << BODY
        << Source::FirstLine << true;
    // Sizes are known but equal, so they single out no line and the choice rests on the text, as
    // it does for plain lines.
    QTest::newRow("one size throughout") << doc({sized(QStringLiteral("会议纪要"), 12), sized(BODY, 12)})
                                         << QStringLiteral("会议纪要") << Source::FirstLine << false;
    // The spaces used to stretch a short title are removed, so the result equals the title typed
    // normally.
    QTest::newRow("spaced-out title closed up") << doc({sized(QStringLiteral("会 议 纪 要"), 22), sized(BODY, 16)})
                                                << QStringLiteral("会议纪要") << Source::LargestText << false;
    // The page number is passed over as in plain text, but the OCR flag changes the reported
    // source from FirstLine to Ocr.
    QTest::newRow("recognised page") << doc(
        {plain(QStringLiteral("-1-")), plain(QStringLiteral("临川市2026年度工作总结")), plain(BODY)}, QString(), true)
                                     << QStringLiteral("临川市2026年度工作总结") << Source::Ocr << false;

    // Wrapped titles.
    QTest::newRow("wrapped, CJK joined directly") << doc({sized(QStringLiteral("关于开展2026年度安全生产"), 22),
                                                          sized(QStringLiteral("大检查的通知"), 22),
                                                          sized(QStringLiteral("各县（区）卫生健康委员会："), 16),
                                                          sized(BODY, 16)})
                                                  << notice << Source::LargestText << false;
    // The join depends on the script: Coastal and Regions need a space between them, while Chinese
    // halves are put together directly. The unmarked body line ends the title.
    QTest::newRow("wrapped, Latin joined with a space")
        << doc({styled(QStringLiteral("Rainfall Trends in Coastal"), 18),
                styled(QStringLiteral("Regions, 1990-2020"), 18),
                plain(EN_BODY)})
        << "Rainfall Trends in Coastal Regions, 1990-2020" << Source::TitleStyle << false;
    // A line in parentheses at the title's size belongs to the title and is joined without a
    // space.
    QTest::newRow("wrapped with a draft note") << doc(
        {sized(QStringLiteral("临川市城市管理办法"), 22), sized(QStringLiteral("（征求意见稿）"), 22), sized(BODY, 16)})
                                               << QStringLiteral("临川市城市管理办法（征求意见稿）")
                                               << Source::LargestText << false;
    // Both lines have size 22, but the first ends in ！, which closes it; the second is then just
    // another line of equal size, and the earlier one wins.
    QTest::newRow("a sentence's end is no wrap")
        << doc({sized(QStringLiteral("欢迎新同学！"), 22), sized(QStringLiteral("入学须知"), 22), sized(BODY, 12)})
        << QStringLiteral("欢迎新同学！") << Source::LargestText << false;
    // The subtitle differs in two ways, a smaller size and a leading dash; the next row keeps the
    // size equal so that the dash alone has to stop the join.
    QTest::newRow("a smaller subtitle is not joined")
        << doc({sized(QStringLiteral("2026年度工作总结"), 22),
                sized(QStringLiteral("——在全市工作会议上的讲话"), 16),
                sized(BODY, 16)})
        << QStringLiteral("2026年度工作总结") << Source::LargestText << false;
    QTest::newRow("a dash subtitle of the same size is not joined") << doc(
        {sized(QStringLiteral("守正创新"), 22), sized(QStringLiteral("——在全市工作会议上的讲话"), 22), sized(BODY, 16)})
                                                                    << QStringLiteral("守正创新") << Source::LargestText
                                                                    << false;
    // Without sizes the wrap has to be read from the text itself: the first two lines are joined,
    // and the salutation ending in a colon is left out.
    QTest::newRow("wrapped plain-text notice") << text_doc(
        {QStringLiteral("关于开展2026年度安全生产"), QStringLiteral("大检查的通知"), QStringLiteral("各单位："), BODY})
                                               << notice << Source::FirstLine << false;

    // 公文.
    const QVector<TextLine> gongwen_head = {sized(QStringLiteral("000123"), 16),
                                            sized(QStringLiteral("秘密★1年"), 16),
                                            sized(QStringLiteral("特急"), 16),
                                            sized(QStringLiteral("临川市卫生健康委员会文件"), 36),
                                            sized(QString(), 0),
                                            sized(QStringLiteral("临卫发〔2026〕12号"), 16)};
    // The office header at 36 is larger than the title at 22, so size alone would pick the wrong
    // line. The header has to be ruled out before sizes are compared; then 22 is the largest left,
    // and its two lines are joined.
    QTest::newRow("公文") << doc(gongwen_head
                                 + QVector<TextLine> {sized(QStringLiteral("关于开展2026年度安全生产"), 22),
                                                      sized(QStringLiteral("大检查的通知"), 22),
                                                      sized(QStringLiteral("各县（区）卫生健康委员会："), 16),
                                                      sized(BODY, 16)})
                          << notice << Source::LargestText << false;
    // The header lacks the ending 文件 that the previous row has, yet at 36 it must still lose to
    // the title at 22. A document number follows it.
    QTest::newRow("公文, header without 文件")
        << doc({sized(QStringLiteral("临川市卫生健康委员会"), 36),
                sized(QStringLiteral("临卫函〔2026〕5号"), 16),
                sized(QStringLiteral("关于同意设立临川市第二人民医院的批复"), 22),
                sized(BODY, 16)})
        << QStringLiteral("关于同意设立临川市第二人民医院的批复") << Source::LargestText << false;
    // The hardest header of the three: neither 文件 nor a document number, only an office name at 30
    // above a title at 22.
    QTest::newRow("公文, letterhead without number")
        << doc({sized(QStringLiteral("临川市人民政府办公室"), 30),
                sized(QStringLiteral("关于调整作息时间的通知"), 22),
                sized(BODY, 16)})
        << QStringLiteral("关于调整作息时间的通知") << Source::LargestText << false;
    // The same kind of head without sizes: four lines have to be passed over by their text before
    // the title is reached.
    QTest::newRow("公文 in plain text") << text_doc({QStringLiteral("000123"),
                                                     QStringLiteral("机密★启用前"),
                                                     QStringLiteral("临川市卫生健康委员会文件"),
                                                     QStringLiteral("临卫发〔2026〕12号"),
                                                     QStringLiteral("关于印发临川市2026年卫生健康工作要点的通知"),
                                                     BODY})
                                        << QStringLiteral("关于印发临川市2026年卫生健康工作要点的通知")
                                        << Source::FirstLine << false;

    // Exam papers.
    QTest::newRow("exam paper") << doc({sized(QStringLiteral("绝密★启用前"), 10.5),
                                        sized(QStringLiteral("临川市2025—2026学年度第二学期期末考试"), 18),
                                        sized(QStringLiteral("七年级数学试题"), 18),
                                        sized(QStringLiteral("（考试时间：120分钟 满分：150分）"), 12),
                                        sized(QStringLiteral("学校：________ 班级：________ 姓名：________"), 12),
                                        sized(QStringLiteral("一、选择题（每小题3分，共30分）"), 12),
                                        sized(BODY, 12)})
                                << QStringLiteral("临川市2025—2026学年度第二学期期末考试七年级数学试题")
                                << Source::LargestText << false;
    // The heading 注意事项： directly under the title must not be taken for its second line.
    QTest::newRow("exam paper in plain text")
        << text_doc({QStringLiteral("绝密★启用前"),
                     QStringLiteral("2026年普通高等学校招生全国统一考试"),
                     QStringLiteral("注意事项："),
                     BODY})
        << QStringLiteral("2026年普通高等学校招生全国统一考试") << Source::FirstLine << false;

    // Papers under a journal's header.
    QTest::newRow("journal header") << doc({sized(QStringLiteral("中国卫生统计"), 9),
                                            sized(QStringLiteral("第43卷 第2期"), 9),
                                            sized(QStringLiteral("临川市居民健康素养调查"), 18),
                                            sized(QStringLiteral("张三 李四"), 11),
                                            sized(BODY, 10.5),
                                            sized(BODY, 10.5)})
                                    << QStringLiteral("临川市居民健康素养调查") << Source::LargestText << false;
    // The author line at 11 is also larger than the body's 10, so being above body size is not
    // enough; the two lines at 16 are the largest and are joined with a space.
    QTest::newRow("english journal header")
        << doc({sized(QStringLiteral("Journal of Coastal Research"), 9),
                sized(QStringLiteral("RESEARCH ARTICLE"), 9),
                sized(QStringLiteral("Rainfall Trends in Coastal"), 16),
                sized(QStringLiteral("Regions, 1990-2020"), 16),
                sized(QStringLiteral("A. Author, B. Author"), 11),
                sized(EN_BODY, 10),
                sized(EN_BODY, 10)})
        << "Rainfall Trends in Coastal Regions, 1990-2020" << Source::LargestText << false;
    // No sizes help here. The first line turns up again after the body text, and that repeat is
    // what sets a running header apart from the title, which appears once.
    QTest::newRow("running header repeated in plain text")
        << text_doc({QStringLiteral("临川师范学院学报"),
                     QStringLiteral("城乡教育差距研究"),
                     BODY,
                     QStringLiteral("临川师范学院学报"),
                     BODY})
        << QStringLiteral("城乡教育差距研究") << Source::FirstLine << false;

    // Contracts.
    QTest::newRow("contract number above the title")
        << doc({sized(QStringLiteral("合同编号：LC-2026-118"), 10.5),
                sized(QStringLiteral("房屋租赁合同"), 22),
                sized(QStringLiteral("甲方（出租方）：临川市星河物业有限公司"), 12),
                sized(BODY, 12)})
        << QStringLiteral("房屋租赁合同") << Source::LargestText << false;
    // There is no body sentence at all; the party line after the title must neither join it nor
    // keep it from being recognised.
    QTest::newRow("contract in plain text") << text_doc(
        {QStringLiteral("合同编号：LC-2026-118"), QStringLiteral("技术服务合同"), QStringLiteral("甲方：临川市统计局")})
                                            << QStringLiteral("技术服务合同") << Source::FirstLine << false;

    // First lines that already are the title stay as they are, dates and numbers in them too.
    QTest::newRow("title with a year") << text_doc({QStringLiteral("2026年度工作总结"), BODY})
                                       << QStringLiteral("2026年度工作总结") << Source::FirstLine << false;
    // A year and month followed by more words stay a title, whereas 2026年4月7日 alone is passed
    // over.
    QTest::newRow("title with a month") << text_doc({QStringLiteral("2026年4月工作计划"), BODY})
                                        << QStringLiteral("2026年4月工作计划") << Source::FirstLine << false;
    QTest::newRow("english title with a date")
        << text_doc({QStringLiteral("Minutes of the Meeting of April 7, 2026"), EN_BODY})
        << "Minutes of the Meeting of April 7, 2026" << Source::FirstLine << false;
    // An issue number inside a named bulletin is kept, whereas 第12卷 第4期 alone is passed over.
    QTest::newRow("bulletin issue") << text_doc({QStringLiteral("统计简报2026年第4期"), BODY})
                                    << QStringLiteral("统计简报2026年第4期") << Source::FirstLine << false;
    QTest::newRow("title about secrets") << text_doc({QStringLiteral("秘密文件管理办法"), BODY})
                                         << QStringLiteral("秘密文件管理办法") << Source::FirstLine << false;

    // Nothing reads as a title: the first line as it is.
    QTest::newRow("memo") << text_doc({QStringLiteral("明天上午九点开会，请大家准时参加。"), BODY})
                          << QStringLiteral("明天上午九点开会，请大家准时参加。") << Source::FirstLine << true;
    // Four short items with nothing to set the first apart. The text returned is still the first
    // line, so only fell_back shows that no title was recognised.
    QTest::newRow("list") << text_doc(
        {QStringLiteral("牛奶"), QStringLiteral("鸡蛋"), QStringLiteral("面包"), QStringLiteral("苹果")})
                          << QStringLiteral("牛奶") << Source::FirstLine << true;
    QTest::newRow("table of numbers") << text_doc({QStringLiteral("12 34 56"), QStringLiteral("78 90 12")})
                                      << QStringLiteral("12 34 56") << Source::FirstLine << true;
    // The fallback line keeps its spaces, unlike the spaced-out title above, which is closed up
    // when chosen.
    QTest::newRow("table head") << text_doc(
        {QStringLiteral("姓名 年龄 成绩"), QStringLiteral("张三 18 90"), QStringLiteral("李四 17 85")})
                                << QStringLiteral("姓名 年龄 成绩") << Source::FirstLine << true;
    // The date is passed over, and neither the salutation nor the body can be a title, so the
    // search ends empty-handed and returns the very date it had skipped.
    QTest::newRow("a date over a letter")
        << text_doc({QStringLiteral("2026年4月7日"), QStringLiteral("各位同事："), BODY})
        << QStringLiteral("2026年4月7日") << Source::FirstLine << true;
    QTest::newRow("only a date") << text_doc({QStringLiteral("2026年4月7日")}) << QStringLiteral("2026年4月7日")
                                 << Source::FirstLine << true;
}

void TestTitleFinder::find_title()
{
    QFETCH(TitleCandidates, candidates);
    QFETCH(QString, title);
    QFETCH(Source, source);
    QFETCH(bool, fell_back);

    const Found found = title_finder::find_title(candidates);
    QVERIFY(found.chosen);
    // Going through describe() on both sides makes a failing row show the title and the source
    // together.
    QCOMPARE(describe(*found.chosen), describe(Choice {title, source}));
    // Needs its own check, because the same source appears with both values: 会议纪要 and 牛奶 are both
    // FirstLine, but only the latter is a fallback.
    QCOMPARE(found.fell_back, fell_back);
}

// The property title is taken when the text gives no title, and only when it is one.
void TestTitleFinder::property_title_data()
{
    // The second column says whether the property is used when the text offers no title;
    // property_title() also tries each value against a text that has one.
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("taken");

    QTest::newRow("chinese title") << QStringLiteral("临川市2026年度工作总结") << true;
    QTest::newRow("english title") << QStringLiteral("Harbour Trust Annual Report") << true;
    QTest::newRow("surrounding spaces") << QStringLiteral("  季度报告  ") << true;
    QTest::newRow("word's file title") << QStringLiteral("Microsoft Word - 文档1.docx") << false;
    QTest::newRow("untitled") << QStringLiteral("untitled") << false;
    QTest::newRow("Untitled document") << QStringLiteral("Untitled document") << false;
    QTest::newRow("无标题") << QStringLiteral("无标题") << false;
    // Two Latin words are not enough by themselves: this program name is refused, while "Harbour
    // Trust Annual Report" is taken.
    QTest::newRow("WPS Office") << QStringLiteral("WPS Office") << false;
    QTest::newRow("PowerPoint") << QStringLiteral("PowerPoint 演示文稿") << false;
    QTest::newRow("file name") << QStringLiteral("report_final_v2.pdf") << false;
    QTest::newRow("chinese file name") << QStringLiteral("工作总结.doc") << false;
    // A single Latin word is refused, but the Chinese 季度报告, also without inner spaces, is taken;
    // the row below refuses a single character.
    QTest::newRow("one latin word") << QStringLiteral("Normal") << false;
    QTest::newRow("one character") << QStringLiteral("报") << false;
    // Lines passed over in the text, such as a bare date, are no better as a property title.
    QTest::newRow("a date") << QStringLiteral("2026-04-07") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestTitleFinder::property_title()
{
    QFETCH(QString, property);
    QFETCH(bool, taken);

    // A letter whose first line is a date: no title in the text.
    const TitleCandidates candidates
        = doc({plain(QStringLiteral("2026年4月7日")), plain(QStringLiteral("各位同事：")), plain(BODY)}, property);
    const Found found = title_finder::find_title(candidates);
    QVERIFY(found.chosen);
    if (taken) {
        // The property is expected trimmed, so "  季度报告  " has to come back as 季度报告.
        QCOMPARE(describe(*found.chosen), describe(Choice {property.trimmed(), Source::Property}));
    } else {
        // With the property refused, the result is the date line that the search had passed over.
        QCOMPARE(describe(*found.chosen), describe(Choice {QStringLiteral("2026年4月7日"), Source::FirstLine}));
        // A refused property must not return as a suggestion either, so the alternatives are
        // searched for its source.
        for (const Choice& other : found.alternatives)
            QVERIFY2(other.source != Source::Property, qPrintable(describe(other)));
    }

    // A title in the text wins over the property's.
    const Found titled = title_finder::find_title(doc({plain(QStringLiteral("会议纪要")), plain(BODY)}, property));
    QVERIFY(titled.chosen);
    QCOMPARE(titled.chosen->title, QStringLiteral("会议纪要"));
}

void TestTitleFinder::alternatives_data()
{
    QTest::addColumn<TitleCandidates>("candidates");
    QTest::addColumn<QStringList>("expected"); // "title (source)", in order

    const QString notice = QStringLiteral("关于调整作息时间的通知");
    // The marked line is missing from the expected list because it is the choice. The first line
    // is offered as it stands although a letterhead is passed over as a title, and the order is
    // first line, largest text, property.
    QTest::newRow("first line, largest text, property") << doc({plain(QStringLiteral("Contoso Ltd.")),
                                                                styled(QStringLiteral("Quarterly Review"), 14),
                                                                sized(QStringLiteral("Highlights"), 20),
                                                                sized(EN_BODY, 11),
                                                                sized(EN_BODY, 11)},
                                                               QStringLiteral("Q3 Review 2026"))
                                                        << QStringList {QStringLiteral("Contoso Ltd. (首行)"),
                                                                        QStringLiteral("Highlights (最大字号)"),
                                                                        QStringLiteral("Q3 Review 2026 (文档属性)")};
    // First line, largest text and property all give the chosen text, so no alternative is left.
    QTest::newRow("none equal to the chosen") << doc({sized(notice, 22), sized(BODY, 16)}, notice) << QStringList();
    // The first line and the property are both 000123; it is listed once, under the source that
    // comes first in the order.
    QTest::newRow("none equal to another")
        << doc({sized(QStringLiteral("000123"), 16), sized(notice, 22), sized(BODY, 16)}, QStringLiteral("000123"))
        << QStringList {QStringLiteral("000123 (首行)")};
    QTest::newRow("junk property left out")
        << doc({sized(QStringLiteral("临川日报"), 10), sized(notice, 22), sized(BODY, 16)},
               QStringLiteral("Microsoft Word - 文档1.docx"))
        << QStringList {QStringLiteral("临川日报 (首行)")};
    // On a recognised page the first line is labelled OCR instead of 首行, and even a bare page
    // number is offered. The property keeps its inner space.
    QTest::newRow("recognised lines") << doc(
        {plain(QStringLiteral("-1-")), plain(notice), plain(BODY)}, QStringLiteral("扫描件 2026"), true)
                                      << QStringList {QStringLiteral("-1- (OCR)"),
                                                      QStringLiteral("扫描件 2026 (文档属性)")};
}

void TestTitleFinder::alternatives()
{
    QFETCH(TitleCandidates, candidates);
    QFETCH(QStringList, expected);

    const Found found = title_finder::find_title(candidates);
    QVERIFY(found.chosen);
    QStringList got;
    for (const Choice& other : found.alternatives)
        got << describe(other);
    // Comparing whole lists checks the number, order, text and source of the alternatives at once.
    QCOMPARE(got, expected);
}

void TestTitleFinder::nothing_to_read_data()
{
    QTest::addColumn<TitleCandidates>("candidates");

    QTest::newRow("no lines") << doc({});
    QTest::newRow("blank lines only") << text_doc({QString(), QString(), QString()});
    QTest::newRow("invisible characters only") << text_doc({QStringLiteral("\u200B\u3000"), QStringLiteral(" ")});
    // The same property title is taken in property_title() when the text has lines; without a
    // visible line it must not be used.
    QTest::newRow("property title without lines") << doc({}, QStringLiteral("临川市2026年度工作总结"));
}

void TestTitleFinder::nothing_to_read()
{
    QFETCH(TitleCandidates, candidates);
    const Found found = title_finder::find_title(candidates);
    QVERIFY(!found.chosen);
    // Both entry points have to agree that there is nothing to read, each by returning no value.
    QVERIFY(!title_finder::first_line(candidates));
}

// The first-line mode takes the first visible line as it stands, marks and all.
void TestTitleFinder::first_line_data()
{
    QTest::addColumn<TitleCandidates>("candidates");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first line") << text_doc({QStringLiteral("会议纪要"), BODY}) << QStringLiteral("会议纪要");
    QTest::newRow("after blank lines") << text_doc({QString(), QStringLiteral("\u3000"), QStringLiteral("会议纪要")})
                                       << QStringLiteral("会议纪要");
    QTest::newRow("surrounding whitespace")
        << text_doc({QStringLiteral(" \u3000会议纪要\t")}) << QStringLiteral("会议纪要");
    // The date is returned here, whereas find_title passes such a line over when a title follows.
    QTest::newRow("junk is not passed over")
        << text_doc({QStringLiteral("2026年4月7日"), QStringLiteral("会议纪要")}) << QStringLiteral("2026年4月7日");
    // find_title strips this hash mark and treats the line as a marked title; here it stays in the
    // text.
    QTest::newRow("marks kept") << text_doc({QStringLiteral("# 项目周报")}) << QStringLiteral("# 项目周报");
}

void TestTitleFinder::first_line()
{
    QFETCH(TitleCandidates, candidates);
    QFETCH(QString, expected);
    // A missing result becomes an empty string, which matches no row because every expected text
    // is non-empty, so the failure is reported without dereferencing an empty optional.
    QCOMPARE(title_finder::first_line(candidates).value_or(QString()), expected);
}

void TestTitleFinder::layout_gaps_closed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("closed");
    // A single space between a Chinese character and a digit is closed on both sides of the
    // number.
    QTest::newRow("digits between CJK") << QStringLiteral("临川市 2026 年重点建设项目清单")
                                        << QStringLiteral("临川市2026年重点建设项目清单");
    QTest::newRow("a Latin word between CJK") << QStringLiteral("使用 Python 编程") << QStringLiteral("使用Python编程");
    QTest::newRow("spaced CJK") << QStringLiteral("会 议 纪 要") << QStringLiteral("会议纪要");
    // Each gap is judged by its neighbours: those touching 年 close, while the one between Annual
    // and Report stays.
    QTest::newRow("Latin words keep their spaces")
        << QStringLiteral("2026 年 Annual Report") << QStringLiteral("2026年Annual Report");
    QTest::newRow("English only") << QStringLiteral("Annual Report 2026") << QStringLiteral("Annual Report 2026");
    // A single space between these characters would close, but three in a row are kept, as between
    // table columns.
    QTest::newRow("a wide gap stays") << QStringLiteral("姓名   年龄") << QStringLiteral("姓名   年龄");
    // The hyphen is neither a letter nor a digit, so the single spaces around it stay even next to
    // Chinese text.
    QTest::newRow("punctuation beside CJK stays spaced")
        << QStringLiteral("附件 - 清单") << QStringLiteral("附件 - 清单");
}

void TestTitleFinder::layout_gaps_closed()
{
    QFETCH(QString, line);
    QFETCH(QString, closed);
    QCOMPARE(title_finder::close_layout_gaps(line), closed);
}

QTEST_GUILESS_MAIN(TestTitleFinder)
#include "test_title_finder.moc"
