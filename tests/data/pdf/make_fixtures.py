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

Pages where the order text is drawn in, or its place on the line, is not the order it is read in:
margins.pdf            a version at the left margin and a date at the right, on one baseline
two-columns.pdf        a full-width title over two columns whose lines share baselines
bottom-up.pdf          Chinese drawn from the bottom up: a figure caption first, the heading last
page-numbers.pdf       four page numbers in a row at the top of a page of thumbnails
rotated.pdf            a portrait page shown in landscape (/Rotate 90), its text drawn turned so
                       it reads upright on screen

Encrypted with the standard security handler (revision 3, 128-bit RC4):
owner-password.pdf     an owner password only: opens without asking, as viewers open it
user-password.pdf      a user password: nothing can be read without it
"""

import hashlib


def pdf(objects, trailer_extra=b""):
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer_extra, xref)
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
# Every printable byte to U+0001.
CONTROL_TO_UNICODE = (b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Control-UCS def /CMapType 2 def
1 begincodespacerange <00> <FF> endcodespacerange
1 beginbfrange <20> <7E> [""" + b" ".join([b"<0001>"] * 95) + b"""] endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end""")

unmapped_font = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    stream(b"BT /F1 26 Tf 180 740 Td (Service Agreement) Tj ET BT /F1 11 Tf 72 700 Td (This agreement is made between the parties named below.) Tj ET"),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
    stream(CONTROL_TO_UNICODE),
])
zero_pages = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [] /Count 0 >>",
])

def one_page(content, fonts, page_extra=b""):
    """A one-page A4 document; fonts are the bodies of /F1, /F2, ... in order."""
    font_refs = b" ".join(b"/F%d %d 0 R" % (i + 1, 5 + i) for i in range(len(fonts)))
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]" + page_extra
        + b" /Resources << /Font << " + font_refs + b" >> >> /Contents 4 0 R >>",
        stream(content),
    ] + fonts


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def latin_text(runs, size=12):
    """One text object per (x, y, text) run, drawn in the order given."""
    return b"\n".join(b"BT /F1 %d Tf %d %d Td (%s) Tj ET" % (size, x, y, text) for x, y, text in runs)


def cjk_text(runs, size=16):
    """As latin_text, in the STSong-Light font of cjk-cmap.pdf; texts are Python strings."""
    return b"\n".join(b"BT /F1 %d Tf %d %d Td <%s> Tj ET" % (size, x, y, text.encode("utf-16-be").hex().upper().encode())
                      for x, y, text in runs)


STSONG = [
    b"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [6 0 R] >>",
    b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light"
    b" /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> /FontDescriptor 7 0 R >>",
    b"<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0"
    b" /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>",
]

margins = pdf(one_page(latin_text([
    (56, 780, b"v2.0"),
    (480, 780, b"2022-04-04"),
    (56, 700, b"Reference Manual", ),
    (56, 680, b"for the command line tools"),
]), [HELVETICA]))

# Each column line is drawn right after the line beside it, as a typesetter writes them out.
column_runs = [(180, 780, b"Annual Report of the Year")]
for row, (left, right) in enumerate([
    (b"Revenue grew in every", b"Costs fell for the third"),
    (b"region this year, led", b"year running, mostly in"),
    (b"by the new offices.", b"logistics and rent."),
]):
    column_runs += [(56, 730 - 16 * row, left), (320, 730 - 16 * row, right)]
two_columns = pdf(one_page(latin_text(column_runs), [HELVETICA]))

bottom_up = pdf(one_page(cjk_text([
    (300, 400, "\u2190 顶线"),
    (300, 360, "\u2190 底线"),
    (60, 600, "方块字的每个字占据同样大小的空间"),
    (60, 640, "汉字结构示意"),
    (60, 760, "中国方块字"),
]), STSONG))

page_numbers = pdf(one_page(latin_text([
    (80, 790, b"-4-"),
    (220, 790, b"-5-"),
    (360, 790, b"-6-"),
    (500, 790, b"-7-"),
    (56, 60, b"Thumbnails of pages 4 to 7"),
]), [HELVETICA]))

