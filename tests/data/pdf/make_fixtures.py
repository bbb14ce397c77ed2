#!/usr/bin/env python3
"""Writes the PDF fixtures that QPdfWriter cannot make: run it in this directory (Python 3 only).

zero-pages.pdf         a page tree with no pages
cr-only-line-ends.pdf  one text string whose lines end in carriage returns only; its ToUnicode
                       map keeps byte 0x0D as U+000D, so an extractor that keeps control
                       characters sees them
cjk-cmap.pdf           Chinese in the non-embedded font STSong-Light through the predefined CMap
                       UniGB-UCS2-H: Poppler reads it only with poppler-data's CMaps
damaged.pdf            the first 200 bytes of cr-only-line-ends.pdf: header and broken objects,
                       no cross-reference table
"""


def pdf(objects):
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


IDENTITY_TO_UNICODE = b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def /CMapType 2 def
1 begincodespacerange <00> <FF> endcodespacerange
1 beginbfrange <00> <FF> <0000> endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end"""

cr_only = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    stream(b"BT /F1 12 Tf 40 700 Td (Title line\rSecond line\r) Tj ET"),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
    stream(IDENTITY_TO_UNICODE),
])
# 季度报告 / 正文二行 as UCS-2 codes.
cjk_cmap = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    stream(b"BT /F1 16 Tf 40 700 Td <5B635EA662A5544A> Tj 0 -24 Td <6B6365874E8C884C> Tj ET"),
    b"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [6 0 R] >>",
    b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light"
    b" /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> /FontDescriptor 7 0 R >>",
    b"<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0"
    b" /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>",
])
zero_pages = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [] /Count 0 >>",
])

with open("cr-only-line-ends.pdf", "wb") as f:
    f.write(cr_only)
with open("cjk-cmap.pdf", "wb") as f:
    f.write(cjk_cmap)
with open("zero-pages.pdf", "wb") as f:
    f.write(zero_pages)
with open("damaged.pdf", "wb") as f:
    f.write(cr_only[:200])
