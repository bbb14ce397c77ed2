#!/usr/bin/python3
# Writes the labelled documents of bench_titles into this folder, with labels.tsv (file name, the
# title a person would give it; empty when no title can be read off it). The results are committed,
# so neither the tests nor the benchmark need this script's tools:
#   apt-get install -y python3-docx python3-reportlab fonts-wqy-microhei libreoffice-writer-nogui
#   tests/data/titles/make_titles.py
# A document is a list of lines: (text, points, style), style "" / "Title" / "Heading 1".
import os
import re
import subprocess
import zipfile

from docx import Document
from docx.shared import Pt
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))

BODY = "根据工作安排，现将有关事项说明如下，请各单位认真组织实施，确保各项工作落到实处。"
BODY2 = "各单位要高度重视，明确责任分工，按时报送工作进展情况。"
EN_BODY = "This document describes the work of the past year and the plans for the next one."
EN_BODY2 = "Questions about it may be sent to the office at any time during working hours."


def t(text, size=0, style=""):
    return (text, size, style)


def body(size, english=False):
    return [t(EN_BODY if english else BODY, size), t(EN_BODY2 if english else BODY2, size)]


DOCS = []


def add(name, label, lines, prop=None):
    DOCS.append((name, label, lines, prop))


# 公文: 份号, 密级, 紧急程度, 发文机关标志, 发文字号, 标题.
add("gongwen_notice.docx", "关于开展2026年度安全生产大检查的通知",
    [t("000123", 16), t("秘密★1年", 16), t("特急", 16), t("临川市卫生健康委员会文件", 36), t("", 16),
     t("临卫发〔2026〕12号", 16), t("关于开展2026年度安全生产", 22), t("大检查的通知", 22),
     t("各县（区）卫生健康委员会：", 16)] + body(16), "")
add("gongwen_points.pdf", "关于印发临川市2026年政务公开工作要点的通知",
    [t("临川市人民政府办公室文件", 30), t("临府办发〔2026〕3号", 16),
     t("关于印发临川市2026年政务公开工作要点的通知", 20), t("各县（区）人民政府，市政府各部门：", 16)] + body(16))
add("gongwen_budget.txt", "关于下达2026年部门预算的通知",
    [t("加急"), t("临川市财政局文件"), t("临财预〔2026〕21号"), t("关于下达2026年部门预算的通知"),
     t("市直各部门："), t(BODY)])
add("gongwen_reply.docx", "关于同意临川一中开设国际课程的批复",
    [t("临川市教育局", 30), t("临教函〔2026〕8号", 16), t("关于同意临川一中开设国际课程的批复", 22),
     t("临川一中：", 16)] + body(16), "Microsoft Word - 文档1.docx")
add("gongwen_bulletin.pdf", "临川市统计局关于2025年度统计执法检查情况的通报",
    [t("机密★启用前", 16), t("临川市统计局文件", 36), t("临统字〔2026〕5号", 16),
     t("临川市统计局关于2025年度统计执法", 22), t("检查情况的通报", 22), t("各县（区）统计局：", 16)] + body(16))
add("gongwen_plain.txt", "关于印发临川市2026年卫生健康工作要点的通知",
    [t("000318"), t("机密★启用前"), t("临川市卫生健康委员会文件"), t("临卫发〔2026〕7号"),
     t("关于印发临川市2026年卫生健康工作要点的通知"), t("各县（区）卫生健康委员会："), t(BODY)])
add("gongwen_joint.docx", "关于做好2026年春季农业生产工作的意见",
    [t("000456", 16), t("中共临川市委办公室", 30), t("临川市人民政府办公室文件", 30), t("临办发〔2026〕2号", 16),
     t("关于做好2026年春季农业生产工作的意见", 22), t("各县（区）委、人民政府：", 16)] + body(16))
add("gongwen_decision.pdf", "临川市人民政府关于表彰2025年度先进集体和先进个人的决定",
    [t("临川市人民政府", 36), t("临政发〔2026〕1号", 16), t("临川市人民政府关于表彰2025年度", 22),
     t("先进集体和先进个人的决定", 22), t("各县（区）人民政府：", 16)] + body(16))

# Exam papers.
add("exam_math.docx", "临川市2025—2026学年度第二学期期末考试七年级数学试题",
    [t("绝密★启用前", 10.5), t("临川市2025—2026学年度第二学期期末考试", 18), t("七年级数学试题", 18),
     t("（考试时间：120分钟 满分：150分）", 12), t("学校：________ 班级：________ 姓名：________", 12),
     t("一、选择题（每小题3分，共30分）", 12)] + body(12))
