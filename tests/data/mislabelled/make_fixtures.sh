#!/bin/sh
# Documents whose extension lies, as web systems and people make them: converted by LibreOffice
# Writer from ../odt/src and renamed, plus an HTML page saved as .doc written here in GBK.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
soffice --headless --convert-to rtf --outdir "$tmp" ../odt/src/chinese_title.fodt
soffice --headless --convert-to docx --outdir "$tmp" ../odt/src/latin_title.fodt
soffice --headless --convert-to doc --outdir "$tmp" ../odt/src/table_first.fodt
soffice --headless --convert-to odt --outdir "$tmp" ../odt/src/spaces_and_breaks.fodt
mv "$tmp/chinese_title.rtf" rtf_as.doc
mv "$tmp/latin_title.docx" docx_as.doc
mv "$tmp/table_first.doc" doc_as.docx
mv "$tmp/spaces_and_breaks.odt" odt_as.docx
cp ../pdf/two-columns.pdf pdf_as.doc
python3 - <<'PY'
page = '''<html xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:w="urn:schemas-microsoft-com:office:word">
<head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"><title>导出文件</title>
<style>p { margin: 0 }</style><script>var x = "<p>不是正文</p>";</script></head>
<body><!-- 导出自办公系统 --><div class=WordSection1>
<p class=MsoTitle><span>关于2026年度&nbsp;考核结果的通报<o:p></o:p></span></p>
<p>各部门：</p></div></body></html>
'''
open('html_as.doc', 'wb').write(page.encode('gbk'))
# The same as Word's "single file web page" (MIME, quoted-printable), as office systems send .doc.
import quopri
html = quopri.encodestring(page.encode('gbk')).decode('ascii')
mht = ('MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary="----=_NextPart_01"\r\n\r\n'
       'This document is a Single File Web Page, also known as a Web Archive file.\r\n\r\n'
       '------=_NextPart_01\r\nContent-Location: file:///C:/x.htm\r\n'
       'Content-Transfer-Encoding: quoted-printable\r\nContent-Type: text/html; charset="gb2312"\r\n\r\n'
       + html.replace('\n', '\r\n') + '\r\n------=_NextPart_01--\r\n')
open('mht_as.doc', 'wb').write(mht.encode('ascii'))
PY
# Bytes no reader knows, under a Word name.
printf 'just some words, no document\n' > text_as.doc
rm -r "$tmp"
