# Packages through CPack. On Debian: `cpack -G DEB` in the build folder gives
# corvanel_<version>-1_<arch>.deb, installed with `apt-get install ./corvanel_*.deb`.

set(CPACK_PACKAGE_NAME corvanel)
set(CPACK_PACKAGE_VENDOR "Corvanel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VERSION_MAJOR "${CORVANEL_VERSION_MAJOR}")
set(CPACK_PACKAGE_VERSION_MINOR "${CORVANEL_VERSION_MINOR}")
set(CPACK_PACKAGE_VERSION_PATCH "${CORVANEL_VERSION_PATCH}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.corvanel.com/title/")
set(CPACK_PACKAGE_CONTACT "${CORVANEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch-rename documents after their first line / 按首行内容批量重命名文档")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANEL_PACKAGE_MAINTAINER}")
    # Libraries from dpkg-shlibdeps; the data the libraries and the window need by name: Poppler's
    # CJK encodings (Chinese PDFs) and a font that draws the Chinese interface.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "poppler-data, fonts-wqy-microhei | fonts-noto-cjk")
    # The models the optional text recognition of scanned PDFs reads.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-chi-sim, tesseract-ocr-eng")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
    # The extended description, in English and in Chinese; CPack puts the synopsis above it and
    # indents it for the control file. No ASCII double quotes: they do not survive into CPack's config.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Corvanel renames a batch of documents (.txt, .pdf, .docx, .doc) after the
first line of their text. Queue documents, pick an output directory and start
a run: each document is renamed in place when it already lies in that
directory, or copied there under its cleaned first line, with “_1”, “_2” when
a name is taken. Progress, each document's outcome and a summary are shown,
and the run's report can be exported. The interface is in Chinese. The
package also carries corvanel-batch, which runs a batch without a window and
writes its outcome as JSON lines.

Corvanel 按文档首行文字批量重命名 .txt、.pdf、.docx、.doc 文档。添加文档、
选择输出目录后开始处理：已在输出目录中的文档就地重命名，其他文档以清理后的
首行为名复制到输出目录，重名时加上“_1”“_2”。处理时显示进度、每个文档的结果
和统计，处理报告可以导出。界面为中文。软件包还包含 corvanel-batch，它不开
窗口处理一批文档，并以 JSON 行写出结果。")
endif()

include(CPack)