add("exam_chinese.pdf", "2026年临川市初中学业水平考试语文试卷",
    [t("秘密★启用前", 10.5), t("2026年临川市初中学业水平考试", 18), t("语文试卷", 18),
     t("注意事项：", 12)] + body(12))
add("exam_gaokao.txt", "2026年普通高等学校招生全国统一考试",
    [t("绝密★启用前"), t("2026年普通高等学校招生全国统一考试"), t("注意事项："), t(BODY)])
add("exam_physics.docx", "八年级物理第一次月考试卷",
    [t("学校：________ 班级：________ 姓名：________ 考号：________", 12), t("八年级物理第一次月考试卷", 18),
     t("一、填空题（每空1分，共20分）", 12)] + body(12))
add("exam_english.pdf", "Final Examination in English Literature",
    [t("Name: __________ Class: __________", 11), t("Final Examination in English Literature", 18),
     t("Time allowed: 2 hours", 11)] + body(11, True))

# A date, a number or an attachment mark above the title.
add("above_date.txt", "临川市第一季度经济运行分析", [t("2026年4月7日"), t("临川市第一季度经济运行分析"), t(BODY)])
add("above_contract_no.docx", "房屋租赁合同",
    [t("合同编号：LC-2026-118", 10.5), t("房屋租赁合同", 22), t("甲方（出租方）：临川市星河物业有限公司", 12)] + body(12))
add("above_attachment.txt", "临川市2026年重点项目清单", [t("附件3"), t("临川市2026年重点项目清单"), t(BODY)])
add("above_attachment_label.pdf", "临川市城市更新专项资金管理办法",
    [t("附件：", 16), t("临川市城市更新专项资金管理办法", 22)] + body(16))
add("above_number.txt", "Service Agreement", [t("No. 118"), t("Service Agreement"), t(EN_BODY)])
add("above_english_date.docx", "Minutes of the Board Meeting",
    [t("April 7, 2026", 11), t("Minutes of the Board Meeting", 0, "Title")] + body(11, True))
add("above_iso_date.pdf", "关于召开年度总结大会的通知",
    [t("2026-04-07", 10), t("关于召开年度总结大会的通知", 20), t("各部门：", 12)] + body(12))
add("above_code_and_date.txt", "统计数据质量核查报告",
    [t("编号：LCTJ-2026-009"), t("2026年4月7日"), t("统计数据质量核查报告"), t(BODY)])

# Running headers and letterheads above the title.
add("header_journal.pdf", "临川市居民健康素养调查",
    [t("中国卫生统计", 9), t("第43卷 第2期", 9), t("临川市居民健康素养调查", 18), t("张三 李四", 11)] + body(10.5))
add("header_english_journal.pdf", "Soil Moisture and Crop Yield",
    [t("Journal of Dryland Agriculture", 9), t("RESEARCH ARTICLE", 9), t("Soil Moisture and Crop Yield", 18),
     t("A. Author, B. Author", 11)] + body(10, True))
add("header_company_styled.docx", "Quarterly Sales Review",
    [t("Contoso Ltd.", 10), t("Quarterly Sales Review", 0, "Title")] + body(11, True), "Quarterly Sales Review")
add("header_internal.txt", "2026年一季度居民消费价格分析",
    [t("临川市统计局内部资料"), t("2026年一季度居民消费价格分析"), t(BODY)])
add("header_volume.txt", "城乡教育均衡发展研究", [t("第12卷 第4期"), t("城乡教育均衡发展研究"), t(BODY)])
add("header_company.docx", "员工考勤管理制度",
    [t("临川星河科技有限公司", 14), t("员工考勤管理制度", 22)] + body(12))
add("header_column.pdf", "高校图书馆服务创新研究",
    [t("临川师范学院学报", 9), t("·论著·", 9), t("高校图书馆服务创新研究", 18)] + body(10.5))
add("header_article_type.txt", "Soil Salinity in Coastal Farmland",
    [t("RESEARCH ARTICLE"), t("Soil Salinity in Coastal Farmland"), t(EN_BODY)])
add("header_newspaper.docx", "2026年新闻宣传工作要点",
    [t("临川日报社", 10), t("2026年新闻宣传工作要点", 22)] + body(12))
