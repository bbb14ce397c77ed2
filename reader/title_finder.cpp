#include "reader/title_finder.h"

#include "base/unicode_text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace title_finder {

namespace {

// How far down a title is looked for: the top of page 1, headers and blank lines included.
constexpr int TOP_LINES = 30;
// At most this many lines make one title.
constexpr int MAX_TITLE_LINES = 3;
constexpr int MAX_TITLE_CODE_POINTS = 100;
// A line above the title longer than this is body text, so the "title" below it is a heading inside.
constexpr int MAX_HEADER_CODE_POINTS = 40;

struct Line
{
    QString text; // cleaned: Markdown marks and the spaces inside spaced-out CJK titles removed
    QString raw;
    double size = 0;
    bool styled = false;
    bool junk = false;
};

bool is_cjk(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

char32_t first_code_point(const QString& text)
{
    const QVector<uint> points = text.left(2).toUcs4();
    return points.isEmpty() ? 0 : points.first();
}

char32_t last_code_point(const QString& text)
{
    const QVector<uint> points = text.right(2).toUcs4();
    return points.isEmpty() ? 0 : points.last();
}

bool has_cjk(const QString& text)
{
    const QVector<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint c) { return is_cjk(c); });
}

QRegularExpression pattern(const QString& text)
{
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

QRegularExpression pattern_i(const QString& text)
{
    return QRegularExpression(
        text, QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
}

// Whitespace between two CJK characters is layout ("通　知", "会 议 纪 要"), not part of the words.
QString close_cjk_gaps(const QString& text)
{
    const QVector<uint> points = text.toUcs4();
    QString out;
    for (int i = 0; i < points.size(); ++i) {
        if (unicode_text::is_whitespace(points.at(i))) {
            int next = i;
            while (next < points.size() && unicode_text::is_whitespace(points.at(next)))
                ++next;
            if (!out.isEmpty() && next < points.size() && is_cjk(last_code_point(out)) && is_cjk(points.at(next))) {
                i = next - 1;
                continue;
            }
        }
        const char32_t c = points.at(i);
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

bool is_latin_alnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QString compact(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        if (!ch.isSpace() && ch != QChar(0x3000))
            out.append(ch);
    }
    return out;
}

int length_of(const QString& text)
{
    return unicode_text::code_point_count(text);
}

bool ends_sentence(const QString& text)
{
    static const QString marks = QStringLiteral("。！？；!?;…");
    if (text.isEmpty())
        return false;
    const QChar last = text.back();
    if (marks.contains(last))
        return true;
    // A Latin full stop ends a sentence, except after a one-letter initial or an abbreviation.
    return last == QLatin1Char('.') && text.count(QLatin1Char(' ')) >= 4;
}

// Ends as a line that introduces what follows ("各位同事：") or breaks off mid-sentence.
bool ends_open(const QString& text)
{
    static const QString marks = QStringLiteral("：:，,、（(");
    return !text.isEmpty() && marks.contains(text.back());
}

bool is_date(const QString& line)
{
    QString c = compact(line);
    static const QRegularExpression parens = pattern(QStringLiteral("^[（(](.*)[）)]$"));
    if (const QRegularExpressionMatch m = parens.match(c); m.hasMatch())
        c = m.captured(1);
    static const QRegularExpression label = pattern(QStringLiteral("^[^\\d:：]{1,8}[:：]"));
    c.remove(label);
    static const QRegularExpression chinese = pattern(QStringLiteral(
        "^(\\d{4}年(\\d{1,2}月(\\d{1,2}[日号])?)?|[〇零○Ｏ一二三四五六七八九]{4}年([一二三四五六七八九十]{1,3}月"
        "([一二三四五六七八九十]{1,3}日)?)?|\\d{1,2}月\\d{1,2}日)([(（]?(星期|周)[一二三四五六日天][)）]?)?$"));
    static const QRegularExpression numeric
        = pattern(QStringLiteral("^(\\d{4}[-/.]\\d{1,2}([-/.]\\d{1,2})?|\\d{1,2}[-/.]\\d{1,2}[-/.]\\d{4})$"));
    if (chinese.match(c).hasMatch() || numeric.match(c).hasMatch())
        return true;
    static const QString months = QStringLiteral("(jan(uary)?|feb(ruary)?|mar(ch)?|apr(il)?|may|june?|july?|aug(ust)?|"
                                                 "sep(t|tember)?|oct(ober)?|nov(ember)?|dec(ember)?)\\.?");
    static const QRegularExpression english = pattern_i(
        QStringLiteral(
            "^(date[:：]?\\s*)?((mon|tue|wed|thu|fri|sat|sun)[a-z]*,?\\s+)?(%1\\s+\\d{1,2}(st|nd|rd|th)?,?\\s+"
            "\\d{4}|\\d{1,2}(st|nd|rd|th)?\\s+%1,?\\s+\\d{4}|%1,?\\s+\\d{4})$")
            .arg(months));
    return english.match(line).hasMatch();
}

// Form lines: blanks to fill in, or several "label：value" fields on one line.
bool is_form_line(const QString& line)
{
    const int blanks = static_cast<int>(line.count(QLatin1Char('_')) + line.count(QChar(0xFF3F)));
    static const QRegularExpression blank_field = pattern(QStringLiteral("[:：]\\s*[_＿]{2,}"));
    if (blanks >= 3 && (blanks * 10 >= line.size() * 3 || blank_field.match(line).hasMatch()))
        return true;
    static const QRegularExpression field = pattern(QStringLiteral("(^|\\s)[^\\s:：]{1,6}[:：]"));
    int fields = 0;
    for (auto it = field.globalMatch(line); it.hasNext(); it.next())
        ++fields;
    return fields >= 2;
}

// What is never a title wherever it stands.
bool is_junk(const QString& line)
{
    if (!unicode_text::has_visible_character(line))
        return true;
    // Decoration rules and marks: nothing that reads as a word or a number.
    if (std::none_of(line.begin(), line.end(), [](QChar ch) { return ch.isLetterOrNumber(); }))
        return true;
    const QString c = compact(line);
    static const QVector<QRegularExpression> chinese = {
        // Secrecy and urgency marks.
        pattern(QStringLiteral("^(绝密|机密|秘密|内部|特急|加急|特提|平急)+$")),
        pattern(QStringLiteral("^(绝密|机密|秘密|内部)[★☆*].{0,20}$")),
        pattern(QStringLiteral("^.{0,8}★(启用前|考试结束前).{0,12}$")),
        pattern(QStringLiteral("^(密级|紧急程度|缓急)[:：]")),
        // Numbers alone: 份号, page numbers, figures.
        pattern(QStringLiteral("^[\\d.,:/%+()（）\\-]*\\d[\\d.,:/%+()（）\\-]*$")),
        pattern(QStringLiteral("^[-—–－]\\d+[-—–－]$")),
        pattern(QStringLiteral("^(第\\d+页([,，/]?共\\d+页)?|共\\d+页[,，/]?第\\d+页)$")),
        // The issuing office's header and the 发文字号 (with its 签发人).
        pattern(QStringLiteral("^(?!.*关于).{2,40}文件$")),
        pattern(QStringLiteral("^(?!.*关于).{0,24}[〔\\[［(（【]\\d{4}[〕\\]］)）】]第?\\d+号.{0,16}$")),
        pattern(QStringLiteral("签发人[:：]")),
        // Document numbers.
        pattern(QStringLiteral("^.{0,6}(编号|编码|文号|案号|单号|批号|档案号|序号)[:：]")),
        // Running headers of journals and internal papers.
        pattern(
            QStringLiteral("第\\d+卷|^第[\\d一二三四五六七八九十]+期$|内部(资料|刊物|文件)([,，]?注意保[存密管])?$")),
        pattern(QStringLiteral("^[·•・].{1,8}[·•・]$|^(论著|综述|述评|短篇论著|研究论文|临床研究|实验研究|个案报道)$")),
        pattern(QStringLiteral("有限(责任)?公司$")),
        // 附件, 附表.
        pattern(QStringLiteral("^(附件|附表|附录|附图)[\\dA-Za-z一二三四五六七八九十]*[:：]?$")),
        // A note in parentheses on a line of its own: exam times, dates, drafts.
        pattern(QStringLiteral("^[（(].*[）)]$")),
    };
    for (const QRegularExpression& re : chinese) {
        if (re.match(c).hasMatch())
            return true;
    }
    static const QVector<QRegularExpression> latin = {
        pattern_i(QStringLiteral("^page\\s*\\d+(\\s*(of|/)\\s*\\d+)?$")),
        pattern_i(QStringLiteral("^(no|nr|ref|doc(ument)?|contract|invoice)\\.?\\s*(no\\.?|#|number)?\\s*[:：#]?\\s*"
                                 "[a-z0-9\\-_/.]*\\d[a-z0-9\\-_/.]*$")),
        // A bare code such as LC-2026-118.
        pattern_i(QStringLiteral("^(?=[a-z0-9\\-_/.#]*\\d)(?=[a-z0-9\\-_/.#]*[\\-_/#])[a-z0-9\\-_/.#]+$")),
        pattern_i(QStringLiteral("\\bvol(ume)?\\.?\\s*\\d+|\\bissn\\b|^doi\\s*[:：]|^https?://|^www\\.")),
        pattern_i(QStringLiteral("^(research|original|review|short|brief)?\\s*(article|report|research|communication|"
                                 "paper)$|^(review|editorial|letter|commentary|perspective|case report)$")),
        pattern_i(QStringLiteral("^([\\w&,'-]+\\s+){0,5}(ltd|inc|llc|gmbh|corp|co|plc)\\.?$")),
        pattern_i(QStringLiteral("^(appendix|annex|attachment|exhibit)\\s*[a-z0-9]{0,3}\\s*:?$")),
    };
    for (const QRegularExpression& re : latin) {
        if (re.match(line).hasMatch())
            return true;
    }
    return is_date(line) || is_form_line(line);
}

// Markdown's heading marks and bold, and a "标题：" label, go; a "# " heading is the document's title mark.
QString strip_marks(const QString& text, bool* heading)
{
    static const QRegularExpression atx = pattern(QStringLiteral("^(#{1,6})\\s+(.*?)(\\s+#+)?$"));
    QString out = text;
    if (const QRegularExpressionMatch m = atx.match(out); m.hasMatch()) {
        *heading = m.capturedLength(1) == 1;
        out = m.captured(2);
    }
    static const QRegularExpression bold = pattern(QStringLiteral("^(\\*\\*|__)(.+)\\1$"));
    if (const QRegularExpressionMatch m = bold.match(out); m.hasMatch())
        out = m.captured(2);
    static const QRegularExpression label = pattern_i(QStringLiteral("^(标题|题目|title)\\s*[:：]\\s*(?=\\S)"));
    out.remove(label);
    return unicode_text::strip(out);
}

QVector<Line> prepare(const TitleCandidates& candidates)
{
    QVector<Line> lines;
    for (const TextLine& given : candidates.lines) {
        Line line;
        line.raw = unicode_text::strip(given.text);
        bool heading = false;
        line.text = close_cjk_gaps(strip_marks(line.raw, &heading));
        line.size = given.font_size;
        line.styled = given.title_style || heading;
        line.junk = is_junk(line.text) || is_form_line(line.raw);
        lines.append(line);
    }
    // A setext heading: the line over a rule of "=" is a level-1 title.
    static const QRegularExpression setext = pattern(QStringLiteral("^=+$"));
    for (int i = 1; i < lines.size(); ++i) {
        if (setext.match(lines.at(i).raw).hasMatch() && !lines.at(i - 1).junk)
            lines[i - 1].styled = true;
    }
    // A running header repeats on every page; a title drawn at body size or smaller is no display title.
    QHash<QString, int> seen;
    for (const Line& line : lines) {
        if (!line.junk)
            ++seen[line.text];
    }
    const auto repeated = [&](const Line& line) {
        return seen.value(line.text) > 1 && !line.styled && length_of(line.text) <= MAX_HEADER_CODE_POINTS
            && !ends_sentence(line.text);
    };
    double smallest = 0;
    for (const Line& line : lines) {
        if (line.size > 0 && (smallest == 0 || line.size < smallest))
            smallest = line.size;
    }
    for (Line& line : lines) {
        if (!line.junk && repeated(line) && line.size <= smallest)
            line.junk = true;
    }
    return lines;
}

bool visible(const Line& line)
{
    return unicode_text::has_visible_character(line.raw);
}

// The size most of the text at the top is drawn in; the smaller one when two weigh the same.
double body_size(const QVector<Line>& lines, int end)
{
    QHash<int, int> weight; // by tenths of a point
    for (int i = 0; i < end; ++i) {
        if (lines.at(i).size > 0 && visible(lines.at(i)))
            weight[qRound(lines.at(i).size * 10)] += length_of(lines.at(i).text);
    }
    int best = 0;
    int best_weight = -1;
    for (auto it = weight.cbegin(); it != weight.cend(); ++it) {
        if (it.value() > best_weight || (it.value() == best_weight && it.key() < best)) {
            best = it.key();
            best_weight = it.value();
        }
    }
    return best / 10.0;
}

bool same_size(double a, double b)
{
    return std::abs(a - b) < 0.25;
}

bool clearly_larger(double size, double body)
{
    return body > 0 && size >= body * 1.15 && size >= body + 1;
}

QString join(const QString& first, const QString& second)
{
    if (is_cjk(last_code_point(first)) || is_cjk(first_code_point(second)))
        return first + second;
    if (first.endsWith(QLatin1Char('-')) || first.endsWith(QChar(0x2014)))
        return first + second;
    return first + QLatin1Char(' ') + second;
}

// A wrapped title's next line: nothing else, no sentence ending before it, and not a "——" subtitle.
bool continues(const QString& so_far, const Line& next)
{
    if (ends_sentence(so_far) || ends_open(so_far) || !visible(next))
        return false;
    if (next.text.startsWith(QStringLiteral("——")) || next.text.startsWith(QStringLiteral("--")))
        return false;
    // "（征求意见稿）" belongs to the title; a note such as "（考试时间：120分钟）" does not.
    static const QRegularExpression note = pattern(QStringLiteral("^[（(][^:：]{1,20}[）)]$"));
    return !next.junk || note.match(compact(next.text)).hasMatch();
}

struct Run
{
    int first = -1;
    int last = -1;
    QString text;
};

template<typename SameRun> Run run_from(const QVector<Line>& lines, int start, int end, SameRun same_run)
{
    Run run {start, start, lines.at(start).text};
    while (run.last + 1 < end && run.last - run.first + 1 < MAX_TITLE_LINES) {
        const Line& next = lines.at(run.last + 1);
        if (!same_run(next) || !continues(run.text, next))
            break;
        const QString joined = join(run.text, next.text);
        if (length_of(joined) > MAX_TITLE_CODE_POINTS)
            break;
        run.text = joined;
        ++run.last;
    }
    return run;
}

bool fits_a_title(const QString& text)
{
    const int length = length_of(text);
    return length >= 1 && length <= MAX_TITLE_CODE_POINTS && !ends_open(text);
}

// Whether the lines above a title could be a page's header: short, and none a sentence of the body.
bool only_headers_above(const QVector<Line>& lines, int begin, int index)
{
    for (int i = begin; i < index; ++i) {
        const Line& line = lines.at(i);
        if (line.junk)
            continue;
        if (length_of(line.text) > MAX_HEADER_CODE_POINTS || ends_sentence(line.text) || ends_open(line.text))
            return false;
    }
    return true;
}

bool names_a_gongwen_kind(const QString& text)
{
    static const QRegularExpression kinds
        = pattern(QStringLiteral("(通知|决定|意见|报告|请示|批复|函|通报|公告|通告|办法|规定|方案|决议|命令|议案|纪要|"
                                 "细则|规划|要点|计划|总结|条例|规则|制度)([（(][^）)]{1,10}[）)])?$"));
    return kinds.match(text).hasMatch();
}

bool reads_as_gongwen_title(const QString& text)
{
    return text.contains(QStringLiteral("关于")) || names_a_gongwen_kind(text);
}

// Where the page's own title may start: below a 公文's 发文机关标志 and 发文字号, when anything follows.
int title_area_begin(const QVector<Line>& lines, int end)
{
    static const QRegularExpression header = pattern(
        QStringLiteral("^(?!.*关于).{2,40}文件$|^(?!.*关于).{0,24}[〔\\[［(（【]\\d{4}[〕\\]］)）】]第?\\d+号"));
    int begin = 0;
    for (int i = 0; i < end; ++i) {
        if (header.match(compact(lines.at(i).text)).hasMatch())
            begin = i + 1;
    }
    for (int i = begin; i < end; ++i) {
        if (!lines.at(i).junk)
            return begin;
    }
    return 0;
}

std::optional<Run> styled_title(const QVector<Line>& lines, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const Line& line = lines.at(i);
        if (!line.styled || line.junk)
            continue;
        // A heading under text drawn clearly larger is a section of the body; the larger text is the title.
        for (int above = begin; above < i; ++above) {
            if (!lines.at(above).junk && line.size > 0 && clearly_larger(lines.at(above).size, line.size))
                return std::nullopt;
        }
        if (!only_headers_above(lines, begin, i))
            return std::nullopt;
        const double size = line.size;
        Run run = run_from(lines, i, end, [size](const Line& next) {
            return next.styled && (size == 0 || next.size == 0 || same_size(size, next.size));
        });
        if (fits_a_title(run.text))
            return run;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Run> largest_title(const QVector<Line>& lines, int begin, int end)
{
    const double body = body_size(lines, end);
    std::optional<Run> best;
    double best_size = 0;
    bool best_gongwen = false;
    for (int i = begin; i < end; ++i) {
        const Line& line = lines.at(i);
        if (line.junk || !clearly_larger(line.size, body))
            continue;
        const double size = line.size;
        const Run run = run_from(lines, i, end, [size](const Line& next) { return same_size(size, next.size); });
        i = run.last;
        if (!fits_a_title(run.text) || !only_headers_above(lines, begin, run.first))
            continue;
        const bool gongwen = reads_as_gongwen_title(run.text);
        // A 公文's 标题 wins over a larger header line; otherwise the largest, the first of equals.
        const bool better = !best || (gongwen && !best_gongwen) || (gongwen == best_gongwen && size > best_size + 0.1);
        if (better) {
            best = run;
            best_size = size;
            best_gongwen = gongwen;
        }
    }
    return best;
}

bool list_item(const QString& text)
{
    static const QRegularExpression marker = pattern(
        QStringLiteral("^(\\d+[.、)）]|[一二三四五六七八九十]+、|[（(][一二三四五六七八九十\\d]+[）)]|[-•*·+]\\s)"));
    return marker.match(text).hasMatch();
}

// A table's head row: cells apart by tabs or wide gaps, or several short words in a CJK line.
bool table_row(const QString& raw)
{
    if (raw.contains(QLatin1Char('\t')) || raw.contains(QStringLiteral("   ")))
        return true;
    if (!has_cjk(raw))
        return false;
    const QStringList cells = raw.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return cells.size() >= 3
        && std::all_of(cells.begin(), cells.end(), [](const QString& cell) { return length_of(cell) <= 6; });
}

// A plain document's title: the first line that is not passed over, if it reads as a title.
std::optional<Run> plain_title(const QVector<Line>& lines, int end)
{
    int index = -1;
    for (int i = 0; i < end; ++i) {
        if (!lines.at(i).junk) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    const Line& line = lines.at(index);
    if (!fits_a_title(line.text) || ends_sentence(line.text) || list_item(line.text) || table_row(line.raw))
        return std::nullopt;
    if (length_of(line.text) > (has_cjk(line.text) ? 50 : 120))
        return std::nullopt;
    // A list of short items is no title and its items.
    int short_after = 0;
    int looked = 0;
    for (int i = index + 1; i < lines.size() && looked < 3; ++i) {
        if (!visible(lines.at(i)))
            continue;
        ++looked;
        if (length_of(lines.at(i).text) <= 8 && !ends_sentence(lines.at(i).text))
            ++short_after;
    }
    if (length_of(line.text) <= 8 && looked >= 3 && short_after == looked)
        return std::nullopt;
    // A 公文's 标题 wrapped in plain text: "关于……" continued by the line naming its kind.
    if (index + 1 < end && line.text.contains(QStringLiteral("关于")) && !names_a_gongwen_kind(line.text)
        && continues(line.text, lines.at(index + 1))) {
        const QString joined = join(line.text, lines.at(index + 1).text);
        if (length_of(joined) <= MAX_TITLE_CODE_POINTS && reads_as_gongwen_title(joined))
            return Run {index, index + 1, joined};
    }
    return Run {index, index, line.text};
}

bool is_junk_property(const QString& title)
{
    const QString text = unicode_text::strip(title);
    if (length_of(text) < 2 || !unicode_text::has_visible_character(text))
        return true;
    static const QRegularExpression junk = pattern_i(QStringLiteral(
        "^(microsoft (word|excel|powerpoint) - .*|untitled.*|无标题.*|wps office|wps 文字|"
        "powerpoint (演示文稿|presentation)|新建.*文档.*|文档\\d*|document\\d*|幻灯片\\s*\\d*|slide\\s*\\d*|"
        ".*\\.[a-z][a-z0-9]{1,4}|[a-z]+)$"));
    return junk.match(text).hasMatch() || is_junk(text);
}

void add_alternative(Found& found, const QString& title, Source source)
{
    if (title.isEmpty() || (found.chosen && found.chosen->title == title))
        return;
    for (const Choice& other : found.alternatives) {
        if (other.title == title)
            return;
    }
    found.alternatives.append(Choice {title, source});
}

} // namespace

QString source_word(Source source)
{
    switch (source) {
    case Source::FirstLine:
        return QStringLiteral("首行");
    case Source::TitleStyle:
        return QStringLiteral("标题样式");
    case Source::LargestText:
        return QStringLiteral("最大字号");
    case Source::Property:
        return QStringLiteral("文档属性");
    case Source::Ocr:
        return QStringLiteral("OCR");
    }
    return QString();
}

QString close_layout_gaps(const QString& line)
{
    const QVector<uint> points = line.toUcs4();
    QString out;
    for (int i = 0; i < points.size(); ++i) {
        const char32_t c = points.at(i);
        // One space only: a wider gap may be a column or a tab stop.
        if (c == ' ' && !out.isEmpty() && i + 1 < points.size()) {
            const char32_t before = last_code_point(out);
            const char32_t after = points.at(i + 1);
            if ((is_cjk(before) && (is_cjk(after) || is_latin_alnum(after)))
                || (is_latin_alnum(before) && is_cjk(after)))
                continue;
        }
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

std::optional<QString> first_line(const TitleCandidates& candidates)
{
    for (const TextLine& line : candidates.lines) {
        const QString text = unicode_text::strip(line.text);
        if (unicode_text::has_visible_character(text))
            return text;
    }
    return std::nullopt;
}

Found find_title(const TitleCandidates& candidates)
{
    Found found;
    const std::optional<QString> first = first_line(candidates);
    if (!first)
        return found;
    const QVector<Line> lines = prepare(candidates);
    const int end = std::min(static_cast<int>(lines.size()), TOP_LINES);
    const int begin = title_area_begin(lines, end);
    const std::optional<Run> styled = styled_title(lines, begin, end);
    const std::optional<Run> largest = largest_title(lines, begin, end);
    const QString property
        = is_junk_property(candidates.property_title) ? QString() : unicode_text::strip(candidates.property_title);

    if (styled) {
        found.chosen = Choice {styled->text, Source::TitleStyle};
    } else if (largest) {
        found.chosen = Choice {largest->text, Source::LargestText};
    } else if (const std::optional<Run> plain = plain_title(lines, end)) {
        found.chosen = Choice {plain->text, Source::FirstLine};
    } else if (!property.isEmpty()) {
        found.chosen = Choice {property, Source::Property};
    } else {
        found.chosen = Choice {*first, Source::FirstLine};
        found.fell_back = true;
    }

    // Lines read by recognition say so, whichever rule picked them.
    const Source line_source = candidates.recognised_by_ocr ? Source::Ocr : Source::FirstLine;
    if (candidates.recognised_by_ocr && found.chosen->source != Source::Property)
        found.chosen->source = Source::Ocr;
    add_alternative(found, *first, line_source);
    if (largest)
        add_alternative(found, largest->text, candidates.recognised_by_ocr ? Source::Ocr : Source::LargestText);
    add_alternative(found, property, Source::Property);
    return found;
}

} // namespace title_finder
