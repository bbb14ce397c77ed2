#!/bin/sh
# The .odt fixtures, converted by LibreOffice Writer from the flat ODF sources in src/ (Debian:
# apt-get install -y --no-install-recommends libreoffice-writer-nogui). All texts are made up.
set -e
cd "$(dirname "$0")"
soffice --headless --convert-to odt --outdir . src/*.fodt
