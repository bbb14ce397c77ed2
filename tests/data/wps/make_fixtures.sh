#!/bin/sh
# .wps as WPS Office writes it: a Word 97 compound file (chinese_title.wps, latin_title.wps) or a
# .docx package (package.wps), both converted by LibreOffice Writer from ../odt/src; and a file of
# neither kind (unsupported.wps: the start of an old WPS DOS file, written here).
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
soffice --headless --convert-to doc --outdir "$tmp" ../odt/src/chinese_title.fodt ../odt/src/latin_title.fodt
soffice --headless --convert-to docx --outdir "$tmp" ../odt/src/heading_in_list.fodt
mv "$tmp/chinese_title.doc" chinese_title.wps
mv "$tmp/latin_title.doc" latin_title.wps
mv "$tmp/heading_in_list.docx" package.wps
printf 'WPS\000\001\002\003 not a Word document, not a package\r\n' > unsupported.wps
rm -r "$tmp"
