# The installed layout and the version, worked out once for every target, the install rules, the
# packages and the Windows resource. Everything an installed program needs to find is addressed
# relative to its own folder, so a package can be unpacked anywhere.
#
#   bin/                    corvanel, corvanel-batch
#   lib/<multiarch>/corvanel/  PDF modules and helper programs (corvanel-parser); beside the executables on Windows
#   share/corvanel/         the resource folder: app_icon.ico, translations/

include(GNUInstallDirs)

set(CORVANEL_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CORVANEL_INSTALL_PRIVATEDIR "${CMAKE_INSTALL_LIBDIR}/corvanel")
if(CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND CMAKE_LIBRARY_ARCHITECTURE)
    # The multiarch folder, as Debian wants private libraries; GNUInstallDirs picks it only for /usr.
    set(CORVANEL_INSTALL_PRIVATEDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/corvanel")
endif()
if(WIN32)
    set(CORVANEL_INSTALL_PRIVATEDIR "${CMAKE_INSTALL_BINDIR}")
endif()
set(CORVANEL_INSTALL_RESOURCEDIR "${CMAKE_INSTALL_DATADIR}/corvanel")

function(_corvanel_relative_to_bindir out dir)
    file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}/${CORVANEL_INSTALL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${dir}")
    if(relative STREQUAL "")
        set(relative ".")
    endif()
    set(${out} "${relative}" PARENT_SCOPE)
endfunction()
_corvanel_relative_to_bindir(CORVANEL_RESOURCE_RELATIVE_DIR "${CORVANEL_INSTALL_RESOURCEDIR}")
_corvanel_relative_to_bindir(CORVANEL_PRIVATE_RELATIVE_DIR "${CORVANEL_INSTALL_PRIVATEDIR}")

# project(VERSION) is the only place the version is written; a missing part counts as 0.
foreach(part MAJOR MINOR PATCH TWEAK)
    set(CORVANEL_VERSION_${part} "${PROJECT_VERSION_${part}}")
    if(CORVANEL_VERSION_${part} STREQUAL "")
        set(CORVANEL_VERSION_${part} 0)
    endif()
endforeach()

set(CORVANEL_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/templates/version.h.in" "${CORVANEL_GENERATED_DIR}/app/version.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/templates/install_layout.h.in" "${CORVANEL_GENERATED_DIR}/app/install_layout.h"
               @ONLY)

# A helper program that the readers start: built beside the executables, installed with the PDF
# modules, and found there through CORVANEL_PRIVATE_RELATIVE_DIR.
function(corvanel_install_private_program target)
    install(TARGETS ${target} RUNTIME DESTINATION "${CORVANEL_INSTALL_PRIVATEDIR}")
endfunction()