add("header_letterhead.pdf", "Employee Handbook",
    [t("Fabrikam Inc.", 10), t("Employee Handbook", 24)] + body(11, True))

# Titles wrapped over two lines.
add("wrapped_english.pdf", "Rainfall Trends in Coastal Regions, 1990-2020",
    [t("Journal of Coastal Research", 9), t("Rainfall Trends in Coastal", 18), t("Regions, 1990-2020", 18),
     t("A. Author", 11)] + body(10, True))
add("wrapped_styled.docx", "临川市国民经济和社会发展第十五个五年规划纲要",
    [t("临川市国民经济和社会发展", 0, "Title"), t("第十五个五年规划纲要", 0, "Title")] + body(12))
add("wrapped_draft.pdf", "临川市城市管理办法（征求意见稿）",
    [t("临川市城市管理办法", 22), t("（征求意见稿）", 22)] + body(16))
add("wrapped_sized.docx", "A Survey of Water Quality in the Lin River Basin",
    [t("A Survey of Water Quality in the", 20), t("Lin River Basin", 20)] + body(11, True))

# Decoration rules and Markdown marks.
add("markdown_heading.txt", "项目周报", [t("# 项目周报"), t(""), t(BODY)])
add("decorated.txt", "年度优秀员工名单",
    [t("********"), t("年度优秀员工名单"), t("********"), t(BODY)])
add("markdown_setext.txt", "Release Notes", [t("Release Notes"), t("============="), t(EN_BODY)])
add("markdown_bold.txt", "2026年春季运动会活动方案",
    [t("————————"), t("**2026年春季运动会活动方案**"), t(BODY)])

# A blank start, then the title.
add("blank_first.txt", "关于调整作息时间的通知", [t(""), t(""), t("关于调整作息时间的通知"), t(BODY)])
add("blank_first.docx", "2026年度工作总结", [t("", 12), t("2026年度工作总结", 12)] + body(12))
add("blank_spaces.txt", "Annual Report 2025", [t("   "), t(""), t("  Annual Report 2025"), t(EN_BODY)])

# Documents whose first line is the title.
add("plain_minutes.txt", "会议纪要", [t("会议纪要"), t("时间：2026年4月7日上午"), t(BODY)])
add("plain_summary.txt", "2026年度工作总结", [t("2026年度工作总结"), t(BODY)])
add("plain_month_plan.txt", "2026年4月工作计划", [t("2026年4月工作计划"), t(BODY)])
add("plain_english_minutes.txt", "Minutes of the Meeting of April 7, 2026",
    [t("Minutes of the Meeting of April 7, 2026"), t(EN_BODY)])
add("plain_bulletin.txt", "统计简报2026年第4期", [t("统计简报2026年第4期"), t(BODY)])
add("plain_secrets.txt", "秘密文件管理办法", [t("秘密文件管理办法"), t(BODY)])
add("plain_statistics.txt", "临川市2025年国民经济和社会发展统计公报",
    [t("临川市2025年国民经济和社会发展统计公报"), t(BODY)])
add("plain_fire.docx", "关于做好春季防火工作的通知",
    [t("关于做好春季防火工作的通知", 12), t("各单位：", 12)] + body(12), "关于做好春季防火工作的通知")
add("plain_checklist.docx", "Project Kickoff Notes", [t("Project Kickoff Notes", 11)] + body(11, True))
add("plain_speech.docx", "家长会发言稿", [t("家长会发言稿", 12), t("尊敬的各位家长：", 12)] + body(12))
add("plain_requirements.docx", "产品需求说明书", [t("产品需求说明书", 16)] + body(12), "untitled")
add("plain_library.pdf", "临川市图书馆读者须知", [t("临川市图书馆读者须知", 16)] + body(12))
add("plain_policy.pdf", "Travel Expense Policy", [t("Travel Expense Policy", 18)] + body(11, True))
add("plain_sales.pdf", "第三季度销售数据分析", [t("第三季度销售数据分析", 12)] + body(12))
add("plain_marathon.pdf", "2026年临川马拉松赛事指南", [t("2026年临川马拉松赛事指南", 20)] + body(12))

