#!/usr/bin/env python3
"""Plain texts in the encodings the text reader tries after UTF-8, GBK and GB 2312. All texts are
made up.

    python3 make_fixtures.py        # in tests/data/text
"""

FIXTURES = {
    # GB 18030 characters outside GBK: 䶮 U+4DAE (two bytes GBK leaves unassigned), 𠀀 U+20000 and
    # 𪚥 U+2A6A5 (four bytes each).
    'gb18030_four_byte.txt': ('gb18030', '关于刘䶮同志与𠀀𪚥字库建设的报告\r\n第二行\r\n'),
    # Traditional Chinese as Taiwan and Hong Kong offices write it.
    'big5.txt': ('big5', '臺北市政府教育局一一三學年度工作計畫報告書\r\n各級學校應依本計畫辦理。\r\n'),
    # Western text that is none of the Chinese encodings: still ISO 8859-1 at the end.
    'latin1.txt': ('latin-1', 'Résumé ÿ des activités\n'),
}

for name, (encoding, text) in FIXTURES.items():
    with open(name, 'wb') as out:
        out.write(text.encode(encoding))