# Turned a quarter to the left in the page's own space, so the quarter turn to the right that
# /Rotate 90 asks of a viewer stands the lines upright. The page's left edge (x = 0) is then the top.
rotated = pdf(one_page(b"\n".join(
    b"BT /F1 14 Tf 0 1 -1 0 %d %d Tm (%s) Tj ET" % (x, y, text) for x, y, text in [
        (60, 60, b"Quarterly Figures"),
        (100, 60, b"Sales by region, in thousands"),
        (120, 60, b"North 120   South 95   East 143"),
    ]), [HELVETICA], b" /Rotate 90"))

PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) % 256])
    return bytes(out)


def rc4_rounds(key, data):
    """RC4 with the key, then 19 more times with the key's bytes XORed with 1 to 19."""
    for round_ in range(20):
        data = rc4(bytes(b ^ round_ for b in key), data)
    return data


def md5_rounds(data, length):
    digest = hashlib.md5(data).digest()
    for _ in range(50):
        digest = hashlib.md5(digest[:length]).digest()
    return digest[:length]


def encrypted(objects, user_password, owner_password, permissions=-3904):
    """The objects under the standard security handler, revision 3, with a 128-bit key."""
    length = 16
    file_id = hashlib.md5(b"corvanel fixture " + user_password + owner_password).digest()
    owner_key = md5_rounds((owner_password + PADDING)[:32], length)
    owner_entry = rc4_rounds(owner_key, (user_password + PADDING)[:32])
    p_bytes = permissions.to_bytes(4, "little", signed=True)
    key = md5_rounds((user_password + PADDING)[:32] + owner_entry + p_bytes + file_id, length)
    user_entry = rc4_rounds(key, hashlib.md5(PADDING + file_id).digest()) + bytes(16)

    def object_key(number):
        return hashlib.md5(key + number.to_bytes(3, "little") + b"\0\0").digest()[:min(length + 5, 16)]

    sealed = []
    for number, body in enumerate(objects, 1):
        # Only content streams carry text here; everything else is left as it is.
        if body.startswith(b"<< /Length ") and b"\nstream\n" in body:
            data = body[body.index(b"\nstream\n") + 8:-len(b"\nendstream")]
            body = stream(rc4(object_key(number), data))
        sealed.append(body)
    encrypt_number = len(sealed) + 1
    sealed.append(b"<< /Filter /Standard /V 2 /R 3 /Length 128 /P %d /O <%s> /U <%s> >>"
                  % (permissions, owner_entry.hex().encode(), user_entry.hex().encode()))
    trailer = b" /Encrypt %d 0 R /ID [<%s> <%s>]" % (encrypt_number, file_id.hex().encode(), file_id.hex().encode())
    return pdf(sealed, trailer)


secret_page = one_page(latin_text([(56, 780, b"Confidential Minutes"), (56, 760, b"Present: the board")]), [HELVETICA])
owner_password = encrypted(secret_page, b"", b"owner-secret")
user_password = encrypted(secret_page, b"open-sesame", b"owner-secret")

for name, data in [
    ("margins.pdf", margins),
    ("two-columns.pdf", two_columns),
    ("bottom-up.pdf", bottom_up),
    ("page-numbers.pdf", page_numbers),
    ("rotated.pdf", rotated),
    ("owner-password.pdf", owner_password),
    ("user-password.pdf", user_password),
]:
    with open(name, "wb") as f:
        f.write(data)

with open("cr-only-line-ends.pdf", "wb") as f:
    f.write(cr_only)
with open("cjk-cmap.pdf", "wb") as f:
    f.write(cjk_cmap)
with open("unmapped-font.pdf", "wb") as f:
    f.write(unmapped_font)
with open("zero-pages.pdf", "wb") as f:
    f.write(zero_pages)
with open("damaged.pdf", "wb") as f:
    f.write(cr_only[:200])
