#!/usr/bin/env python3
"""Writes the PDF fixtures of the title candidates: run it in this directory (Python 3 only).

larger-title.pdf  a small running header over a title in a larger font and two body lines, with
                  an Info dictionary whose Title is not the page's title
"""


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


content = b"""BT /F1 8 Tf 40 800 Td (Northwind Quarterly Newsletter) Tj ET
BT /F1 24 Tf 40 740 Td (Harbour Survey Results) Tj ET
BT /F1 11 Tf 40 700 Td (The survey covered the northern piers.) Tj ET
BT /F1 11 Tf 40 686 Td (Results follow by district.) Tj ET"""

larger_title = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    stream(content),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    b"<< /Title (Survey draft 3) /Producer (fixture) >>",
], b" /Info 6 0 R")

with open("larger-title.pdf", "wb") as f:
    f.write(larger_title)
