# A Windows install is a deployed folder that runs on a machine with nothing else installed: the
# DLLs the executables and modules load (Qt, ICU, Poppler, libzip, the MinGW runtime), the Qt
# plugins they need, a qt.conf that keeps Qt away from the build machine's folders, and
# Poppler's encoding data for Chinese PDFs.
#
#   bin/        corvanel.exe, corvanel-batch.exe, the modules, the DLLs, qt.conf
#   bin/platforms, bin/imageformats, bin/styles   Qt plugins
#   share/corvanel, share/poppler

set(_corvanel_deploy_bindir "${CORVANEL_INSTALL_BINDIR}")

# Qt's plugins, as Qt's own CMake packages name them; the offscreen platform serves headless runs.
set(_corvanel_qt_plugins
    Qt5::QWindowsIntegrationPlugin=platforms
    Qt5::QOffscreenIntegrationPlugin=platforms
    Qt5::QICOPlugin=imageformats
    Qt5::QWindowsVistaStylePlugin=styles)
set(_corvanel_plugin_files)
foreach(entry IN LISTS _corvanel_qt_plugins)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 plugin)
    list(GET entry 1 folder)
    if(TARGET ${plugin})
        install(FILES "$<TARGET_FILE:${plugin}>" DESTINATION "${_corvanel_deploy_bindir}/${folder}")
        list(APPEND _corvanel_plugin_files "$<TARGET_FILE:${plugin}>")
    else()
        message(STATUS "Qt plugin ${plugin} not found: the deployed folder goes without it")
    endif()
endforeach()

install(CODE "file(WRITE \"\${CMAKE_INSTALL_PREFIX}/${_corvanel_deploy_bindir}/qt.conf\"
\"[Paths]\\nPrefix = .\\nPlugins = .\\nTranslations = ${CORVANEL_RESOURCE_RELATIVE_DIR}/translations\\n\")")

# Where the DLLs are looked for: beside Qt, the dependencies' bin folders, the compiler's runtime.
get_target_property(_corvanel_qtcore Qt5::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_corvanel_dll_dirs "${_corvanel_qtcore}" DIRECTORY)
if(CORVANEL_WINDOWS_CACHE)
    list(APPEND _corvanel_dll_dirs "${CORVANEL_WINDOWS_CACHE}/deps/bin")
endif()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${_path}")
        get_filename_component(_dir "${_path}" DIRECTORY)
        list(APPEND _corvanel_dll_dirs "${_dir}")
    endif()
endforeach()
list(REMOVE_DUPLICATES _corvanel_dll_dirs)

set(_corvanel_programs)
foreach(program corvanel corvanel-batch corvanel-parser)
    if(TARGET ${program})
        list(APPEND _corvanel_programs "$<TARGET_FILE:${program}>")
    endif()
endforeach()
set(_corvanel_modules ${_corvanel_plugin_files})
foreach(module corvanel_pdf_poppler corvanel_pdf_mupdf corvanel_ocr_tesseract corvanel_word_zip)
    if(TARGET ${module})
        list(APPEND _corvanel_modules "$<TARGET_FILE:${module}>")
    endif()
endforeach()

# MinGW (and a cross build) reads the imports with objdump; MSVC leaves CMake its own dumpbin.
set(_corvanel_rdeps_tool "")
if(NOT MSVC)
    find_program(CORVANEL_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump objdump)
    set(_corvanel_rdeps_tool "
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CORVANEL_OBJDUMP}\")")
endif()
install(CODE "${_corvanel_rdeps_tool}
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES ${_corvanel_programs}
        MODULES ${_corvanel_modules}
        DIRECTORIES ${_corvanel_dll_dirs}
        PRE_EXCLUDE_REGEXES \"^api-ms-\" \"^ext-ms-\"
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved)
    # Names come lower-cased, as Windows compares them; a build host's file system may not, so
    # the rest are matched without regard to case.
    set(system)
    foreach(name IN LISTS unresolved)
        set(found)
        foreach(dir ${_corvanel_dll_dirs})
            file(GLOB candidates \"\${dir}/*.dll\" \"\${dir}/*.DLL\")
            foreach(candidate IN LISTS candidates)
                get_filename_component(file_name \"\${candidate}\" NAME)
                string(TOLOWER \"\${file_name}\" file_name)
                if(file_name STREQUAL name AND NOT found)
                    set(found \"\${candidate}\")
                endif()
            endforeach()
        endforeach()
        if(found)
            list(APPEND resolved \"\${found}\")
        else()
            list(APPEND system \${name})
        endif()
    endforeach()
    file(INSTALL \${resolved} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${_corvanel_deploy_bindir}\")
    # What is left is Windows' own (kernel32, user32, ...).
    message(STATUS \"Left to Windows: \${system}\")
")

find_path(CORVANEL_POPPLER_DATA_DIR cMap PATHS /usr/share/poppler NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(CORVANEL_POPPLER_DATA_DIR)
    install(DIRECTORY "${CORVANEL_POPPLER_DATA_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/poppler")
else()
    message(STATUS "poppler-data not found: Chinese PDFs need it in share/poppler of the deployed folder")
endif()