# No title a person could read off.
add("untitled_memo.txt", "", [t("明天上午九点开会，请大家准时参加。"), t("地点在三楼会议室。")])
add("untitled_list.txt", "", [t("牛奶"), t("鸡蛋"), t("面包"), t("苹果")])
add("untitled_numbers.txt", "", [t("12 34 56"), t("78 90 12"), t("34 56 78")])
add("untitled_table.txt", "", [t("姓名 年龄 成绩"), t("张三 18 90"), t("李四 17 85")])
add("untitled_letter.docx", "", [t("各位同事：", 12)] + body(12), "Microsoft Word - 文档1.docx")
add("untitled_dated_note.docx", "",
    [t("2026年4月7日", 12), t("今天和客户通了电话，对方同意下周签约。", 12)], "untitled")
add("untitled_figures.pdf", "", [t("1023 2048 4096", 12), t("8192 16384 32768", 12)])
add("untitled_note.pdf", "", [t("请把这份材料转交财务部王老师，谢谢。", 12)])
add("untitled_english.txt", "", [t("Please remember to lock the door when you leave."), t(EN_BODY2)])
add("untitled_todo.docx", "", [t("- 买票", 12), t("- 订酒店", 12), t("- 办签证", 12)])


def write_txt(path, lines):
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(text for text, _, _ in lines) + "\n")


def write_docx(path, lines, prop):
    document = Document()
    for text, size, style in lines:
        paragraph = document.add_paragraph(style=style or None)
        if text:
            run = paragraph.add_run(text)
            if size:
                run.font.size = Pt(size)
    core = document.core_properties
    core.title = prop or ""
    core.author = ""
    core.comments = ""
    core.last_modified_by = ""
    document.save(path)
    slim_docx(path)


# Parts of python-docx's template no reader needs: a thumbnail, a second copy of the styles, custom XML.
DROPPED = ("docProps/thumbnail.jpeg", "word/stylesWithEffects.xml", "customXml/")


def slim_docx(path):
    with zipfile.ZipFile(path) as source:
        parts = [(info.filename, source.read(info)) for info in source.infolist()]
    kept = []
    for name, data in parts:
        if name.startswith(DROPPED):
            continue
        if name.endswith(".rels") or name == "[Content_Types].xml":
            text = data.decode("utf-8")
            for dropped in DROPPED:
                stem = dropped.split("/", 1)[1] if dropped.startswith("word/") else dropped
                text = re.sub(r'<(Relationship|Override)[^>]*"[^"]*%s[^"]*"[^>]*/>' % re.escape(stem), "", text)
            data = text.encode("utf-8")
        kept.append((name, data))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for name, data in kept:
            out.writestr(name, data)


def write_pdf(path, lines, prop):
    pdf = canvas.Canvas(path, pagesize=A4, pageCompression=1)
    if prop is not None:
        pdf.setTitle(prop)
    width, height = A4
    y = height - 60
    for text, size, _ in lines:
        size = size or 12
        y -= size * 1.5
        if not text:
            continue
        pdf.setFont("WQY", size)
        text_width = pdfmetrics.stringWidth(text, "WQY", size)
        # Large lines are centred as titles are; the rest start at the margin.
        x = (width - text_width) / 2 if size > 12 else 60
        pdf.drawString(x, y, text)
    pdf.showPage()
    pdf.save()


# Word 97 copies of some .docx documents, as LibreOffice saves them (Chinese offices still send
# many .doc files); each keeps its .docx's label.
DOC_COPIES = ["gongwen_notice.docx", "blank_first.docx"]


def write_doc_copies(labels):
    by_name = {name: label for name, label, _, _ in DOCS}
    sources = [os.path.join(HERE, name) for name in DOC_COPIES]
    subprocess.run(["soffice", "--headless", "--convert-to", "doc", "--outdir", HERE] + sources, check=True,
                   capture_output=True)
    for name in DOC_COPIES:
        labels.append(f"{name[:-len('.docx')]}.doc\t{by_name[name]}")


def main():
    font_file = subprocess.check_output(["fc-match", "-f", "%{file}", "WenQuanYi Micro Hei"], text=True)
    pdfmetrics.registerFont(TTFont("WQY", font_file, subfontIndex=0))
    labels = ["file\tlabel"]
    for name, label, lines, prop in DOCS:
        path = os.path.join(HERE, name)
        if name.endswith(".txt"):
            write_txt(path, lines)
        elif name.endswith(".docx"):
            write_docx(path, lines, prop)
        else:
            write_pdf(path, lines, prop)
        labels.append(f"{name}\t{label}")
    write_doc_copies(labels)
    with open(os.path.join(HERE, "labels.tsv"), "w", encoding="utf-8") as out:
        out.write("\n".join(labels) + "\n")


if __name__ == "__main__":
    main()
