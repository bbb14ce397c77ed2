# What `cmake --install` lays out (see CorvanelLayout.cmake for the folders). The PDF modules
# install themselves where they are built (reader/pdf); helper programs through
# corvanel_install_private_program().

set(CORVANEL_PACKAGE_MAINTAINER "Corvanel developers <packages@corvanel.com>"
    CACHE STRING "Maintainer named in the packages and their changelog")

install(TARGETS corvanel corvanel-batch RUNTIME DESTINATION "${CORVANEL_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/app_icon.ico" DESTINATION "${CORVANEL_INSTALL_RESOURCEDIR}")

# Qt's own Chinese texts (buttons, file choosers), taken from the Qt the program is built against,
# so the installed copy does not depend on a translation package.
get_target_property(_corvanel_qmake Qt5::qmake IMPORTED_LOCATION)
execute_process(COMMAND "${_corvanel_qmake}" -query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE _corvanel_qt_translations OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_file(CORVANEL_QT_TRANSLATION qtbase_zh_CN.qm
          HINTS "${_corvanel_qt_translations}" "${Qt5_DIR}/../../../translations" "${Qt5_DIR}/../../../share/qt5/translations"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(CORVANEL_QT_TRANSLATION)
    install(FILES "${CORVANEL_QT_TRANSLATION}" DESTINATION "${CORVANEL_INSTALL_RESOURCEDIR}/translations")
else()
    message(STATUS "qtbase_zh_CN.qm not found: an installed copy uses the translations of the Qt it runs with")
endif()
add_feature_info("Qt translation" CORVANEL_QT_TRANSLATION "Qt's Chinese texts installed with the program")

if(WIN32)
    include(CorvanelWindowsDeploy)
endif()

if(UNIX AND NOT APPLE)
    # The desktop menu: the entry, the software centres' description, and the icon in every size
    # the theme looks for.
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/corvanel.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/corvanel.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
    foreach(size 16 24 32 48 64 128 256)
        install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/png/corvanel-${size}.png"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME corvanel.png)
    endforeach()
    install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/app_icon.svg"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME corvanel.svg)

    # Manual pages and Debian's documentation folder (copyright, a changelog of this version), the
    # compressed ones as Debian wants them: no name or time stamp in the gzip header.
    set(CORVANEL_DEB_VERSION "${PROJECT_VERSION}-1")
    string(TIMESTAMP CORVANEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in" "${CORVANEL_GENERATED_DIR}/changelog.Debian"
                   @ONLY)
    set(_corvanel_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/corvanel")
    find_program(CORVANEL_GZIP gzip REQUIRED)
    set(_corvanel_packed)
    foreach(source "${PROJECT_SOURCE_DIR}/packaging/linux/corvanel.1" "${PROJECT_SOURCE_DIR}/packaging/linux/corvanel-batch.1"
                   "${CORVANEL_GENERATED_DIR}/changelog.Debian")
        get_filename_component(name "${source}" NAME)
        set(packed "${CORVANEL_GENERATED_DIR}/packed/${name}")
        add_custom_command(OUTPUT "${packed}.gz"
                           COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${packed}"
                           COMMAND "${CORVANEL_GZIP}" -9 -n -f "${packed}"
                           DEPENDS "${source}" VERBATIM)
        list(APPEND _corvanel_packed "${packed}.gz")
        if(name MATCHES "\\.1$")
            install(FILES "${packed}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
        else()
            install(FILES "${packed}.gz" DESTINATION "${_corvanel_doc_dir}")
        endif()
    endforeach()
    add_custom_target(corvanel_packed_docs ALL DEPENDS ${_corvanel_packed})
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" DESTINATION "${_corvanel_doc_dir}")
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME corvanel)
endif()
