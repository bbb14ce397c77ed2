#!/bin/sh
# The RTF fixtures, as LibreOffice Writer writes RTF, from the flat ODF sources of ../odt/src
# (Debian: apt-get install -y --no-install-recommends libreoffice-writer-nogui). The cases of the
# format's details are written by hand in test_rtf_reader.cpp.
set -e
cd "$(dirname "$0")"
soffice --headless --convert-to rtf --outdir . ../odt/src/chinese_title.fodt ../odt/src/latin_title.fodt \
    ../odt/src/blank_first.fodt ../odt/src/table_first.fodt ../odt/src/spaces_and_breaks.fodt
