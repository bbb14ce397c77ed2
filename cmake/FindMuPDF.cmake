# Finds MuPDF and defines the imported target MuPDF::MuPDF.
#
# Debian's libmupdf-dev ships static libraries only, a mupdf.pc that does not describe them and no
# declared dependencies, so the libraries MuPDF itself needs are listed here. Link the target into
# one shared module only: it adds about 44 MB to whatever links it.
#
# Result variables: MuPDF_FOUND, MuPDF_INCLUDE_DIR, MuPDF_LIBRARY, MuPDF_THIRD_LIBRARY.

# vcpkg's libmupdf port brings a CMake package of its own.
find_package(unofficial-libmupdf CONFIG QUIET)
foreach(_mupdf_vcpkg_target IN ITEMS unofficial::libmupdf::libmupdf unofficial::libmupdf)
    if(TARGET ${_mupdf_vcpkg_target} AND NOT TARGET MuPDF::MuPDF)
        add_library(MuPDF::MuPDF INTERFACE IMPORTED)
        set_target_properties(MuPDF::MuPDF PROPERTIES INTERFACE_LINK_LIBRARIES ${_mupdf_vcpkg_target})
        set(MuPDF_FOUND TRUE)
        return()
    endif()
endforeach()

find_path(MuPDF_INCLUDE_DIR NAMES mupdf/fitz.h)
find_library(MuPDF_LIBRARY NAMES mupdf)
find_library(MuPDF_THIRD_LIBRARY NAMES mupdf-third)

set(_mupdf_dependency_names mujs gumbo openjp2 jbig2dec jpeg harfbuzz freetype z)
set(_mupdf_dependency_vars)
foreach(_name IN LISTS _mupdf_dependency_names)
    find_library(MuPDF_${_name}_LIBRARY NAMES ${_name})
    mark_as_advanced(MuPDF_${_name}_LIBRARY)
    list(APPEND _mupdf_dependency_vars MuPDF_${_name}_LIBRARY)
endforeach()

if(MuPDF_INCLUDE_DIR AND EXISTS "${MuPDF_INCLUDE_DIR}/mupdf/fitz/version.h")
    file(STRINGS "${MuPDF_INCLUDE_DIR}/mupdf/fitz/version.h" _mupdf_version_line REGEX "^#define FZ_VERSION \"")
    string(REGEX REPLACE "^#define FZ_VERSION \"([^\"]*)\".*" "\\1" MuPDF_VERSION "${_mupdf_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF
    REQUIRED_VARS MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MuPDF_INCLUDE_DIR ${_mupdf_dependency_vars}
    VERSION_VAR MuPDF_VERSION)

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
    set(_mupdf_links "${MuPDF_THIRD_LIBRARY}")
    foreach(_var IN LISTS _mupdf_dependency_vars)
        list(APPEND _mupdf_links "${${_var}}")
    endforeach()
    if(UNIX)
        list(APPEND _mupdf_links m)
    endif()
    add_library(MuPDF::MuPDF STATIC IMPORTED)
    set_target_properties(MuPDF::MuPDF PROPERTIES
        IMPORTED_LOCATION "${MuPDF_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${MuPDF_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES "${_mupdf_links}")
endif()

mark_as_advanced(MuPDF_INCLUDE_DIR MuPDF_LIBRARY MuPDF_THIRD_LIBRARY)
unset(_mupdf_dependency_names)
unset(_mupdf_dependency_vars)
unset(_mupdf_links)
unset(_mupdf_version_line)
