#!/usr/bin/env python3
"""Writes the OFD fixtures of this folder from the structure GB/T 33190 gives a package:
OFD.xml -> DocBody/DocRoot -> Document.xml -> Pages/Page/@BaseLoc -> Content.xml, with TextObject
(Boundary, CTM, Size) and TextCode (X, Y, DeltaX). All texts are made up for the tests.

    python3 make_ofd_fixtures.py        # in tests/data/ofd
"""
import zipfile

NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'


def ofd_xml(title=None):
    info = f'<ofd:DocInfo><ofd:DocID>0f1e2d3c</ofd:DocID>' + (f'<ofd:Title>{title}</ofd:Title>' if title else '') + \
        '<ofd:Creator>fixture</ofd:Creator></ofd:DocInfo>'
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<ofd:OFD {NS} Version="1.0" DocType="OFD">'
            f'<ofd:DocBody>{info}<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>')


def document_xml(templates=''):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<ofd:Document {NS}><ofd:CommonData>'
            '<ofd:MaxUnitID>100</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>'
            f'</ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>{templates}</ofd:CommonData>'
            '<ofd:Pages><ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml"/>'
            '<ofd:Page ID="2" BaseLoc="Pages/Page_1/Content.xml"/></ofd:Pages></ofd:Document>')


def text_object(id_, x, y, w, h, size, codes, ctm=None):
    """codes: (text, X, Y, DeltaX or None) relative to the boundary."""
    ctm_attr = f' CTM="{ctm}"' if ctm else ''
    body = ''.join(
        f'<ofd:TextCode X="{cx}" Y="{cy}"' + (f' DeltaX="{dx}"' if dx else '') + f'>{text}</ofd:TextCode>'
        for text, cx, cy, dx in codes)
    return (f'<ofd:TextObject ID="{id_}" Boundary="{x} {y} {w} {h}" Font="3" Size="{size}"{ctm_attr}>'
            f'<ofd:FillColor Value="0 0 0"/>{body}</ofd:TextObject>')


def content_xml(objects, template=''):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<ofd:Page {NS}>{template}<ofd:Content>'
            f'<ofd:Layer ID="10">{"".join(objects)}</ofd:Layer></ofd:Content></ofd:Page>')


PUBLIC_RES = (f'<?xml version="1.0" encoding="UTF-8"?>\n<ofd:Res {NS} BaseLoc="Res"><ofd:Fonts>'
              '<ofd:Font ID="3" FontName="宋体" FamilyName="宋体"/></ofd:Fonts></ofd:Res>')
SECOND_PAGE = content_xml([text_object(90, 20, 20, 100, 10, 4, [('第二页的文字', 0, 5, None)])])


def write(name, page, title=None, templates='', extra=None):
    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('OFD.xml', ofd_xml(title))
        z.writestr('Doc_0/Document.xml', document_xml(templates))
        z.writestr('Doc_0/PublicRes.xml', PUBLIC_RES)
        z.writestr('Doc_0/Pages/Page_0/Content.xml', page)
        z.writestr('Doc_0/Pages/Page_1/Content.xml', SECOND_PAGE)
        for part, data in (extra or {}).items():
            z.writestr(part, data)


def main():
    # The title is drawn last, below-to-above order in the file; the body first.
    write('title_drawn_last.ofd', content_xml([
        text_object(11, 25, 60, 160, 8, 4, [('本季度共走访客户四十二家，新签合同十一份。', 0, 5, None)]),
        text_object(12, 25, 70, 160, 8, 4, [('第二段正文。', 0, 5, None)]),
        text_object(13, 50, 30, 110, 12, 8, [('季度工作总结：华东区', 0, 9, 'g 9 8')]),
    ]), title='季度工作总结')
    # One line drawn as three text objects, out of order, one of them through a CTM.
    write('split_line.ofd', content_xml([
        text_object(21, 90, 40, 40, 10, 6, [('关于开展', 0, 7, 'g 3 6')]),
        text_object(22, 40, 40, 50, 10, 6, [('临川市卫生健康委员会', 0, 7, 'g 9 5')]),
        text_object(23, 114, 40, 60, 10, 3, [('夏季爱国卫生运动的通知', 0, 3.5, 'g 10 3')], ctm='2 0 0 2 0 0'),
        text_object(24, 25, 70, 160, 8, 4, [('各县区卫生健康局：', 0, 5, None)]),
    ]))
    # A running header above the title, in a smaller size.
    write('header_above_title.ofd', content_xml([
        text_object(31, 40, 45, 130, 12, 7, [('Annual Report of the Year', 0, 8, None)]),
        text_object(32, 20, 10, 80, 6, 3, [('临川市统计局内部资料', 0, 4, None)]),
        text_object(33, 25, 80, 160, 8, 4, [('Sales grew in every region.', 0, 5, None)]),
    ]), title='Annual Report')
    # An invoice: the fixed headings on a template page, the values on the page itself.
    template = content_xml([
        text_object(41, 70, 12, 80, 10, 6, [('电子发票（普通发票）', 0, 7, 'g 9 6')]),
        text_object(42, 10, 35, 30, 6, 3, [('购买方信息', 0, 4, None)]),
        text_object(43, 110, 35, 30, 6, 3, [('销售方信息', 0, 4, None)]),
        text_object(44, 10, 70, 30, 6, 3, [('项目名称', 0, 4, None)]),
    ])
    write('invoice.ofd', content_xml([
        text_object(51, 150, 20, 50, 5, 3, [('发票号码：24312000000012345678', 0, 4, None)]),
        text_object(52, 12, 42, 80, 5, 3, [('名称：临川市示例科技有限公司', 0, 4, None)]),
        text_object(53, 12, 76, 80, 5, 3, [('*信息技术服务*软件维护费', 0, 4, None)]),
    ], template='<ofd:Template TemplateID="7" ZOrder="Background"/>'),
        templates='<ofd:TemplatePage ID="7" BaseLoc="Tpls/Tpl_0/Content.xml"/>',
        extra={'Doc_0/Tpls/Tpl_0/Content.xml': template})
    # A first page with nothing on it; the text is on page 2.
    write('empty_page.ofd', content_xml([]))
    # A scanned page: an image, no text.
    write('scan.ofd', (f'<?xml version="1.0" encoding="UTF-8"?>\n<ofd:Page {NS}><ofd:Content><ofd:Layer ID="10">'
                       '<ofd:ImageObject ID="61" Boundary="0 0 210 297" CTM="210 0 0 297 0 0" ResourceID="5"/>'
                       '</ofd:Layer></ofd:Content></ofd:Page>'))
    # An archive cut in the middle: no central directory.
    with open('title_drawn_last.ofd', 'rb') as whole:
        data = whole.read()
    with open('damaged.ofd', 'wb') as cut:
        cut.write(data[:len(data) // 2])
    # Mislabelled: an OFD saved under a Word name.
    with open('ofd_as.doc', 'wb') as copy:
        copy.write(open('split_line.ofd', 'rb').read())


if __name__ == '__main__':
    main()
